#pragma once

// Small text helpers with no product logic.

#include <string>
#include <string_view>
#include <vector>

namespace plivar {

// `items` in order with `separator` between neighbours; empty for no items.
std::string joined(const std::vector<std::string>& items, std::string_view separator);

} // namespace plivar
