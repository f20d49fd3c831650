// The real GTK dialogs behind DialogPresenting: the error alert's texts and
// button, the folder chooser's answers, and closing a dialog by cancelling
// the task that waits for it.
#include "Plivar/Platform/DialogCoordinator.hpp"

#include "Plivar/Platform/DialogTestSupport.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace plivar {
namespace {

using dialog_test::stringProperty;
using dialog_test::visibleWindowOfType;

class DialogCoordinatorGuiTests : public testing::Test {
protected:
    // The assertion stops the suite early when there is no display, since creating a GTK window
    // without one would fail in a less obvious way.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display; run under scripts/with-xvfb"; }

    // Lets queued GTK work finish while the fixture still exists.
    void TearDown() override { runPendingEvents(); }

    // Starts `presentError(message)` and waits for its alert.
    GtkMessageDialog* showError(const std::string& message, std::shared_ptr<bool> finished)
    {
        // The lambda captures nothing on purpose. It is gone when showError() returns, while its
        // coroutine is still suspended, so the text and the flag are passed by value and live in
        // the coroutine's frame. The coordinator can be a reference because it is a fixture
        // member.
        auto present = [](DialogCoordinator& coordinator, std::string text, std::shared_ptr<bool> done) -> Task<void> {
            co_await coordinator.presentError(std::move(text));
            *done = true;
        };
        handle.start(present(coordinator, message, finished));
        // The alert appears only as the main loop runs, so the window is looked up again after the
        // wait.
        runUntil([] { return visibleWindowOfType(GTK_TYPE_MESSAGE_DIALOG) != nullptr; });
        return GTK_MESSAGE_DIALOG(visibleWindowOfType(GTK_TYPE_MESSAGE_DIALOG));
    }

    // Starts `chooseProjectDirectory` and waits for the chooser's window.
    GtkFileChooser* showChooser(std::shared_ptr<std::optional<std::optional<std::string>>> answer)
    {
        // The two optionals mean different things. The outer one is empty until the task has an
        // answer; the inner one is empty when the user picked no folder.
        auto choose = [](DialogCoordinator& coordinator,
                         std::shared_ptr<std::optional<std::optional<std::string>>> result) -> Task<void> {
            *result = co_await coordinator.chooseProjectDirectory("Select a supported local Next.js app folder");
        };
        handle.start(choose(coordinator, answer));
        runUntil([] { return visibleWindowOfType(GTK_TYPE_FILE_CHOOSER_DIALOG) != nullptr; });
        return GTK_FILE_CHOOSER(visibleWindowOfType(GTK_TYPE_FILE_CHOOSER_DIALOG));
    }

    DialogCoordinator coordinator;
    // Declared after the coordinator and so destroyed before it, because the task it started
    // refers to the coordinator.
    TaskHandle handle;
};

TEST_F(DialogCoordinatorGuiTests, ErrorAlertIsAWarningHeadedErrorWithOneOKButton)
{
    // The empty message checks that the alert still appears with its heading. stringProperty()
    // turns a null property into "", so either form passes.
    for (const std::string message : {"Auto-save failed: disk full", ""}) {
        SCOPED_TRACE(message);
        auto finished = std::make_shared<bool>(false);
        GtkMessageDialog* alert = showError(message, finished);
        ASSERT_NE(alert, nullptr);

        EXPECT_EQ(stringProperty(alert, "text"), "Error");
        EXPECT_EQ(stringProperty(alert, "secondary-text"), message);
        // Starts with a value other than the expected one, so a property that was not read cannot
        // pass.
        GtkMessageType type = GTK_MESSAGE_OTHER;
        g_object_get(alert, "message-type", &type, nullptr);
        EXPECT_EQ(type, GTK_MESSAGE_WARNING);
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(alert)));
        GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(alert), GTK_RESPONSE_OK);
        ASSERT_NE(ok, nullptr);
        // The underscore marks the mnemonic and is part of the label text.
        EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(ok))), "_OK");
        EXPECT_EQ(gtk_dialog_get_widget_for_response(GTK_DIALOG(alert), GTK_RESPONSE_CANCEL), nullptr);

        // The task must still be waiting here; otherwise the wait below would prove nothing about
        // the button.
        EXPECT_FALSE(*finished);
        gtk_widget_activate(ok);
        runUntil([&] { return *finished; });
        EXPECT_EQ(visibleWindowOfType(GTK_TYPE_MESSAGE_DIALOG), nullptr);
    }
}

TEST_F(DialogCoordinatorGuiTests, ConfirmationIsYesOnlyForItsConfirmButton)
{
    enum class Answer { confirm, cancel, closeWindow };
    for (const auto answer : {Answer::confirm, Answer::cancel, Answer::closeWindow}) {
        SCOPED_TRACE(int(answer));
        // Stays empty until the question is answered, which keeps "no answer yet" apart from the
        // answer false.
        auto result = std::make_shared<std::optional<bool>>();
        auto ask = [](DialogCoordinator& coordinator, std::shared_ptr<std::optional<bool>> out) -> Task<void> {
            *out = co_await coordinator.confirm("Discard 2 unsaved edits?", "They can’t be saved.", "Discard");
        };
        handle.start(ask(coordinator, result));
        runUntil([] { return visibleWindowOfType(GTK_TYPE_MESSAGE_DIALOG) != nullptr; });
        auto* alert = GTK_MESSAGE_DIALOG(visibleWindowOfType(GTK_TYPE_MESSAGE_DIALOG));
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(stringProperty(alert, "text"), "Discard 2 unsaved edits?");
        EXPECT_EQ(stringProperty(alert, "secondary-text"), "They can’t be saved.");
        GtkWidget* confirm = gtk_dialog_get_widget_for_response(GTK_DIALOG(alert), GTK_RESPONSE_ACCEPT);
        GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(alert), GTK_RESPONSE_CANCEL);
        ASSERT_NE(confirm, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(confirm))), "Discard");

        // Buttons are activated as a user would do it. Closing the window has no button, so its
        // response, GTK_RESPONSE_DELETE_EVENT, is sent directly. Only the confirm button may give
        // true.
        if (answer == Answer::confirm)
            gtk_widget_activate(confirm);
        else if (answer == Answer::cancel)
            gtk_widget_activate(cancel);
        else
            gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_DELETE_EVENT);
        runUntil([&] { return result->has_value(); });
        // The first star follows the shared pointer, the second reads the optional, which the wait
        // above has shown to be filled.
        EXPECT_EQ(**result, answer == Answer::confirm);
        EXPECT_EQ(visibleWindowOfType(GTK_TYPE_MESSAGE_DIALOG), nullptr);
    }
}

TEST_F(DialogCoordinatorGuiTests, CancellingTheWaitingTaskClosesTheAlert)
{
    auto finished = std::make_shared<bool>(false);
    ASSERT_NE(showError("Moving the element failed", finished), nullptr);
    handle.cancel();
    runUntil([] { return visibleWindowOfType(GTK_TYPE_MESSAGE_DIALOG) == nullptr; });
    // The flag is set after the co_await, so false shows that cancelling ended the task there
    // instead of resuming it as if OK had been pressed.
    EXPECT_FALSE(*finished);
}

TEST_F(DialogCoordinatorGuiTests, FolderChooserGivesNoneOnCancelAndTheFolderOnAccept)
{
    auto cancelled = std::make_shared<std::optional<std::optional<std::string>>>();
    GtkFileChooser* chooser = showChooser(cancelled);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(chooser))), "Select a supported local Next.js app folder");
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    runUntil([&] { return cancelled->has_value(); });
    // Compares the inner optional: an answer has arrived, and it is "no folder".
    EXPECT_EQ(**cancelled, std::nullopt);

    TempDirectory project;
    // A fresh slot, because the first one already holds an answer and waiting on it would end at
    // once.
    auto accepted = std::make_shared<std::optional<std::optional<std::string>>>();
    chooser = showChooser(accepted);
    ASSERT_NE(chooser, nullptr);
    GFile* folder = g_file_new_for_path(project.path().c_str());
    ASSERT_TRUE(gtk_file_chooser_set_file(chooser, folder, nullptr));
    g_object_unref(folder);
    // The chooser selects the folder once it has listed its parent.
    runUntil([&] {
        // gtk_file_chooser_get_file() hands over a reference, which is released on the way out. It
        // gives null while nothing is selected.
        GFile* selected = gtk_file_chooser_get_file(chooser);
        if (!selected)
            return false;
        char* path = g_file_get_path(selected);
        // g_file_get_path() gives null for a file without a local path, so the pointer is tested
        // before the comparison.
        const bool done = path && project.path() == path;
        g_free(path);
        g_object_unref(selected);
        return done;
    });
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    runUntil([&] { return accepted->has_value(); });
    EXPECT_EQ(**accepted, project.path());
    // Waits for the chooser to disappear, so no visible window is left to be found by a later
    // test.
    runUntil([] { return visibleWindowOfType(GTK_TYPE_FILE_CHOOSER_DIALOG) == nullptr; });
}

} // namespace
} // namespace plivar
