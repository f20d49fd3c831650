/*
 * Wires the spacing diagram into the inspector: the constructor builds both rows once, after which
 * `update` feeds parsed classes in and the diagram's callback carries edited token lists out.
 */
#include "Plivar/Views/Inspector/SpacingSection.hpp"

namespace plivar {

SpacingSection::SpacingSection(InspectorSectionEnvironment environment)
    : InspectorClassSection("Spacing", std::move(environment))
    , caption_("Margin & Padding")
    , diagram_([this](const std::vector<std::string>& tokens) { this->environment().onEdit(tokens); })
{
    caption_.set_xalign(0);
    caption_.add_css_class("caption");
    caption_.add_css_class("dim-label");
    appendRow(caption_);
    appendRow(diagram_);
}

void SpacingSection::update(const InspectorSectionContext& context)
{
    diagram_.update(context.classes.spacing, context.raw());
}

} // namespace plivar
