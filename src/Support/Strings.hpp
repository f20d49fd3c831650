#pragma once

// Small text helpers with no product logic.

#include <string>
#include <string_view>
#include <vector>

namespace plivar {

// `items` in order with `separator` between neighbours; empty for no items.
std::string joined(const std::vector<std::string>& items, std::string_view separator);

// Unicode lower case of UTF-8 text (GLib's case mapping, no locale); text
// that is not valid UTF-8 has only its ASCII letters lowered.
std::string lowercased(std::string_view text);

// How a name matches a search text, best first. Both are compared as given:
// the caller folds their case. A list of search results shows the exact
// match first, then the names that start with the text, then the rest.
enum class TextMatch { exact, prefix, contained, none };
TextMatch textMatch(std::string_view name, std::string_view query);

} // namespace plivar
