#pragma once
// Finding and reading the application's dialogs in GUI tests.

#include <gtk/gtk.h>

#include <string>

namespace plivar::dialog_test {

// The first visible toplevel of `type`, or none.
inline GtkWindow* visibleWindowOfType(GType type)
{
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    for (guint index = 0; index < g_list_model_get_n_items(toplevels) && !found; ++index) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, index));
        if (G_TYPE_CHECK_INSTANCE_TYPE(window, type) && gtk_widget_get_visible(GTK_WIDGET(window)))
            found = window;
        g_object_unref(window);
    }
    return found;
}

inline std::string stringProperty(gpointer object, const char* name)
{
    gchar* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    std::string result = value ? value : "";
    g_free(value);
    return result;
}

} // namespace plivar::dialog_test
