#pragma once
// The segments of the sidebar's section switch, one per tab in the tabs'
// order: the segment's index is its position. A segment shows only its
// symbol; the description is its tooltip and accessible name.

#include "Plivar/Models/SidebarSection.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace plivar::SidebarSectionSegments {

struct Segment {
    SidebarSection section;
    std::string_view iconName;    // a symbolic icon of the desktop's icon theme
    std::string_view description; // tooltip and accessible name

    bool operator==(const Segment&) const = default;
};

inline constexpr std::array<Segment, 4> segments { {
    { SidebarSection::project, requiredSymbolicIconName("map"), "Project" },
    { SidebarSection::components, requiredSymbolicIconName("square.3.layers.3d"), "Components" },
    { SidebarSection::designSystem, requiredSymbolicIconName("paintpalette"), "Design System" },
    { SidebarSection::history, requiredSymbolicIconName("clock.arrow.circlepath"), "History" },
} };

inline constexpr std::string_view accessibilityID = "plivar.sidebar.sections";
inline constexpr std::string_view accessibilityLabel = "Sidebar Sections";
// The switch's height.
inline constexpr int height = 28;

// The segment showing `section`; 0 for a section the table does not hold.
int segmentIndex(SidebarSection section);

// The section of segment `index`; none outside 0…3 (-1 is "no segment").
std::optional<SidebarSection> section(int index);

} // namespace plivar::SidebarSectionSegments
