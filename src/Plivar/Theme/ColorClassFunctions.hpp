#pragma once
// How the colours section turns what it knows about a colour into something
// to draw or to name: the value of a colour utility as the engine reports it
// ("red-500/50", "[#1e293b]", "white/10"), a CSS colour the canvas computed
// for the element ("rgb(15, 23, 42)"), and a gradient's direction ("to-br").
//
// These are thin readers over the colour rules (ColorUtilityRules) and the
// CSS colour reader (DesignTokenColorValue); they differ from those only
// where a swatch needs it:
// - a fully transparent colour is no colour to draw (none);
// - a literal is unbracketed only when it is closed ("[#fff" stays "[#fff");
// - a colour is named only when it is opaque within 0.005, so a translucent
//   colour never takes the name of its opaque palette entry.
// Everything here is a pure function of its arguments.

#include "Plivar/Theme/RGBA.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace plivar {

struct ColorClassFunctions {
    // A point of the unit square: x from the leading edge (0) to the
    // trailing edge (1), y from the top (0) to the bottom (1).
    struct UnitPoint {
        double x = 0;
        double y = 0;
        bool operator==(const UnitPoint&) const = default;
    };
    struct GradientEndpoints {
        UnitPoint start;
        UnitPoint end;
        bool operator==(const GradientEndpoints&) const = default;
    };

    // The colour a utility value stands for: a CSS colour (bracketed or
    // bare, "ace" reads as hex), white, black, or a palette family and shade
    // ("light-blue-300" is family "light-blue"), with a slash opacity
    // multiplied in. None for transparent, unknown names and empty text.
    static std::optional<RGBA> parseTailwindColor(const std::optional<std::string>& value);

    // "[rgb(0_0_0_/_0.5)]" → "rgb(0 0 0 / 0.5)": a closed bracket pair is
    // removed and its underscores read as spaces; any other text comes back
    // trimmed.
    static std::string normalizeTailwindColorLiteral(std::string_view text);

    // A CSS colour text that shows something: none for absent or empty text,
    // "transparent" in any letter case, unreadable text and alpha 0. Besides
    // the editing notations it reads lab() and oklab(), which is how the
    // page's computed style gives an oklch() or lab() colour.
    static std::optional<RGBA> parseCSSColor(const std::optional<std::string>& text);

    // Where a gradient of the given direction ("to-r", "to-br", …) starts
    // and ends. Matched exactly; anything else runs leading to trailing.
    static GradientEndpoints gradientEndpoints(std::string_view direction);

    // "white", "black" or the palette name ("blue-600") of an opaque CSS
    // colour that matches it within 0.005 per channel; none otherwise.
    static std::optional<std::string> inferredTailwindUtilityName(const std::optional<std::string>& cssColor);
};

} // namespace plivar
