/*
 * Numbers header badges from one counter shared by the whole process, and names a colour's
 * notation, with "Hex" as the answer for whatever is not RGB, HSL or OKLCH.
 */
#include "Plivar/Services/Inspector/ColorEditorBadge.hpp"

namespace plivar {

ColorEditorBadgeItem ColorEditorBadgeItem::make(std::string title, ColorEditorBadgeTone tone)
{
    // Main loop only, like every view that builds badges.
    static std::uint64_t lastID = 0;
    // Incremented before use, so ids start at 1 and 0 stays with default-built items.
    return ColorEditorBadgeItem { ++lastID, std::move(title), tone };
}

std::string_view notationBadgeTitle(const DesignTokenColorFormat& format)
{
    if (format.as<DesignTokenColorFormat::Rgb>())
        return "RGB";
    if (format.as<DesignTokenColorFormat::Hsl>())
        return "HSL";
    if (format.as<DesignTokenColorFormat::Oklch>())
        return "OKLCH";
    return "Hex";
}

} // namespace plivar
