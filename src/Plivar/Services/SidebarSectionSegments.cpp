/*
 * Maps between sidebar sections and segment positions by searching or indexing the one segments
 * table, so reordering that table changes both directions together.
 */
#include "Plivar/Services/SidebarSectionSegments.hpp"

namespace plivar::SidebarSectionSegments {

int segmentIndex(SidebarSection section)
{
    for (std::size_t index = 0; index < segments.size(); ++index) {
        if (segments[index].section == section)
            return static_cast<int>(index);
    }
    return 0;
}

std::optional<SidebarSection> section(int index)
{
    // Negative values are rejected before the cast to an unsigned index.
    if (index < 0 || index >= static_cast<int>(segments.size()))
        return std::nullopt;
    return segments[static_cast<std::size_t>(index)].section;
}

} // namespace plivar::SidebarSectionSegments
