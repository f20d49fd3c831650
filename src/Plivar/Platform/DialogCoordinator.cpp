/*
 * Turns GTK's signal-driven dialogs into tasks that can be awaited. Each call creates a
 * DialogAnswer shared by the signal handlers and the task: a handler resolves its completion, and
 * the task resumes with the response. A guard object in the coroutine frame, NativeChooser or
 * AlertWindow, ties the dialog to the task, so that ending the task early also closes the dialog.
 * The folder chooser has its own path, while presentError and confirm build a message dialog and
 * leave the rest to runAlert.
 */
#include "Plivar/Platform/DialogCoordinator.hpp"

#include <memory>

namespace plivar {

namespace {

// What the signal handlers share with the awaiting task. It outlives both:
// the handlers own one reference, the task another.
struct DialogAnswer {
    Completion<int> response;
    // Set once an alert window has been destroyed, so that AlertWindow does not destroy it again;
    // the folder chooser does not use it.
    bool finished = false;
};

using SharedAnswer = std::shared_ptr<DialogAnswer>;

// Runs when GTK drops the signal closure. It deletes the handler's heap-allocated shared_ptr, and
// the answer itself goes only with the last reference.
void releaseAnswer(gpointer data, GClosure*)
{
    delete static_cast<SharedAnswer*>(data);
}

// Keeps a native chooser for the awaiting task's lifetime; a task that stops
// early (cancelled) takes the chooser off the screen. The chooser is hidden
// at once but released only when the loop is idle: GTK 4.8 crashed when the
// fallback dialog was freed in the turn its response arrived, because the
// frame clock still laid out the freed window.
class NativeChooser {
public:
    // Takes over the reference returned by gtk_file_chooser_native_new, so none is added here.
    explicit NativeChooser(GtkFileChooserNative* chooser) : chooser_(chooser) {}
    NativeChooser(const NativeChooser&) = delete;
    NativeChooser& operator=(const NativeChooser&) = delete;
    ~NativeChooser()
    {
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser_));
        // The idle callback receives the raw pointer and with it the reference, because the guard
        // is gone by the time it runs.
        g_idle_add_full(G_PRIORITY_LOW, [](gpointer chooser) -> gboolean {
            gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
            // Destroying makes GTK drop its own references but not this one, so it is released
            // separately.
            g_object_unref(chooser);
            return G_SOURCE_REMOVE;
        }, chooser_, nullptr);
    }

    GtkFileChooserNative* get() const { return chooser_; }

private:
    GtkFileChooserNative* chooser_;
};

// The same for an alert window, which GTK may also destroy on its own (with
// its parent).
class AlertWindow {
public:
    AlertWindow(GtkWidget* window, SharedAnswer answer) : window_(window), answer_(std::move(answer))
    {
        // Keeps the pointer valid until the destructor, even if GTK destroys the window first.
        g_object_ref(window_);
    }
    AlertWindow(const AlertWindow&) = delete;
    AlertWindow& operator=(const AlertWindow&) = delete;
    ~AlertWindow()
    {
        // After a response or the parent's destruction the window is already gone; this is for a
        // task that stops while the alert is still open.
        if (!answer_->finished)
            gtk_window_destroy(GTK_WINDOW(window_));
        g_object_unref(window_);
    }

private:
    GtkWidget* window_;
    SharedAnswer answer_;
};

void onChooserResponse(GtkNativeDialog*, int response, gpointer data)
{
    (*static_cast<SharedAnswer*>(data))->response.resolve(response);
}

void onAlertResponse(GtkDialog* dialog, int response, gpointer data)
{
    auto& answer = *static_cast<SharedAnswer*>(data);
    // The response must be resolved before the window is destroyed, because destroying it runs
    // onAlertDestroyed, which resolves the same completion with GTK_RESPONSE_NONE.
    answer->response.resolve(response);
    gtk_window_destroy(GTK_WINDOW(dialog));
}

void onAlertDestroyed(GtkWidget*, gpointer data)
{
    auto& answer = *static_cast<SharedAnswer*>(data);
    // Set before resolving, so that whatever the resolve sets going finds the window marked as
    // gone.
    answer->finished = true;
    answer->response.resolve(GTK_RESPONSE_NONE);
}

std::optional<std::string> chosenPath(GtkFileChooser* chooser)
{
    GFile* file = gtk_file_chooser_get_file(chooser);
    if (!file)
        return std::nullopt;
    // A location without a local path, such as some remote folders, gives null and ends like no
    // choice at all.
    char* path = g_file_get_path(file);
    g_object_unref(file);
    if (!path)
        return std::nullopt;
    std::string result(path);
    g_free(path);
    return result;
}

} // namespace

GtkWindow* DialogCoordinator::parentWindow()
{
    GApplication* application = g_application_get_default();
    if (!application || !GTK_IS_APPLICATION(application))
        return nullptr;
    return gtk_application_get_active_window(GTK_APPLICATION(application));
}

Task<std::optional<std::string>> DialogCoordinator::chooseProjectDirectory(std::string message)
{
    NativeChooser chooser(gtk_file_chooser_native_new(
        message.c_str(), parentWindow(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Open", "_Cancel"));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser.get()), FALSE);

    auto answer = std::make_shared<DialogAnswer>();
    // The handler gets a shared_ptr of its own, freed by releaseAnswer, and is connected before
    // the chooser is shown so that no response is missed.
    g_signal_connect_data(chooser.get(), "response", G_CALLBACK(onChooserResponse), new SharedAnswer(answer),
                          releaseAnswer, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser.get()));

    const int response = co_await answer->response;
    if (response != GTK_RESPONSE_ACCEPT)
        co_return std::nullopt;
    // The path is read while the guard still holds the chooser.
    co_return chosenPath(GTK_FILE_CHOOSER(chooser.get()));
}

Task<void> DialogCoordinator::presentError(std::string message)
{
    GtkWidget* dialog = gtk_message_dialog_new(parentWindow(),
                                               GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_OK,
                                               "%s",
                                               "Error");
    // Passing the text through "%s" keeps percent signs in it from being read as format
    // directives.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    co_await runAlert(dialog);
}

Task<int> DialogCoordinator::runAlert(GtkWidget* dialog)
{
    auto answer = std::make_shared<DialogAnswer>();
    AlertWindow window(dialog, answer);
    g_signal_connect_data(dialog, "response", G_CALLBACK(onAlertResponse), new SharedAnswer(answer), releaseAnswer,
                          GConnectFlags(0));
    // Without this handler the task would wait forever when the window goes without a response,
    // for example together with its parent.
    g_signal_connect_data(dialog, "destroy", G_CALLBACK(onAlertDestroyed), new SharedAnswer(answer), releaseAnswer,
                          GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
    co_return co_await answer->response;
}

Task<bool> DialogCoordinator::confirm(std::string title, std::string message, std::string confirmLabel)
{
    GtkWidget* dialog = gtk_message_dialog_new(parentWindow(),
                                               GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_NONE,
                                               "%s",
                                               title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
    GtkWidget* confirmButton = gtk_dialog_add_button(GTK_DIALOG(dialog), confirmLabel.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_widget_add_css_class(confirmButton, "destructive-action");
    // Enter picks Cancel by default, so the destructive button needs a deliberate choice.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    // Cancel, closing the window and its destruction all give another response and so count as no.
    co_return co_await runAlert(dialog) == GTK_RESPONSE_ACCEPT;
}

} // namespace plivar
