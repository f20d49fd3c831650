#include "Plivar/Views/Inspector/InspectorSection.hpp"

#include "Plivar/Views/StyleSupport.hpp"

namespace plivar {

namespace {

// The grouped form: section titles in the dimmed heading style above cards a
// shade lighter than the column. In the 355 px inspector column a card's
// content is 309 px wide (10 px margins, 12 px padding, 1 px borders). GTK has no continuous corners; plain radii
// stand in.
constexpr const char* kStyle = R"css(
.plivar-inspector-section {
    margin: 0 10px 14px 10px;
}
.plivar-inspector-section-title {
    font-weight: 700;
    font-size: smaller;
    color: alpha(@window_fg_color, 0.55);
    margin: 0 6px 6px 6px;
}
.plivar-inspector-section-card {
    background-color: alpha(@window_fg_color, 0.05);
    border: 1px solid alpha(@window_fg_color, 0.08);
    border-radius: 10px;
    padding: 8px 12px;
}
.plivar-inspector-property-label {
    color: @window_fg_color;
}
.plivar-inspector-value-field {
    min-height: 28px;
    padding: 0 10px;
    border: 1px solid alpha(white, 0.05);
    border-radius: 7px;
    background-color: alpha(black, 0.05);
    box-shadow: none;
    outline: none;
}
.plivar-inspector-value-field.refused {
    border-color: alpha(#ff9500, 0.6);
}
.plivar-inspector-value-field > text {
    min-height: 26px;
}
)css";

} // namespace

void installInspectorStyles()
{
    installStylesheetOnce(kStyle);
}

InspectorSection::InspectorSection(const std::string& title)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), title_(title), content_(Gtk::Orientation::VERTICAL, 8)
{
    installInspectorStyles();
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
}

Gtk::Label* inspectorPropertyLabel(const std::string& title)
{
    installInspectorStyles();
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0);
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    // A fixed column: the width request is both minimum and natural, and the
    // label does not expand, so long titles are cut instead of pushing.
    label->set_size_request(112, -1);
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
    content.set_halign(Gtk::Align::END);
    content.set_valign(Gtk::Align::CENTER);
    row->append(content);
    return row;
}

} // namespace plivar
