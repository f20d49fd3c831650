/*
 * Builds a notice box once, from a message that is fixed at construction: the tone picks a CSS
 * class and a symbol, the texts become wrapping labels. There is no setter, so showing a different
 * message takes a new widget.
 */
#include "Plivar/Views/EditorCapabilityNotice.hpp"

#include "Plivar/Theme/SymbolIcons.hpp"

namespace plivar {

namespace {

// The class follows the tone's colour, so tones that share a colour also share a style. The return
// after the switch covers a value outside the enumeration.
const char* toneClass(EditorCapabilityTone tone)
{
    switch (toneColor(tone)) {
    case EditorCapabilityColor::accent: return "linked";
    case EditorCapabilityColor::secondaryForeground: return "read-only";
    case EditorCapabilityColor::orange: return "unsupported";
    }
    return "read-only";
}

// Wraps at word boundaries (within a word only when it must), aligned to the
// leading edge, growing in height rather than being cut off.
void makeWrapping(Gtk::Label& label)
{
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // The natural width is measured without breaking inside words, while WORD_CHAR above still
    // lets a long word break when the box is narrower.
    label.set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
    label.set_xalign(0);
    label.set_justify(Gtk::Justification::LEFT);
    label.set_halign(Gtk::Align::FILL);
    label.set_hexpand(true);
}

} // namespace

EditorCapabilityNotice::EditorCapabilityNotice(EditorCapabilityMessage message)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4), message_(std::move(message))
{
    add_css_class("plivar-capability-notice");
    // Reads message_, since the parameter has already been moved from.
    add_css_class(toneClass(message_.tone));
    set_halign(Gtk::Align::FILL);
    set_can_target(false);
    set_focusable(false);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_halign(Gtk::Align::FILL);
    row->set_hexpand(true);

    auto* title = Gtk::make_managed<Gtk::Label>(message_.title);
    makeWrapping(*title);
    title->set_valign(Gtk::Align::CENTER);
    title->add_css_class("caption");
    title->add_css_class("plivar-capability-notice-title");
    row->append(*title);

    auto* symbol = Gtk::make_managed<Gtk::Image>();
    // A symbol without an icon name leaves the image empty and the title unaffected.
    if (auto iconName = symbolicIconName(symbolName(message_.tone)))
        symbol->set_from_icon_name(std::string(*iconName));
    symbol->set_pixel_size(14);
    symbol->set_valign(Gtk::Align::CENTER);
    symbol->set_halign(Gtk::Align::END);
    row->append(*symbol);
    append(*row);

    // The detail is optional and is dereferenced below, so showsDetail() must be true only when it
    // holds a value.
    if (message_.showsDetail()) {
        auto* detail = Gtk::make_managed<Gtk::Label>(*message_.detail);
        makeWrapping(*detail);
        detail->add_css_class("caption");
        detail->add_css_class("plivar-capability-notice-detail");
        append(*detail);
    }
}

} // namespace plivar
