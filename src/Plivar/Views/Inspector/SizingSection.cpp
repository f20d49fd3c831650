/*
 * Builds one value field per entry of the model's rows table and wires each to the section's
 * environment. A row's index ties everything together: it selects the label, the slot in fields_
 * and the parsed value that update seeds.
 */
#include "Plivar/Views/Inspector/SizingSection.hpp"

#include "Plivar/Views/Inspector/InspectorValueField.hpp"

#include <sigc++/adaptors/track_obj.h>

namespace plivar {

SizingSection::SizingSection(InspectorSectionEnvironment environment)
    : InspectorClassSection(std::string(SizingSectionModel::title), std::move(environment))
{
    for (std::size_t index = 0; index < SizingSectionModel::rows.size(); ++index) {
        const auto& spec = SizingSectionModel::rows[index];
        auto* field = Gtk::make_managed<InspectorValueField>(std::string(spec.prefix),
            std::string(SizingSectionModel::placeholder));
        field->add_css_class("caption");
        field->add_css_class("monospace");
        field->setClassCheck([&editing = this->environment().editing](std::string utilityClass) {
            return editing.projectKnowsClass(std::move(utilityClass));
        });
        // bindEdit is looked up on each submit, not when the field is built; if it is unset, the
        // field gets a default BoundClassEdit.
        field->setSubmitBinder([this](const std::vector<std::string>& tokens) {
            const auto& bind = this->environment().bindEdit;
            return bind ? bind(tokens) : BoundClassEdit {};
        });
        field->signalTokensSubmitted().connect(sigc::track_obj(
            [this](const std::vector<std::string>& tokens) { this->environment().onEdit(tokens); }, *this));
        appendRow(*inspectorRow(std::string(spec.label), *field));
        field->set_halign(Gtk::Align::FILL);
        // The reason and hint labels come from the field but are placed as rows of their own
        // beneath it.
        appendRow(field->reasonLabel());
        appendRow(field->hintLabel());
        fields_[index] = field;
    }
}

void SizingSection::update(const InspectorSectionContext& context)
{
    // Each row's value is a pointer to member that picks its entry out of the parsed sizing.
    for (std::size_t index = 0; index < SizingSectionModel::rows.size(); ++index)
        fields_[index]->seed(context.oid, context.classes.sizing.*SizingSectionModel::rows[index].value,
            context.raw());
}

} // namespace plivar
