#pragma once
// The built-in colour palette: colour families of eleven shades each (50,
// 100, 200 … 900, 950), every colour sRGB and opaque. The inspector resolves
// utilities named by family and shade with it (bg-blue-500) and recognises a
// picked colour as an exact palette utility. White, black and transparent are
// not entries; readers handle those names themselves.
//
// The palette holds equal and near-equal colours (gray-800 and slate-800 are
// the same colour, zinc-50 and neutral-50 too). A reader that turns a colour
// back into a name must therefore not depend on map order: `orderedEntries`
// lists every entry in one fixed order — families as `families()` lists them,
// shades ascending — so the same colour always gives the same name.
//
// Built once on first use (thread-safe) and never changed.

#include "Plivar/Theme/RGBA.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

struct TailwindColorMap {
    using ShadeMap = std::map<int, RGBA>;
    using FamilyMap = std::map<std::string, ShadeMap, std::less<>>;

    struct Entry {
        std::string_view family;
        int shade = 0;
        RGBA color;
    };

    // Family name (lower case) → shade → colour.
    static const FamilyMap& colors();

    // The family names in scan order: chromatic families by hue, then the greys.
    static const std::vector<std::string_view>& families();

    // Every entry in scan order.
    static const std::vector<Entry>& orderedEntries();

    // Exact lookup; an unknown family (letter case counts) or shade gives none.
    static std::optional<RGBA> color(std::string_view family, int shade);
};

} // namespace plivar
