#pragma once
// The icon names one icon library offers, in the engine's order; the main
// window loads it for the icon picker. Equal only with the same names in the
// same order.

#include "Plivar/Models/IconEditTarget.hpp"

#include <string>
#include <vector>

namespace plivar {

struct IconCatalog {
    IconProvider provider = IconProvider::lucideReact;
    std::vector<std::string> icons;

    bool operator==(const IconCatalog&) const = default;
};

void fromJson(const Json& json, IconCatalog& catalog);
Json toJson(const IconCatalog& catalog);

} // namespace plivar
