#pragma once
// How the inspector panel creates the sections it stacks. The panel owns
// when a section exists; the factories own which class it is, so the panel
// and its tests do not depend on every section's header. A factory that
// returns null leaves its place in the stack empty.
//
// Every widget a factory returns is managed: the panel puts it into its
// stack, which then owns it.

#include "Plivar/Interfaces/InspectorEditing.hpp"
#include "Plivar/Models/IconEditTarget.hpp"
#include "Plivar/Models/ImageEditTarget.hpp"
#include "Plivar/Views/Inspector/InspectorClassSection.hpp"

#include <gtkmm/widget.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plivar {

// The class sections, in the order the panel stacks them.
enum class InspectorClassSectionKind {
    layout,
    spacing,
    sizing,
    typography,
    colors,
    borders,
    effects,
    visibility,
    rawClasses,
};

inline constexpr std::array kAllInspectorClassSectionKinds {
    InspectorClassSectionKind::layout,
    InspectorClassSectionKind::spacing,
    InspectorClassSectionKind::sizing,
    InspectorClassSectionKind::typography,
    InspectorClassSectionKind::colors,
    InspectorClassSectionKind::borders,
    InspectorClassSectionKind::effects,
    InspectorClassSectionKind::visibility,
    InspectorClassSectionKind::rawClasses,
};

// The part of the class report a section shows ("typography" for its
// `typography.*` fields); empty for the raw-classes section.
inline std::string_view classSectionFieldKey(InspectorClassSectionKind kind)
{
    switch (kind) {
    case InspectorClassSectionKind::layout: return "layout";
    case InspectorClassSectionKind::spacing: return "spacing";
    case InspectorClassSectionKind::sizing: return "sizing";
    case InspectorClassSectionKind::typography: return "typography";
    case InspectorClassSectionKind::colors: return "colors";
    case InspectorClassSectionKind::borders: return "borders";
    case InspectorClassSectionKind::effects: return "effects";
    case InspectorClassSectionKind::visibility: return "visibility";
    case InspectorClassSectionKind::rawClasses: return "";
    }
    return "";
}

struct InspectorSectionFactories {
    std::function<InspectorClassSection*(InspectorClassSectionKind, InspectorSectionEnvironment)> makeClassSection;
    // Created anew whenever the target or the project folder changes.
    std::function<Gtk::Widget*(const ImageEditTarget&, const std::optional<std::string>& projectDir,
        InspectorEditing&)>
        makeImageSection;
    // Created anew whenever the target changes (the picker starts closed).
    std::function<Gtk::Widget*(const IconEditTarget&, InspectorEditing&)> makeIconSection;
};

// The application's sections.
InspectorSectionFactories defaultInspectorSectionFactories();

} // namespace plivar
