#pragma once
// The small status badges in a colour editor's header ("Utility", "Literal",
// "Hex", "OKLCH", a token's kind): a title shown verbatim and a tone. Badges
// are built afresh with every list; each gets a new identity, so two badges
// with the same title are still two badges. Views draw them with
// ColorEditorPopover.

#include "Plivar/Theme/DesignTokenColorValue.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace plivar {

enum class ColorEditorBadgeTone {
    accent, // marks the kind of value being edited
    secondary, // quieter, informational
};

struct ColorEditorBadgeItem {
    std::uint64_t id = 0;
    std::string title;
    ColorEditorBadgeTone tone = ColorEditorBadgeTone::accent;

    // A badge with a fresh identity.
    static ColorEditorBadgeItem make(std::string title, ColorEditorBadgeTone tone);

    bool operator==(const ColorEditorBadgeItem&) const = default;
};

// The badge title of a colour's notation: "RGB", "HSL", "OKLCH" or "Hex".
std::string_view notationBadgeTitle(const DesignTokenColorFormat& format);

} // namespace plivar
