#pragma once
// Whether a text field's own undo history has anything to undo.
//
// A GTK text field keeps its own undo history, and Ctrl+Z in it undoes the
// typing. Once a field has handed its text on (an inspector value committed
// with Return), that typing is the application's edit: Ctrl+Z must undo the
// edit, not empty the field while the edit stays. GTK 4.8 cannot say whether
// a field's history is empty, so a field that commits clears it with
// `forgetTextUndoHistory` and the text it holds then is remembered; while
// the field still holds that text, it has nothing of its own to undo.
// Fields that never call it keep their keys as before.

#include <gtk/gtk.h>
#include <gtkmm/editable.h>

namespace plivar {

// Empties the field's own undo history; its current text becomes the text
// it has nothing to undo from.
void forgetTextUndoHistory(Gtk::Editable& field);

// False when `widget` (a focused text field, or the text inside an entry) is
// a field whose history was forgotten and that still shows the same text;
// true for every other text field.
bool textHasOwnUndoHistory(GtkWidget* widget);

} // namespace plivar
