/*
 * Connects the typography controls to `model_`, which holds the values and the rules. The
 * constructor makes one control per model row: a segmented picker for alignment, option menus for
 * the rest. `update` loads the context into the model and then copies its values to the controls.
 * In the other direction a choice goes through `picked`, which asks the model for a token list and
 * passes it to the panel.
 */
#include "Plivar/Views/Inspector/TypographySection.hpp"

#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"
#include "Plivar/Views/Inspector/InspectorSegmentedPicker.hpp"

#include <gtk/gtk.h>
#include <sigc++/adaptors/track_obj.h>

namespace plivar {

namespace {

// The enum value doubles as the slot in `pickers_`, so size, weight and leading must stay numbered
// within 0 to 2; `update` indexes the array without a bounds check.
std::size_t indexOf(TypographyRow row)
{
    return static_cast<std::size_t>(row);
}

// An alignment segment shows its symbol, named by its label for tooltips and
// screen readers.
void decorateAlignmentSegment(Gtk::ToggleButton& segment, const InspectorOptionChoice& choice)
{
    segment.set_icon_name(std::string(TypographySectionModel::alignmentIconName(choice.value)));
    segment.set_tooltip_text(choice.label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(segment.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
        choice.label.c_str(), -1);
}

} // namespace

TypographySection::TypographySection(InspectorSectionEnvironment environment)
    : InspectorClassSection(std::string(TypographySectionModel::title), std::move(environment))
{
    for (const TypographyRow row : TypographySectionModel::rows) {
        const InspectorUtilityPicker& spec = TypographySectionModel::picker(row);
        Gtk::Widget* control = nullptr;
        if (row == TypographyRow::align) {
            alignment_ = Gtk::make_managed<InspectorSegmentedPicker>(spec.entries());
            // Lets segments take their own width, as text needs more room than a symbol.
            alignment_->set_homogeneous(false);
            alignment_->add_css_class("plivar-alignment-segments");
            for (const InspectorOptionChoice& choice : spec.choices) {
                // A choice without a segment is skipped; entries outside `spec.choices` stay as
                // the picker made them.
                if (auto* segment = alignment_->segment(choice.value))
                    decorateAlignmentSegment(*segment, choice);
            }
            alignment_->showValue("");
            // `track_obj` ties the connection to this section's lifetime. A bare lambda capturing
            // `this` would stay connected after the section is gone.
            alignment_->signalValueChosen().connect(
                sigc::track_obj([this](const std::string& value) { picked(TypographyRow::align, value); }, *this));
            control = alignment_;
        } else {
            auto* picker = Gtk::make_managed<InspectorOptionPicker>(spec.entries());
            picker->showValue(std::nullopt);
            picker->signalValueChosen().connect(
                sigc::track_obj([this, row](const std::string& value) { picked(row, value); }, *this));
            pickers_.at(indexOf(row)) = picker;
            control = picker;
        }
        control->set_name(spec.identifier);
        appendRow(*inspectorRow(spec.label, *control));
    }
}

void TypographySection::update(const InspectorSectionContext& context)
{
    // The model must take the context first, since the `current` calls below read from it.
    model_.show(context);
    for (const TypographyRow row : { TypographyRow::size, TypographyRow::weight, TypographyRow::leading })
        pickers_[indexOf(row)]->showValue(model_.current(row));
    // The segmented control takes an empty string for "no value", where the menus take an empty
    // optional.
    alignment_->showValue(model_.current(TypographyRow::align).value_or(""));
}

// The `at` lookup throws `std::out_of_range` for a row numbered beyond the three menu slots.
InspectorOptionPicker& TypographySection::picker(TypographyRow row)
{
    return *pickers_.at(indexOf(row));
}

// Both kinds of control end here. The new list is held in a local, so it does not depend on the
// model staying alive during the callback.
void TypographySection::picked(TypographyRow row, const std::string& value)
{
    // The edit goes last: the panel may rebuild what shows this section.
    if (auto tokens = model_.pick(row, value))
        environment().onEdit(*tokens);
}

} // namespace plivar
