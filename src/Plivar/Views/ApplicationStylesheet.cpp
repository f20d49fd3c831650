/*
 * Does the one-time stylesheet set-up, with a function-local flag recording that it is done.
 */
#include "Plivar/Views/ApplicationStylesheet.hpp"

#include <gtkmm.h>

#include <string>

// Generated from plivar.gresource.xml by glib-compile-resources (cmake/CompileResources.cmake).
extern "C" void plivar_resources_register_resource(void);

namespace plivar {

void installApplicationStylesheet()
{
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    // Without a display the flag stays false, so a later call can still install the stylesheet.
    if (installed || !display)
        return;
    // Has to come before `load_from_resource`, which finds the stylesheet among the registered
    // resources.
    plivar_resources_register_resource();
    auto provider = Gtk::CssProvider::create();
    // Connected before loading, because parsing errors are emitted during the load.
    provider->signal_parsing_error().connect(
        [](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
            g_warning("%s: %s", section->to_string().c_str(), error.what());
        });
    provider->load_from_resource(std::string(applicationStylesheetResource));
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    installed = true;
}

} // namespace plivar
