#include "Plivar/Views/TextUndoHistory.hpp"

#include <cstring>

namespace plivar {

namespace {

// On the field's text widget: the text it held when its history was cleared.
constexpr const char* kForgottenAtKey = "plivar-undo-forgotten-at";

GtkEditable* textWidgetOf(GtkEditable* editable)
{
    // An entry hands its editing to a text widget, which holds the focus.
    for (GtkEditable* delegate = gtk_editable_get_delegate(editable); delegate;
         delegate = gtk_editable_get_delegate(editable))
        editable = delegate;
    return editable;
}

} // namespace

void forgetTextUndoHistory(Gtk::Editable& field)
{
    GtkEditable* text = textWidgetOf(field.gobj());
    // Turning undo off drops the history; back on, it starts empty.
    const bool enabled = gtk_editable_get_enable_undo(text);
    gtk_editable_set_enable_undo(text, FALSE);
    gtk_editable_set_enable_undo(text, enabled);
    g_object_set_data_full(G_OBJECT(text), kForgottenAtKey, g_strdup(gtk_editable_get_text(text)), g_free);
}

bool textHasOwnUndoHistory(GtkWidget* widget)
{
    if (!widget || !GTK_IS_EDITABLE(widget))
        return true;
    GtkEditable* text = textWidgetOf(GTK_EDITABLE(widget));
    const auto* forgottenAt = static_cast<const char*>(g_object_get_data(G_OBJECT(text), kForgottenAtKey));
    return !forgottenAt || std::strcmp(forgottenAt, gtk_editable_get_text(text)) != 0;
}

} // namespace plivar
