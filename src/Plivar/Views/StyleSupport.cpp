/*
 * Adds a style sheet to the default display, at most once per string address.
 */
#include "Plivar/Views/StyleSupport.hpp"

#include <gtkmm.h>

#include <set>

namespace plivar {

void installStylesheetOnce(const char* css)
{
    static std::set<const char*> installed;
    auto display = Gdk::Display::get_default();
    // Without a display nothing is recorded, so a later call can still install.
    if (!display || installed.contains(css))
        return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    installed.insert(css);
}

} // namespace plivar
