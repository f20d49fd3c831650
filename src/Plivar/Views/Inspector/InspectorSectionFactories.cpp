/*
 * Ties each kind of inspector section to the concrete widget class that shows it. The result is a
 * plain struct of callables whose lambdas capture nothing, so it can be copied and can outlive
 * this call. Nothing is cached: each successful call makes a new managed widget, and what it needs
 * arrives as arguments.
 */
#include "Plivar/Views/Inspector/InspectorSectionFactories.hpp"

#include "Plivar/Views/Inspector/BordersSection.hpp"
#include "Plivar/Views/Inspector/ColorsSection.hpp"
#include "Plivar/Views/Inspector/EffectsSection.hpp"
#include "Plivar/Views/Inspector/IconEditingSection.hpp"
#include "Plivar/Views/Inspector/ImageEditingSection.hpp"
#include "Plivar/Views/Inspector/LayoutSection.hpp"
#include "Plivar/Views/Inspector/RawClassesSection.hpp"
#include "Plivar/Views/Inspector/SizingSection.hpp"
#include "Plivar/Views/Inspector/SpacingSection.hpp"
#include "Plivar/Views/Inspector/TypographySection.hpp"
#include "Plivar/Views/Inspector/VisibilitySection.hpp"

namespace plivar {

InspectorSectionFactories defaultInspectorSectionFactories()
{
    InspectorSectionFactories factories;
    factories.makeClassSection = [](InspectorClassSectionKind kind,
                                     InspectorSectionEnvironment environment) -> InspectorClassSection* {
        // There is no default label, so a compiler that checks enum switches can point out a kind
        // added without a case. The order of the cases does not matter here. Just one branch runs,
        // so the environment is moved from once.
        switch (kind) {
        case InspectorClassSectionKind::layout:
            return Gtk::make_managed<LayoutSection>(std::move(environment));
        case InspectorClassSectionKind::spacing:
            return Gtk::make_managed<SpacingSection>(std::move(environment));
        case InspectorClassSectionKind::sizing:
            return Gtk::make_managed<SizingSection>(std::move(environment));
        case InspectorClassSectionKind::typography:
            return Gtk::make_managed<TypographySection>(std::move(environment));
        case InspectorClassSectionKind::effects:
            return Gtk::make_managed<EffectsSection>(std::move(environment));
        case InspectorClassSectionKind::visibility:
            return Gtk::make_managed<VisibilitySection>(std::move(environment));
        case InspectorClassSectionKind::rawClasses:
            return Gtk::make_managed<RawClassesSection>(std::move(environment));
        case InspectorClassSectionKind::colors:
            return Gtk::make_managed<ColorsSection>(std::move(environment));
        case InspectorClassSectionKind::borders:
            return Gtk::make_managed<BordersSection>(std::move(environment));
        }
        // Reached only by a value that matches no enumerator, such as one cast from an integer.
        return nullptr;
    };
    // An absent project folder is passed on as it is, and the editing object is handed over by
    // reference.
    factories.makeImageSection = [](const ImageEditTarget& target, const std::optional<std::string>& projectDir,
                                     InspectorEditing& editing) -> Gtk::Widget* {
        return Gtk::make_managed<ImageEditingSection>(target, projectDir, editing);
    };
    factories.makeIconSection = [](const IconEditTarget& target, InspectorEditing& editing) -> Gtk::Widget* {
        return Gtk::make_managed<IconEditingSection>(target, editing);
    };
    return factories;
}

} // namespace plivar
