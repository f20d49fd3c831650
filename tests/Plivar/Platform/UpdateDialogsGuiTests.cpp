// The updater's GTK dialogs answered with real clicks and keys: which button
// gives which answer, and what the offer shows.
#include "Plivar/Platform/UpdateDialogs.hpp"

#include "Plivar/Platform/DialogTestSupport.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"
#include "Plivar/Views/XdotoolSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace plivar {
namespace {

// Answers the updater's dialogs with real X clicks and key presses and checks both the text shown
// and the answer returned. A test starts a coroutine on the fixture's TaskHandle that awaits the
// dialog call and writes its result into a shared optional. The main loop then runs until a
// message dialog is visible, input is sent, and the loop runs again until the optional is filled.
// Dialogs are looked up by type alone, so in the looping tests one must be gone before the next is
// asked for.
GtkMessageDialog* visibleMessageDialog()
{
    GtkWindow* window = dialog_test::visibleWindowOfType(GTK_TYPE_MESSAGE_DIALOG);
    return window ? GTK_MESSAGE_DIALOG(window) : nullptr;
}

using dialog_test::stringProperty;

// The text of the first text view under `widget`.
std::string textViewText(GtkWidget* widget)
{
    if (GTK_IS_TEXT_VIEW(widget)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        // GTK returns a newly allocated string, so it is copied and freed here. FALSE leaves out
        // text that is tagged invisible.
        gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        std::string result(text);
        g_free(text);
        return result;
    }
    // Searches depth first. A text view without text does not end the search, which goes on with
    // the next sibling; an empty result means no view under the widget held text.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (auto text = textViewText(child); !text.empty())
            return text;
    return "";
}

class UpdateDialogsGuiTests : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(view_test::initDarkGtk()) << "no display; run under scripts/with-xvfb"; }
    void TearDown() override { runPendingEvents(); }

    // Shows the offer and waits until its dialog is on screen and painted.
    GtkMessageDialog* showOffer(UpdatePresenting::Offer offer,
                                std::shared_ptr<std::optional<UpdatePresenting::Choice>> answer)
    {
        // The lambda captures nothing and takes what it needs as parameters, because those live in
        // the coroutine frame while the closure is gone once this function returns. The shared
        // pointer keeps the answer slot alive even when a failed assertion ends the test before
        // the answer comes.
        auto ask = [](UpdateDialogs& dialogs, UpdatePresenting::Offer shown,
                      std::shared_ptr<std::optional<UpdatePresenting::Choice>> out) -> Task<void> {
            *out = co_await dialogs.offerUpdate(std::move(shown));
        };
        handle.start(ask(dialogs, std::move(offer), answer));
        if (!view_test::iterateUntil([] { return visibleMessageDialog() != nullptr; }))
            return nullptr;
        auto* dialog = visibleMessageDialog();
        view_test::waitForFrames(*Glib::wrap(GTK_WIDGET(dialog)));
        return dialog;
    }

    static Gtk::Widget& button(GtkMessageDialog* dialog, const char* label)
    {
        // The offer's buttons carry the responses 1 to 3, and the label picks among them.
        // Converting the label to std::string makes this a comparison of text, not of pointers.
        for (int response = 1; response <= 3; ++response) {
            GtkWidget* widget = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
            if (widget && gtk_button_get_label(GTK_BUTTON(widget)) == std::string(label))
                return *Glib::wrap(widget);
        }
        // The failure is recorded here; the dialog is returned only because the caller needs a
        // valid reference.
        ADD_FAILURE() << "no button " << label;
        return *Glib::wrap(GTK_WIDGET(dialog));
    }

    // Members are destroyed in reverse order, so the task handle goes before the dialogs its
    // coroutine refers to. Keep this order.
    UpdateDialogs dialogs;
    TaskHandle handle;
};

TEST_F(UpdateDialogsGuiTests, TheOfferShowsTheReleaseAndEachButtonGivesItsAnswer)
{
    using Choice = UpdatePresenting::Choice;
    struct Case {
        const char* label;
        std::optional<const char*> click; // else: Escape
        Choice expected;
    };
    // Closing the dialog with Escape must count as putting the release off, not as skipping it.
    const Case cases[] = {
        {"Download", "Download", Choice::download},
        {"Skip", "Skip This Version", Choice::skipThisVersion},
        {"Later", "Remind Me Later", Choice::remindMeLater},
        {"Escape closes it as later", std::nullopt, Choice::remindMeLater},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh slot per case, so the wait below cannot be satisfied by the previous case's
        // answer.
        auto answer = std::make_shared<std::optional<Choice>>();
        // The empty last field means nothing has been downloaded yet, which keeps the secondary
        // text to the installed version.
        auto* dialog = showOffer({"0.3.0", "0.2.0", "Faster search.\nFewer crashes.", std::nullopt}, answer);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(stringProperty(dialog, "text"), "Version 0.3.0 is available");
        EXPECT_EQ(stringProperty(dialog, "secondary-text"), "You have version 0.2.0.");
        EXPECT_EQ(textViewText(GTK_WIDGET(dialog)), "Faster search.\nFewer crashes.");
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));

        if (c.click)
            view_test::clickOn(button(dialog, *c.click));
        else
            view_test::xdotool(*Glib::wrap(GTK_WINDOW(dialog)), {"key", "--window", "XID", "Escape"});
        ASSERT_TRUE(view_test::iterateUntil([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, c.expected);
        // Without this wait the next showOffer() could find the old dialog still visible and
        // return that one.
        ASSERT_TRUE(view_test::iterateUntil([] { return visibleMessageDialog() == nullptr; }));
    }
}

TEST_F(UpdateDialogsGuiTests, ADownloadedReleaseIsOfferedForTheInstallerAndSaysWhere)
{
    auto answer = std::make_shared<std::optional<UpdatePresenting::Choice>>();
    // With a path in the last field the same offer describes the saved file and names its button
    // for the installer.
    auto* dialog = showOffer({"0.3.0", "0.2.0", "", "/home/u/Downloads/plivar_0.3.0.deb"}, answer);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(stringProperty(dialog, "secondary-text"),
              "You have version 0.2.0. The new version was downloaded, its signature verified, and saved to "
              "/home/u/Downloads/plivar_0.3.0.deb. On Linux the system's installer installs it.");
    EXPECT_EQ(textViewText(GTK_WIDGET(dialog)), "") << "no notes, no notes box";
    // The button that opens the installer has response 3, and its answer is still
    // Choice::download, as checked at the end.
    EXPECT_EQ(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 3),
              button(dialog, "Open with Installer").gobj());
    // Return takes the suggested answer.
    view_test::xdotool(*Glib::wrap(GTK_WINDOW(dialog)), {"key", "--window", "XID", "Return"});
    ASSERT_TRUE(view_test::iterateUntil([&] { return answer->has_value(); }));
    EXPECT_EQ(**answer, UpdatePresenting::Choice::download);
}

TEST_F(UpdateDialogsGuiTests, AfterADownloadOnlyOpenWithInstallerOpensIt)
{
    for (const auto& [label, opens] : {std::pair {"Open with Installer", true}, std::pair {"Close", false}}) {
        SCOPED_TRACE(label);
        auto answer = std::make_shared<std::optional<bool>>();
        auto present = [](UpdateDialogs& shown, std::shared_ptr<std::optional<bool>> out) -> Task<void> {
            *out = co_await shown.presentDownloaded("0.3.0", "/home/u/Downloads/plivar_0.3.0.deb");
        };
        handle.start(present(dialogs, answer));
        ASSERT_TRUE(view_test::iterateUntil([] { return visibleMessageDialog() != nullptr; }));
        auto* dialog = visibleMessageDialog();
        view_test::waitForFrames(*Glib::wrap(GTK_WIDGET(dialog)));
        EXPECT_EQ(stringProperty(dialog, "text"), "Version 0.3.0 was downloaded");
        EXPECT_THAT(stringProperty(dialog, "secondary-text"),
                    testing::HasSubstr("saved to /home/u/Downloads/plivar_0.3.0.deb."));
        GtkWidget* target = nullptr;
        // button() only tries 1 to 3, but Close uses GTK's own response code, which is negative,
        // so both codes are tried here. The cast gives the list a single element type.
        for (const int response : {int(GTK_RESPONSE_CLOSE), 3})
            if (GtkWidget* widget = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
                widget && gtk_button_get_label(GTK_BUTTON(widget)) == std::string(label))
                target = widget;
        ASSERT_NE(target, nullptr);
        view_test::clickOn(*Glib::wrap(target));
        ASSERT_TRUE(view_test::iterateUntil([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, opens);
        // The second round looks for a visible dialog again, so the first must have left the
        // screen.
        ASSERT_TRUE(view_test::iterateUntil([] { return visibleMessageDialog() == nullptr; }));
    }
}

} // namespace
} // namespace plivar
