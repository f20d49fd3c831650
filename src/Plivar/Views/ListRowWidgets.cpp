/*
 * Builds styled row widgets and returns them by reference, ready to append. The two icon builders
 * look the symbol up first and leave the icon unset when the lookup finds none.
 */
#include "Plivar/Views/ListRowWidgets.hpp"

#include "Plivar/Theme/SymbolIcons.hpp"

namespace plivar::ListRowWidgets {

Gtk::Label& label(const std::string& text, std::initializer_list<const char*> classes)
{
    auto* widget = Gtk::make_managed<Gtk::Label>(text);
    widget->set_xalign(0);
    for (const char* name : classes)
        widget->add_css_class(name);
    return *widget;
}

Gtk::Image& symbolImage(std::string_view symbol, int pixelSize)
{
    auto* image = Gtk::make_managed<Gtk::Image>();
    if (const auto icon = symbolicIconName(symbol))
        image->set_from_icon_name(std::string(*icon));
    image->set_pixel_size(pixelSize);
    return *image;
}

Gtk::Button& iconButton(std::string_view symbol, const std::string& tooltip, bool sensitive,
                        std::function<void()> action)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    // Without an icon the button still appears, with its tooltip and action.
    if (const auto icon = symbolicIconName(symbol))
        button->set_icon_name(std::string(*icon));
    button->add_css_class("flat");
    button->set_tooltip_text(tooltip);
    button->set_valign(Gtk::Align::CENTER);
    button->set_sensitive(sensitive);
    // The signal connection now owns the action, so whatever it captures by reference must outlive
    // the button.
    button->signal_clicked().connect(std::move(action));
    return *button;
}

} // namespace plivar::ListRowWidgets
