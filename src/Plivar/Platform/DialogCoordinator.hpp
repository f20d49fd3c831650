#pragma once
// DialogPresenting over GTK 4.8's dialogs: a native folder chooser
// (GtkFileChooserNative, the desktop portal's when there is one) and a
// warning GtkMessageDialog. Both are modal to the application's active
// window, when there is one, and are answered asynchronously: the task
// resumes when the user responds. Cancelling the task closes the dialog.
//
// Holds no state; every call builds its own dialog.

#include "Plivar/Interfaces/DialogPresenting.hpp"

#include <gtk/gtk.h>

namespace plivar {

class DialogCoordinator final : public DialogPresenting {
public:
    Task<std::optional<std::string>> chooseProjectDirectory(std::string message) override;
    Task<void> presentError(std::string message) override;
    Task<bool> confirm(std::string title, std::string message, std::string confirmLabel) override;

    // The window dialogs are modal to: the default GtkApplication's active
    // window, or none.
    static GtkWindow* parentWindow();

    // Shows `dialog` (a GtkDialog the caller built, not yet shown) and
    // completes with its response; GTK_RESPONSE_NONE when it was destroyed
    // without one. The dialog goes away once answered; cancelling the
    // awaiting task destroys it.
    static Task<int> runAlert(GtkWidget* dialog);
};

} // namespace plivar
