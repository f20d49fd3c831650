#pragma once
// The tabs of the main window's sidebar, in the order the window shows them.
// The raw values equal the case names; parsing any other text gives none.

#include "Support/Json.hpp"

namespace plivar {

enum class SidebarSection {
    project,
    components,
    designSystem,
    history,
};

template <>
struct EnumStrings<SidebarSection> {
    static constexpr std::array entries {
        std::pair { SidebarSection::project, std::string_view("project") },
        std::pair { SidebarSection::components, std::string_view("components") },
        std::pair { SidebarSection::designSystem, std::string_view("designSystem") },
        std::pair { SidebarSection::history, std::string_view("history") },
    };
};

} // namespace plivar
