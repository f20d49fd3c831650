/*
 * Connects the layout model to four menus and a gap field. Values flow down through update(),
 * which loads the model first and then copies its state into the widgets. Edits flow up as whole
 * token lists: a pick goes through the model, while the gap field builds its own list from the raw
 * tokens it was seeded with. Both end in the environment's onEdit.
 */
#include "Plivar/Views/Inspector/LayoutSection.hpp"

#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"
#include "Plivar/Views/Inspector/InspectorValueField.hpp"

#include <sigc++/adaptors/track_obj.h>

namespace plivar {

namespace {

std::size_t indexOf(LayoutPickerRow row)
{
    return static_cast<std::size_t>(row);
}

} // namespace

LayoutSection::LayoutSection(InspectorSectionEnvironment environment)
    : InspectorClassSection(std::string(LayoutSectionModel::title), std::move(environment))
{
    // pickers_ and rows_ have one slot per entry of pickerRows but are indexed by enumerator
    // value, so each row's value must stay below that length.
    static_assert(LayoutSectionModel::pickerRows[0] == LayoutPickerRow::display
        && LayoutSectionModel::pickerRows[3] == LayoutPickerRow::align);
    for (const LayoutPickerRow row : LayoutSectionModel::pickerRows) {
        const InspectorUtilityPicker& spec = LayoutSectionModel::picker(row);
        auto* picker = Gtk::make_managed<InspectorOptionPicker>(spec.entries());
        picker->set_name(spec.identifier);
        picker->showValue(std::nullopt);
        // track_obj drops the connection when the section is destroyed. The row is captured by
        // value because the loop variable ends with each pass.
        picker->signalValueChosen().connect(
            sigc::track_obj([this, row](const std::string& value) { picked(row, value); }, *this));
        auto* rowWidget = inspectorRow(spec.label, *picker);
        appendRow(*rowWidget);
        pickers_[indexOf(row)] = picker;
        rows_[indexOf(row)] = rowWidget;
    }
    // No element is shown yet, so Direction stays hidden until update() finds a display that needs
    // it.
    rows_[indexOf(LayoutPickerRow::direction)]->set_visible(false);

    gapField_ = Gtk::make_managed<InspectorValueField>(std::string(LayoutSectionModel::gapPrefix),
        std::string(LayoutSectionModel::gapPlaceholder));
    gapField_->set_name(std::string(LayoutSectionModel::gapIdentifier));
    gapField_->add_css_class("caption");
    // The lambda holds a reference to the editing object itself, which must therefore outlive the
    // field.
    gapField_->setClassCheck([&editing = this->environment().editing](std::string utilityClass) {
        return editing.projectKnowsClass(std::move(utilityClass));
    });
    gapField_->setSubmitBinder([this](const std::vector<std::string>& tokens) {
        // Looked up at each submit; an unset binder yields an empty edit, which the field treats
        // as having no binding.
        const auto& bind = this->environment().bindEdit;
        return bind ? bind(tokens) : BoundClassEdit {};
    });
    gapField_->signalTokensSubmitted().connect(sigc::track_obj(
        [this](const std::vector<std::string>& tokens) { this->environment().onEdit(tokens); }, *this));
    appendRow(*inspectorRow(std::string(LayoutSectionModel::gapLabel), *gapField_));
    // Must follow inspectorRow(), which aligns its content to the trailing edge; the entry should
    // take the full remaining width instead.
    gapField_->set_halign(Gtk::Align::FILL);
    appendRow(gapField_->reasonLabel());
    appendRow(gapField_->hintLabel());
}

void LayoutSection::update(const InspectorSectionContext& context)
{
    // The calls below read the model, so it has to take in the new context first.
    model_.show(context);
    for (const LayoutPickerRow row : LayoutSectionModel::pickerRows)
        pickers_[indexOf(row)]->showValue(model_.current(row));
    rows_[indexOf(LayoutPickerRow::direction)]->set_visible(model_.showsDirection());
    gapField_->seed(context.oid, model_.layout().gap, model_.raw());
}

InspectorOptionPicker& LayoutSection::picker(LayoutPickerRow row)
{
    return *pickers_[indexOf(row)];
}

Gtk::Widget& LayoutSection::row(LayoutPickerRow row)
{
    return *rows_[indexOf(row)];
}

void LayoutSection::picked(LayoutPickerRow row, const std::string& value)
{
    // The edit goes last: the panel may rebuild what shows this section.
    if (auto tokens = model_.pick(row, value))
        environment().onEdit(*tokens);
}

} // namespace plivar
