/*
 * Builds four title-and-value rows once, then only rewrites their text. The constructor makes each
 * row with `addRow`, keeps the returned value label and ends by calling `update`, which serves
 * later refreshes on the same labels. `update` dereferences all four pointers, so every `addRow`
 * call must come before it.
 */
#include "Plivar/Views/Inspector/InspectorHeader.hpp"

namespace plivar {

namespace {

// Leaves the text alone when it is unchanged, but sets the tooltip on each call. Comparing `raw()`
// compares bytes; `Glib::ustring` comparison would follow the locale's collation.
void setValue(Gtk::Label& label, const std::string& value)
{
    if (label.get_text().raw() != value)
        label.set_text(value);
    setInspectorTooltip(label, value);
}

} // namespace

InspectorHeader::InspectorHeader(const InspectorHeaderPresentation& presentation)
    : InspectorSection(InspectorHeaderPresentation::kTitle)
{
    content().set_spacing(12);
    content().set_size_request(308, -1);
    elementValue_ = addRow("Element", InspectorHeaderPresentation::kElementIdentifier);
    scopeValue_ = addRow("Scope", InspectorHeaderPresentation::kScopeIdentifier);
    tagValue_ = addRow("Tag", InspectorHeaderPresentation::kTagIdentifier);
    tagValue_->add_css_class("caption");
    tagValue_->add_css_class("monospace");
    sourceValue_ = addRow("Source", InspectorHeaderPresentation::kSourceIdentifier);
    sourceValue_->add_css_class("monospace");
    sourceValue_->add_css_class("plivar-inspector-caption-2");
    update(presentation);
}

// The row is managed by its parent, so the returned label is a borrowed pointer, valid while the
// row exists.
Gtk::Label* InspectorHeader::addRow(const char* title, const char* identifier)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_hexpand(true);
    row->set_baseline_position(Gtk::BaselinePosition::TOP);
    auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
    titleLabel->set_xalign(0);
    titleLabel->set_size_request(72, -1);
    titleLabel->set_valign(Gtk::Align::BASELINE);
    titleLabel->add_css_class("plivar-inspector-header-title");
    row->append(*titleLabel);

    auto* value = Gtk::make_managed<Gtk::Label>();
    value->set_name(identifier);
    value->set_single_line_mode(true);
    value->set_ellipsize(Pango::EllipsizeMode::END);
    value->set_xalign(1);
    value->set_justify(Gtk::Justification::RIGHT);
    // Takes the width the title leaves: in a 308 px row, 308 − 72 − 12 = 224 px.
    value->set_hexpand(true);
    value->set_halign(Gtk::Align::FILL);
    value->set_valign(Gtk::Align::BASELINE);
    // Let the value shrink below its natural width so it is cut, not the row widened.
    value->set_max_width_chars(1);
    value->set_width_chars(1);
    row->append(*value);
    appendRow(*row);
    return value;
}

void InspectorHeader::update(const InspectorHeaderPresentation& presentation)
{
    setValue(*elementValue_, presentation.elementValue);
    setValue(*scopeValue_, presentation.scopeValue);
    setValue(*tagValue_, presentation.tagValue);
    setValue(*sourceValue_, presentation.sourceValue);
    // Set on each update because the flag can change between presentations; `addRow` starts with
    // END.
    sourceValue_->set_ellipsize(
        presentation.sourceTruncatesInMiddle ? Pango::EllipsizeMode::MIDDLE : Pango::EllipsizeMode::END);
}

} // namespace plivar
