/*
 * Builds the update prompts as GTK message dialogs and turns the button pressed into an answer for
 * the caller. Each method assembles its dialog from the helpers in the unnamed namespace, then
 * suspends as a coroutine until DialogCoordinator::runAlert yields a response id. That id is
 * matched against the ids given to the buttons, so a button and its case must change together. The
 * methods take their arguments by value, which keeps them alive in the coroutine frame across the
 * suspension.
 */
#include "Plivar/Platform/UpdateDialogs.hpp"

#include "Plivar/Platform/DialogCoordinator.hpp"

#include <gtk/gtk.h>

namespace plivar {

namespace {

// Positive ids, because GTK's predefined responses such as GTK_RESPONSE_CLOSE are negative and the
// two kinds meet in the same dialogs.
enum Response {
    skipResponse = 1,
    laterResponse = 2,
    downloadResponse = 3,
};

GtkWidget* messageDialog(GtkMessageType type, const std::string& title, const std::string& message)
{
    // The title goes through "%s" because GTK reads this parameter as a printf format: a percent
    // sign in a version or message would otherwise be taken as a directive.
    GtkWidget* dialog = gtk_message_dialog_new(DialogCoordinator::parentWindow(),
                                               GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                               GTK_BUTTONS_NONE, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    return dialog;
}

void addNotes(GtkWidget* dialog, const std::string& notes)
{
    // Without notes the dialog keeps its plain form rather than showing an empty framed box of the
    // minimum height.
    if (notes.empty())
        return;
    GtkTextBuffer* buffer = gtk_text_buffer_new(nullptr);
    gtk_text_buffer_set_text(buffer, notes.c_str(), static_cast<int>(notes.size()));
    GtkWidget* view = gtk_text_view_new_with_buffer(buffer);
    // The view holds its own reference to the buffer, so dropping this one leaves the view as the
    // owner and the buffer goes away with it.
    g_object_unref(buffer);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 8);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 8);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), 6);
    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view), 6);

    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), view);
    // No horizontal scrolling: together with word wrapping this makes long lines fold to the width
    // of the box, and only the height scrolls.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_has_frame(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 140);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 320);
    // Lets the box follow its text between the two limits: notes 200 pixels tall get about 200,
    // while notes 900 pixels tall stop at 320 and scroll.
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_widget_set_size_request(scroller, 420, -1);

    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_box_append(GTK_BOX(area), scroller);
}

void addButton(GtkWidget* dialog, const char* label, int response, bool suggested = false)
{
    GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), label, response);
    if (suggested) {
        gtk_widget_add_css_class(button, "suggested-action");
        // The suggested button is also the one Enter activates, so at most one button of a dialog
        // should be marked.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), response);
    }
}

} // namespace

Task<UpdatePresenting::Choice> UpdateDialogs::offerUpdate(Offer offer)
{
    std::string message = "You have version " + offer.currentVersion + ".";
    if (offer.downloadedPath)
        message += " The new version was downloaded, its signature verified, and saved to " + *offer.downloadedPath
            + ". On Linux the system's installer installs it.";
    GtkWidget* dialog = messageDialog(GTK_MESSAGE_INFO, "Version " + offer.version + " is available", message);
    addNotes(dialog, offer.notes);
    addButton(dialog, "Skip This Version", skipResponse);
    addButton(dialog, "Remind Me Later", laterResponse);
    addButton(dialog, offer.downloadedPath ? "Open with Installer" : "Download", downloadResponse, true);

    // Any response other than the download and skip ids means remind me later, so an unexpected
    // answer never makes the application skip a version.
    switch (co_await DialogCoordinator::runAlert(dialog)) {
    case downloadResponse:
        co_return Choice::download;
    case skipResponse:
        co_return Choice::skipThisVersion;
    default:
        co_return Choice::remindMeLater;
    }
}

Task<bool> UpdateDialogs::presentDownloaded(std::string version, std::string path)
{
    GtkWidget* dialog = messageDialog(GTK_MESSAGE_INFO, "Version " + version + " was downloaded",
                                      "Its signature was verified and it was saved to " + path
                                          + ". On Linux the system's installer installs it: open it now, or "
                                            "later from your download folder.");
    addButton(dialog, "Close", GTK_RESPONSE_CLOSE);
    // Shares its id with the download button of offerUpdate; here it means opening the installer,
    // and any other response gives false.
    addButton(dialog, "Open with Installer", downloadResponse, true);
    co_return co_await DialogCoordinator::runAlert(dialog) == downloadResponse;
}

Task<void> UpdateDialogs::presentUpToDate(std::string currentVersion)
{
    GtkWidget* dialog = messageDialog(GTK_MESSAGE_INFO, "You're up to date",
                                      "Plivar " + currentVersion + " is the newest version available.");
    addButton(dialog, "OK", GTK_RESPONSE_OK, true);
    co_await DialogCoordinator::runAlert(dialog);
}

Task<void> UpdateDialogs::presentUpdateError(std::string message)
{
    GtkWidget* dialog = messageDialog(GTK_MESSAGE_WARNING, "Update Error", message);
    addButton(dialog, "OK", GTK_RESPONSE_OK, true);
    co_await DialogCoordinator::runAlert(dialog);
}

} // namespace plivar
