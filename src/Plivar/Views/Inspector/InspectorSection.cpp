/*
 * Builds the shared look of inspector sections out of plain GTK boxes and labels, whose styling
 * comes from CSS classes. A section stacks header, card and note once, in that order, and
 * afterwards only their text and visibility change. The free functions make loose row pieces that
 * a caller appends to the card.
 */
#include "Plivar/Views/Inspector/InspectorSection.hpp"

namespace plivar {

InspectorSection::InspectorSection(const std::string& title)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), title_(title), content_(Gtk::Orientation::VERTICAL, 8)
{
    add_css_class(kCssClass);
    set_hexpand(true);
    header_.set_text(title);
    header_.set_xalign(0);
    header_.add_css_class("plivar-inspector-section-title");
    header_.set_visible(!title.empty());
    append(header_);
    content_.add_css_class("plivar-inspector-section-card");
    content_.set_hexpand(true);
    append(content_);
    note_.set_xalign(0);
    note_.set_wrap(true);
    note_.add_css_class("dim-label");
    note_.add_css_class("caption");
    note_.set_visible(false);
    append(note_);
}

void InspectorSection::setNote(const std::string& text)
{
    // raw() gives the UTF-8 bytes, which compare directly with the std::string. Visibility is set
    // even when the text is unchanged.
    if (note_.get_text().raw() != text)
        note_.set_text(text);
    note_.set_visible(!text.empty());
}

Gtk::Label* inspectorPropertyLabel(const std::string& title)
{
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0);
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    // A fixed column: the width request is both minimum and natural, and the
    // label does not expand, so long titles are cut instead of pushing.
    label->set_size_request(112, -1);
    // The natural width of an ellipsized label still follows its whole text; capping it at one
    // character lets the 112 px request decide.
    label->set_max_width_chars(1);
    label->set_hexpand(false);
    label->add_css_class("plivar-inspector-property-label");
    return label;
}

Gtk::Box* inspectorRow(const std::string& title, Gtk::Widget& content)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_hexpand(true);
    row->set_size_request(-1, 28);
    row->set_valign(Gtk::Align::CENTER);
    auto* label = inspectorPropertyLabel(title);
    label->set_valign(Gtk::Align::CENTER);
    row->append(*label);
    content.set_hexpand(true);
    // A control that should fill the row must have its alignment set again after this call, as
    // LayoutSection does for its gap field.
    content.set_halign(Gtk::Align::END);
    content.set_valign(Gtk::Align::CENTER);
    row->append(content);
    return row;
}

void setInspectorTooltip(Gtk::Widget& widget, const std::string& text)
{
    if (widget.get_tooltip_text().raw() != text)
        widget.set_tooltip_text(text);
}

} // namespace plivar
