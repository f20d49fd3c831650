// The settings window drawn for real: every control reads the window UI
// store, the update store or the preferences file, and writes back the
// moment it changes; the editor and colour choices land in the preferences
// file. Screenshots go to the build directory's
// test-screenshots/plivar-settings-*.png.
#include "Plivar/Views/SettingsWindow.hpp"

#include "Fakes/FakeHttpTransport.hpp"
#include "Fakes/FakeWebSocket.hpp"
#include "Fakes/ScopedEnvironmentVariable.hpp"
#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Services/EditorLauncher.hpp"
#include "Plivar/Stores/AppUpdateStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Views/StatusBar.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"
#include "ViewTestSupport.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace plivar {
namespace {

using namespace view_test;
using Option = FullScreenChromeColorOption;

using testing_support::ScopedEnvironmentVariable;

// State shared between a test and the FakeUpdater it hands over. The update store owns the
// updater, so the test keeps this record to read what the controls changed and to alter what the
// updater reports. Automatic checks start on and downloads off, so the two switches can be told
// apart.
struct UpdaterRecord {
    bool canCheck = true;
    bool automaticallyChecks = true;
    bool automaticallyDownloads = false;
    int checks = 0;
    // Changing canCheck notifies nobody by itself; a test has to emit this signal afterwards.
    sigc::signal<void()> canCheckChanged;
};

// Keeps no state of its own: reads and writes go straight to the shared record, so a change made
// through a switch is visible to the test at once.
class FakeUpdater final : public Updating {
public:
    explicit FakeUpdater(std::shared_ptr<UpdaterRecord> record) : record_(std::move(record)) {}

    bool canCheckForUpdates() const override { return record_->canCheck; }
    sigc::signal<void()>& canCheckForUpdatesChanged() override { return record_->canCheckChanged; }
    bool automaticallyChecksForUpdates() const override { return record_->automaticallyChecks; }
    void setAutomaticallyChecksForUpdates(bool value) override { record_->automaticallyChecks = value; }
    bool automaticallyDownloadsUpdates() const override { return record_->automaticallyDownloads; }
    void setAutomaticallyDownloadsUpdates(bool value) override { record_->automaticallyDownloads = value; }
    // Counts the request and does nothing else, so a click can be checked without any network
    // traffic.
    void checkForUpdates() override { ++record_->checks; }

private:
    std::shared_ptr<UpdaterRecord> record_;
};

class SettingsWindowGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb";
        // The bin folder is the whole PATH and starts empty, so no editor is found until a test
        // puts one there. The config folder will hold the preferences file.
        std::filesystem::create_directories(tree.filePath("bin"));
        std::filesystem::create_directories(tree.filePath("config"));
        // Every folder an editor is looked for in is the test's own, so an
        // editor installed on this machine is neither found nor named by the
        // status lines. GLib keeps the system's data folders it read first,
        // so GTK still finds its icons and schemas there.
        g_get_system_data_dirs();
        // Set here rather than in a member initializer, because GLib must have read and kept the
        // real folders first. In the opposite order GTK would look for its data in the test's
        // folder.
        dataDirs.emplace("XDG_DATA_DIRS", tree.filePath("data"));
        systemTools.emplace("PLIVAR_SYSTEM_TOOL_FOLDERS", "");
    }

    void TearDown() override
    {
        // The pointer is still null if a test stopped before opening a window.
        if (window) {
            window->destroy();
            delete window;
        }
        // Events still queued after the window is gone are handled here, while the fixture's
        // stores exist.
        iterateUntil([] { return !g_main_context_pending(nullptr); });
    }

    // Replaces a window opened earlier, so a test can call this twice to see what a fresh window
    // reads back. The fixture keeps ownership of the returned window. Settling is checked with
    // EXPECT, since ASSERT cannot be used in a function that returns a reference.
    SettingsWindow& open(AppUpdateStore& updates)
    {
        if (window) {
            window->destroy();
            delete window;
        }
        window = new SettingsWindow(windowUI, updates);
        EXPECT_TRUE(presentAndSettle(*window));
        return *window;
    }

    // Valid only after open(), as there is no window before that.
    SettingsView& view() { return window->view(); }

    // Builds a new object on each call, so a check does not depend on what an earlier one had
    // read.
    JsonPreferencesFile storedFile() const { return JsonPreferencesFile(tree.filePath("config/preferences.json")); }

    // Reads the selection in two ways, from the CSS class and from a mapped image inside the
    // button, and fails the test if they disagree. Mapped is stricter than visible: an image
    // inside a hidden parent does not count.
    bool marked(Option option)
    {
        auto& button = view().chromeColorButton(option);
        const bool selected = button.has_css_class("selected");
        bool checkmarkShown = false;
        for (auto* image : descendants<Gtk::Image>(button))
            checkmarkShown = checkmarkShown || image->get_mapped();
        EXPECT_EQ(selected, checkmarkShown) << "the checkmark goes with the selection";
        return selected;
    }

    // Collects the marked colours in the order of allOptions. Comparing the result with a single
    // element therefore proves both that this colour is marked and that the others are not.
    std::vector<Option> markedOptions()
    {
        std::vector<Option> options;
        for (auto option : FullScreenChromeColor::allOptions) {
            if (marked(option))
                options.push_back(option);
        }
        return options;
    }

    void screenshot(const std::string& name)
    {
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(waitForFrames(*window));
        const auto path = view_test::screenshotPath("plivar-settings-" + name);
        EXPECT_TRUE(savePng(*window, path)) << path;
    }

    // The order of these members matters. The paths below are taken from tree, and windowUI is
    // given no path, so the environment has to point into the tree before it is built.
    TempDirectory tree;
    ScopedEnvironmentVariable configDir { "PLIVAR_CONFIG_DIR", tree.filePath("config") };
    ScopedEnvironmentVariable path { "PATH", tree.filePath("bin") };
    ScopedEnvironmentVariable home { "HOME", tree.filePath("home") };
    ScopedEnvironmentVariable dataHome { "XDG_DATA_HOME", tree.filePath("data-home") };
    // Optional, so that these two variables can be set in SetUp, after GLib has read the system's
    // data folders.
    std::optional<ScopedEnvironmentVariable> dataDirs;
    std::optional<ScopedEnvironmentVariable> systemTools;
    WindowUIStore windowUI;
    // Has a version but neither of the two update settings, which is what leaves the update
    // controls disabled.
    AppUpdateStore unconfigured { { "0.1.0", std::nullopt, std::nullopt }, true };
    SettingsWindow* window = nullptr;
};

TEST_F(SettingsWindowGuiTest, WithNothingStoredItShowsAutoBalancedAndUnavailableUpdates)
{
    open(unconfigured);
    EXPECT_EQ(window->get_width(), SettingsWindow::contentWidth);
    EXPECT_EQ(window->get_height(), SettingsWindow::contentHeight);
    EXPECT_FALSE(window->get_resizable());

    EXPECT_EQ(std::string(view().versionLabel().get_text()), "0.1.0");
    EXPECT_FALSE(view().checkForUpdatesButton().get_sensitive());
    EXPECT_FALSE(view().automaticChecksSwitch().get_sensitive());
    EXPECT_FALSE(view().automaticDownloadsSwitch().get_sensitive());
    // With no updater behind it the switch shows off, whereas the configured updater further down
    // starts with it on.
    EXPECT_FALSE(view().automaticChecksSwitch().get_active());
    EXPECT_EQ(std::string(view().updateStatusLabel().get_text()), "Automatic updates are unavailable in this build.");

    // Index 0 is the automatic choice, 2 is VS Code and 3 is the file manager.
    EXPECT_EQ(view().editorPicker().get_selected(), 0u);
    EXPECT_EQ(std::string(view().editorStatusLabel().get_text()),
              "No supported editor CLI was found. Plivar will reveal files in the file manager.");
    EXPECT_THAT(markedOptions(), testing::ElementsAre(Option::balanced));
    EXPECT_FALSE(view().statusBarSwitch().get_active());

    // Other labels may be present and the order is not checked.
    EXPECT_THAT(shownLabelTexts(view()),
                testing::IsSupersetOf({ "Updates", "Workspace", "Current Version", "External Editor",
                                        "Full Screen UI Color", "Automatically check for updates",
                                        "Automatically download updates", "Show Status Bar",
                                        "Only applies while Plivar is fullscreen. Windowed mode keeps the translucent "
                                        "system background." }));
    EXPECT_EQ(std::string(view().checkForUpdatesButton().get_label()), "Check for Updates\u2026");

    // Showing the window wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(storedFile().path()));
    screenshot("defaults");
}

TEST_F(SettingsWindowGuiTest, EditorAndColourChoicesPersistInThePreferencesFile)
{
    open(unconfigured);
    // Selecting through the widget runs the same change handling as a user's choice. There is no
    // save step; the file is read right after the click below.
    view().editorPicker().set_selected(2); // VS Code
    click(view().chromeColorButton(Option::deep));

    EXPECT_EQ(storedFile().stringValue("editorPreference"), "vscode");
    EXPECT_EQ(storedFile().stringValue("fullScreenChromeColor"), "#111418");
    // The empty bin folder means VS Code is missing, yet the choice is stored all the same and the
    // line explains what will happen instead.
    EXPECT_EQ(std::string(view().editorStatusLabel().get_text()),
              "VS Code wasn\u2019t found on this computer. Plivar will reveal files in the file manager instead.");
    EXPECT_THAT(markedOptions(), testing::ElementsAre(Option::deep));
    // The launcher reads the same file.
    EXPECT_EQ(EditorLauncher::storedPreferenceValue(), "vscode");

    // A new window (as after a restart) reads the choices back.
    open(unconfigured);
    // The second window was built from scratch, so its selection comes from what was stored and
    // not from the first window's widgets.
    EXPECT_EQ(view().editorPicker().get_selected(), 2u);
    EXPECT_THAT(markedOptions(), testing::ElementsAre(Option::deep));

    view().editorPicker().set_selected(3); // the file manager
    // The stored word differs from what the user sees: the file manager entry is kept as "finder".
    EXPECT_EQ(storedFile().stringValue("editorPreference"), "finder");
    EXPECT_EQ(std::string(view().editorStatusLabel().get_text()), "\"Open in Editor\" will reveal files in the file manager.");
    click(view().chromeColorButton(Option::lifted));
    EXPECT_EQ(storedFile().stringValue("fullScreenChromeColor"), "#1D2023");
    EXPECT_EQ(storedFile().stringValue("editorPreference"), "finder") << "one setting's write keeps the other";
}

TEST_F(SettingsWindowGuiTest, UnknownStoredValuesShowAsAutoAndBalancedWithoutBeingRewritten)
{
    // The picker has no entry for "emacs", so the window has to fall back for display.
    writeFileAtomically(storedFile().path(), R"({"editorPreference": "emacs", "fullScreenChromeColor": "#171a1e"})");
    open(unconfigured);

    EXPECT_EQ(view().editorPicker().get_selected(), 0u);
    // The expected text comes from the launcher itself, so this checks that the window treats
    // "emacs" like "auto" without repeating the wording.
    EXPECT_EQ(std::string(view().editorStatusLabel().get_text()), EditorLauncher::preferenceStatusMessage(std::string("auto")));
    EXPECT_THAT(markedOptions(), testing::ElementsAre(Option::balanced));
    // The fallback affects the display only. Writing it back on opening would lose a value the
    // user had stored.
    EXPECT_EQ(storedFile().stringValue("editorPreference"), "emacs");
    EXPECT_EQ(storedFile().stringValue("fullScreenChromeColor"), "#171a1e");

    // An actual choice does replace the unknown colour.
    click(view().chromeColorButton(Option::deep));
    EXPECT_EQ(storedFile().stringValue("fullScreenChromeColor"), "#111418");
}

TEST_F(SettingsWindowGuiTest, TheEditorLineIsLookedUpAgainWhenTheWindowRefreshes)
{
    // The fixture's stores already exist when this is written, so the editor choice must be read
    // no earlier than the opening of the window.
    writeFileAtomically(storedFile().path(), R"({"editorPreference": "vscode"})");
    open(unconfigured);
    EXPECT_EQ(std::string(view().editorStatusLabel().get_text()),
              "VS Code wasn\u2019t found on this computer. Plivar will reveal files in the file manager instead.");

    const auto tool = tree.filePath("bin/code");
    // The temporary stream is closed at the end of the statement, so the script is complete before
    // the lookup. A new file has no execute permission, so the mode is set afterwards to make it
    // count as a program.
    std::ofstream(tool) << "#!/bin/sh\n";
    ::chmod(tool.c_str(), 0755);
    // The window and the stored choice stay the same; the tool's presence is the one thing that
    // changed, so the new text proves a second lookup.
    view().refresh();
    EXPECT_EQ(std::string(view().editorStatusLabel().get_text()), "VS Code is available and will be used for \"Open in Editor\".");
    screenshot("vscode-found");
}

TEST_F(SettingsWindowGuiTest, StatusBarSwitchAndStoreMoveTogetherAndTheBarFollows)
{
    EngineProcessManager engineProcess;
    // The fakes stand in for HTTP and WebSocket, so the status bar gets its client without a real
    // engine connection.
    EngineClient client { std::make_shared<FakeHttpTransport>(), std::make_shared<FakeWebSocketFactory>() };
    auto* mainWindow = new Gtk::Window();
    auto* bar = Gtk::make_managed<StatusBar>(engineProcess, client, windowUI);
    mainWindow->set_child(*bar);
    mainWindow->set_default_size(400, 40);
    ASSERT_TRUE(presentAndSettle(*mainWindow));
    EXPECT_FALSE(bar->get_visible());

    open(unconfigured);
    // No events are run between the switch and the checks, so the store and the bar have to follow
    // synchronously.
    view().statusBarSwitch().set_active(true);
    EXPECT_TRUE(windowUI.isStatusBarVisible()) << "set at once";
    EXPECT_TRUE(bar->get_visible());

    // Now the change starts at the store. The switch has to follow without writing its old value
    // back, or the bar would reappear.
    windowUI.setStatusBarVisible(false); // the menu's toggle
    EXPECT_FALSE(view().statusBarSwitch().get_active());
    EXPECT_FALSE(bar->get_visible());

    // TearDown knows only the settings window, so this one is closed here, while the engine
    // objects its bar was built on are still alive.
    mainWindow->destroy();
    delete mainWindow;
}

TEST_F(SettingsWindowGuiTest, AConfiguredUpdaterEnablesTheControlsAndTakesTheirChanges)
{
    auto record = std::make_shared<UpdaterRecord>();
    // The last argument creates the updater, and the fake takes the place of a real update
    // framework. The lambda holds its own reference to the record, so the store's updater and the
    // test share one state.
    AppUpdateStore updates({ "1.4.2", "https://updates.example.com/feed.xml", "key" }, true,
                           [record](const Updating::FeedSettings&, bool) { return std::make_unique<FakeUpdater>(record); });
    // Handles whatever was queued while the store was built, so the window opens on a settled
    // state.
    runPendingEvents();
    open(updates);

    EXPECT_EQ(std::string(view().versionLabel().get_text()), "1.4.2");
    EXPECT_EQ(std::string(view().updateStatusLabel().get_text()), "Updates come from https://updates.example.com/feed.xml.");
    EXPECT_TRUE(view().checkForUpdatesButton().get_sensitive());
    EXPECT_TRUE(view().automaticChecksSwitch().get_sensitive());
    // The switches mirror the record's starting values, checks on and downloads off.
    EXPECT_TRUE(view().automaticChecksSwitch().get_active());
    EXPECT_FALSE(view().automaticDownloadsSwitch().get_active());

    view().automaticDownloadsSwitch().set_active(true);
    EXPECT_TRUE(record->automaticallyDownloads);
    EXPECT_TRUE(record->automaticallyChecks) << "the switches are independent";
    click(view().checkForUpdatesButton());
    EXPECT_EQ(record->checks, 1);

    // While the framework cannot check, the button is disabled.
    record->canCheck = false;
    record->canCheckChanged.emit();
    // The change may reach the button through the event loop, so pending events run before the
    // check.
    runPendingEvents();
    EXPECT_FALSE(view().checkForUpdatesButton().get_sensitive());

    // These two choices just give the screenshot something other than the defaults; nothing is
    // asserted about them.
    view().editorPicker().set_selected(1);
    click(view().chromeColorButton(Option::lifted));
    screenshot("configured");
}

TEST_F(SettingsWindowGuiTest, ColourButtonsCarryTheirAccessibilityLabels)
{
    open(unconfigured);
    for (auto option : FullScreenChromeColor::allOptions) {
        const auto expected = "Use " + std::string(FullScreenChromeColor::rawValue(option)) + " in full screen";
        // GTK returns null when the label matches and otherwise a newly allocated string with the
        // actual value, which the caller must free. Freeing null is allowed, so both cases share
        // the g_free below.
        char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(view().chromeColorButton(option).gobj()),
                                                            GTK_ACCESSIBLE_PROPERTY_LABEL, expected.c_str());
        // The conditional keeps a null pointer from being streamed into the message.
        EXPECT_EQ(mismatch, nullptr) << (mismatch ? mismatch : "");
        g_free(mismatch);
    }
}

} // namespace
} // namespace plivar
