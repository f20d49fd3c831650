// The application entry on a display: the launch smoke test of the built
// executable, the window shortcuts that leave text fields their keys (real
// key presses through xdotool), and the named actions of a running
// application reaching the stores through the command router.
#include "PlivarAppProcess.hpp"
#include "Fakes/TestEnvironment.hpp"

// Before the X11 headers, whose macros clash with its names.
#include "Plivar/Stores/ProjectSessionStore.hpp"

#include "../Views/ViewTestSupport.hpp"
#include "../Views/WindowManagerSupport.hpp"
#include "../Views/XdotoolSupport.hpp"
#include "Plivar/App/AppState.hpp"
#include "Plivar/App/PlivarApp.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Views/Inspector/InspectorValueField.hpp"
#include "Support/TempDirectory.hpp"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

namespace plivar {
namespace {

using app_process::PlivarAppProcess;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Starts the built executable as a process of its own, so the display is looked up in the
// environment instead of by starting GTK in the test process. The private config folder keeps the
// run away from the user's settings.
TEST(PlivarAppLaunch, TheSmokeTestWritesItsMarkerAndQuits)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
    TempDirectory temp;
    const auto marker = temp.filePath("marker");
    PlivarAppProcess app({{"PLIVAR_LAUNCH_SMOKE_EXIT_ON_FINISH", "1"},
                          {"PLIVAR_LAUNCH_SMOKE_MARKER_PATH", marker},
                          {"PLIVAR_CONFIG_DIR", temp.filePath("config")}},
                         temp.filePath("output.txt"));
    ASSERT_TRUE(app.started());
    const auto status = app.waitForExit(std::chrono::seconds(60));
    // An empty result means that the 60 seconds ran out; it is kept apart from an exit with the
    // wrong status, which prints the process output.
    ASSERT_TRUE(status) << "the application did not quit by itself";
    EXPECT_EQ(*status, 0) << readTextFileIfPresent(temp.filePath("output.txt")).value_or("");
    EXPECT_EQ(readTextFileIfPresent(marker), std::optional<std::string>("launched\n"));
}

// The switch is compared exactly: "true" and " 1" with its leading space leave the application
// running, and only "1" makes it quit. The marker path plays no part in that decision.
TEST(PlivarAppLaunch, OnlyExactlyOneTurnsTheSmokeTestOn)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
    struct Case {
        std::string exitOnFinish;
        // The word "marker" is replaced by a path inside the case's own folder, since that folder
        // does not exist yet when the table is built. Other values are passed on as they stand,
        // and an empty optional leaves the variable unset.
        std::optional<std::string> marker;
        bool quitsByItself;
    };
    // A blank marker path writes nothing but the quit still comes.
    const std::vector<Case> cases {{"true", "marker", false}, {" 1", "marker", false}, {"1", "  ", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("exit on finish '" + c.exitOnFinish + "'");
        TempDirectory temp;
        // The application writes its events here, which lets the test know that launching is over
        // in the cases where the process does not end by itself.
        const auto log = temp.filePath("app.jsonl");
        std::map<std::string, std::string> variables {{"PLIVAR_LAUNCH_SMOKE_EXIT_ON_FINISH", c.exitOnFinish},
                                                      {"PLIVAR_CONFIG_DIR", temp.filePath("config")},
                                                      {"PLIVAR_UI_TEST_APP_LOG", log}};
        if (c.marker)
            variables["PLIVAR_LAUNCH_SMOKE_MARKER_PATH"] = *c.marker == "marker" ? temp.filePath("marker") : *c.marker;
        PlivarAppProcess app(variables, temp.filePath("output.txt"));
        ASSERT_TRUE(app.started());
        if (c.quitsByItself) {
            EXPECT_EQ(app.waitForExit(std::chrono::seconds(60)), std::optional<int>(0));
        } else {
            // The smoke test is decided right after this event; then quit by hand.
            const auto events = app_process::waitForLog(
                app, log, [](const auto& events) { return app_process::logHas(events, "app.lifecycle.did-finish-launching"); },
                std::chrono::seconds(60));
            EXPECT_TRUE(app_process::logHas(events, "app.lifecycle.did-finish-launching"));
            EXPECT_TRUE(app.running());
            // The termination signal has to lead to an orderly quit with status 0, not to a
            // process killed by the signal.
            app.signal(SIGTERM);
            EXPECT_EQ(app.waitForExit(std::chrono::seconds(60)), std::optional<int>(0));
        }
        // Holds in each case for one of two reasons: the smoke test is off although a path is
        // given, or it is on but the path is blank.
        EXPECT_FALSE(readTextFileIfPresent(temp.filePath("marker")));
    }
}

// A folder argument has to lead to exactly one open request, and a refused open must leave the
// window and the process alive.
TEST(PlivarAppLaunch, AFolderOnTheCommandLineIsOpenedInTheWindow)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
    // Neither folder is a Next.js project, so the open's own checks refuse
    // it: that shows the argument reached the open, and the window stays.
    TempDirectory temp;
    const auto empty = temp.filePath("empty");
    std::filesystem::create_directory(empty);
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        // The one path that should be requested. In the second case the missing folder comes first
        // and is still the one opened; the application does not move on to the argument that
        // exists.
        std::string opened;
    };
    const std::vector<Case> cases {{"an empty folder", {empty}, empty},
                                   {"a missing folder, then another", {temp.filePath("missing"), empty},
                                    temp.filePath("missing")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each round, so that neither the configuration nor the events of one
        // process reach the next.
        TempDirectory run;
        const auto log = run.filePath("app.jsonl");
        PlivarAppProcess app({{"PLIVAR_CONFIG_DIR", run.filePath("config")}, {"PLIVAR_UI_TEST_APP_LOG", log}},
                             run.filePath("output.txt"), c.arguments);
        ASSERT_TRUE(app.started());
        // The failure is logged after the request, so once it is there the request can be counted
        // from the same events.
        const auto events = app_process::waitForLog(
            app, log, [](const auto& events) { return app_process::logHas(events, "project.open.failed"); },
            std::chrono::seconds(60));
        std::vector<std::string> opened;
        // An event without a path is kept as an empty string, so it shows up as a mismatch instead
        // of being passed over.
        for (const auto& event : events)
            if (event.category == "project.open.requested")
                opened.push_back(event.metadata.contains("projectPath") ? event.metadata.at("projectPath") : "");
        // ElementsAre with one value also checks the number: a second request for the other
        // argument would fail here. The expected path is normalized the way the application does
        // it.
        EXPECT_THAT(opened, ElementsAre(AppState::normalizedProjectPath(c.opened)))
            << readTextFileIfPresent(run.filePath("output.txt")).value_or("");
        EXPECT_TRUE(app_process::logHas(events, "app.window.appeared"));
        EXPECT_TRUE(app.running());
        app.signal(SIGTERM);
        EXPECT_EQ(app.waitForExit(std::chrono::seconds(60)), std::optional<int>(0));
    }
}

// -- Text keys ----------------------------------------------------------------------

// Sends real key presses to `window` with xdotool.
void pressKeys(Gtk::Window& window, const std::vector<std::string>& keys)
{
    // Focus first, then real (XTEST) presses: GTK takes them as a user's.
    std::vector<std::string> commands {"windowfocus", "--sync", "XID", "key", "--clearmodifiers"};
    // The keys all follow a single key command, so they are pressed in the given order. xdotool
    // works through its chained commands one by one, and --sync makes it wait for the focus before
    // the first press.
    commands.insert(commands.end(), keys.begin(), keys.end());
    view_test::xdotool(window, std::move(commands));
}

// A window with an entry above a text view and the application's shortcut controller attached to
// the window, but without the application itself. The callback stands in the place of the command
// router: it records the action's name and answers whether the command is available, which decides
// if the key is used up or goes on to the focused control.
class TextKeyShortcutGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!view_test::initDarkGtk())
            GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
        // Not a managed object, so the test owns it and destroys it in TearDown. The entry, the
        // text view and the box are managed and go with their parents.
        window = new Gtk::Window();
        window->set_default_size(400, 300);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        entry = Gtk::make_managed<Gtk::Entry>();
        textView = Gtk::make_managed<Gtk::TextView>();
        textView->set_size_request(-1, 80);
        box->append(*entry);
        box->append(*textView);
        window->set_child(*box);
        // The widget takes over the controller, so it is not released here.
        gtk_widget_add_controller(GTK_WIDGET(window->gobj()),
                                  PlivarApp::makeTextKeyShortcutController([this](const std::string& action) {
                                      // Recorded before the answer is given, so activated lists
                                      // the commands that were asked for, including those that
                                      // turned out to be unavailable.
                                      activated.push_back(action);
                                      return !unavailable.contains(action);
                                  }));
        // Keys can reach a widget only once the window is on the screen, so the tests start from a
        // window that has settled.
        ASSERT_TRUE(view_test::presentAndSettle(*window));
        window->set_focus_visible(true);
    }

    void TearDown() override
    {
        // Still null when SetUp was skipped for want of a display, because TearDown runs even
        // then.
        if (window)
            gtk_window_destroy(window->gobj());
        // Works off the events left by the destroyed window, so that they are not handled in the
        // middle of the next test.
        view_test::iterateUntil([] { return !g_main_context_pending(nullptr); });
    }

    std::string entryText() const { return entry->get_text(); }
    std::string textViewText() const { return textView->get_buffer()->get_text(); }

    Gtk::Window* window = nullptr;
    Gtk::Entry* entry = nullptr;
    Gtk::TextView* textView = nullptr;
    std::vector<std::string> activated;
    // Commands that are disabled: their keys go on to the focused control.
    std::set<std::string> unavailable {"paste"};
};

// A focused text field must keep the keys that are commands elsewhere. The field starts empty, so
// the deleting, undo and copy keys change nothing, and the final letter is what the test can look
// for.
TEST_F(TextKeyShortcutGuiTest, ATextFieldKeepsItsKeys)
{
    const std::vector<std::string> textKeys {"BackSpace", "Delete", "ctrl+z", "ctrl+shift+z", "ctrl+c", "ctrl+v",
                                             "Escape", "Return"};
    struct Field {
        const char* name;
        Gtk::Widget* widget;
        std::function<std::string()> text;
    };
    for (const auto& field : std::vector<Field> {{"entry", entry, [this] { return entryText(); }},
                                                 {"text view", textView, [this] { return textViewText(); }}}) {
        SCOPED_TRACE(field.name);
        field.widget->grab_focus();
        // In GTK 4 the focus of an entry sits on the text widget inside it, so a focused
        // descendant counts as well as the field itself.
        ASSERT_TRUE(view_test::iterateUntil([&] {
            auto* focus = window->get_focus();
            return focus && (focus == field.widget || focus->is_ancestor(*field.widget));
        }));
        // The letter after the keys shows that every key before it arrived.
        std::vector<std::string> keys = textKeys;
        keys.push_back("x");
        pressKeys(*window, keys);
        ASSERT_TRUE(view_test::iterateUntil([&] { return field.text().find('x') != std::string::npos; }));
        // Not cleared between the two fields, since not one command may come from either of them.
        EXPECT_THAT(activated, IsEmpty());
    }
}

// Return normally flips a focused switch, but the shortcut comes first. Only when its command says
// that it is unavailable does the key reach the switch.
TEST_F(TextKeyShortcutGuiTest, AFocusedButtonGetsReturnOnlyWhenTheCommandIsUnavailable)
{
    // A switch like the sidebar's section control, holding the focus.
    auto* box = dynamic_cast<Gtk::Box*>(window->get_child());
    ASSERT_NE(box, nullptr);
    auto* toggle = Gtk::make_managed<Gtk::ToggleButton>("Layers");
    box->append(*toggle);
    toggle->grab_focus();
    ASSERT_TRUE(view_test::iterateUntil([&] { return window->get_focus() == toggle; }));

    pressKeys(*window, {"Return", "Delete"});
    // Waiting for both commands means that Return has been dealt with by the time the switch is
    // checked to be still off.
    ASSERT_TRUE(view_test::iterateUntil([&] { return activated.size() >= 2; }));
    EXPECT_THAT(activated, ElementsAre("edit-text", "delete"));
    EXPECT_FALSE(toggle->get_active()) << "Return reached the command, not the switch";

    // With Edit Text unavailable, Return goes on to the switch.
    unavailable.insert("edit-text");
    activated.clear();
    pressKeys(*window, {"Return"});
    // The command is still asked, so "edit-text" is recorded again, but its answer of false lets
    // the key through and the switch turns on.
    EXPECT_TRUE(view_test::iterateUntil([&] { return toggle->get_active(); }));
    EXPECT_THAT(activated, ElementsAre("edit-text"));
}

TEST_F(TextKeyShortcutGuiTest, WithoutATextFieldTheKeysAreCommands)
{
    // With no focused widget there is no text field to claim the keys. The focus is awaited
    // because the keys pressed next are judged by where it is at that time.
    window->unset_focus();
    ASSERT_TRUE(view_test::iterateUntil([&] { return !PlivarApp::focusKeepsTextKeys(window->gobj()); }));
    pressKeys(*window, {"ctrl+z", "ctrl+shift+z", "ctrl+c", "ctrl+v", "BackSpace", "Delete", "Return", "Escape"});
    ASSERT_TRUE(view_test::iterateUntil([&] { return activated.size() >= 8; }));
    // The eight keys give eight commands in the order they were pressed. BackSpace and Delete
    // share one command, and "paste" is listed although it is unavailable, because the callback
    // records a name before it answers.
    EXPECT_THAT(activated, ElementsAre("undo", "redo", "copy", "paste", "delete", "delete", "edit-text", "deselect"));
}

// The switch from the previous tests is not enough for Escape: it has to work as a command from a
// plain control too, while the entry and the text view keep it for themselves.
TEST_F(TextKeyShortcutGuiTest, EscapeDeselectsFromAnyControlButNotFromATextField)
{
    auto* box = dynamic_cast<Gtk::Box*>(window->get_child());
    ASSERT_NE(box, nullptr);
    auto* button = Gtk::make_managed<Gtk::Button>("Layers");
    box->append(*button);
    struct Case {
        const char* name;
        Gtk::Widget* focus;
        bool deselects;
    };
    for (const auto& c : std::vector<Case> {{"a button", button, true}, {"a text field", entry, false},
                                            {"a text view", textView, false}}) {
        SCOPED_TRACE(c.name);
        activated.clear();
        c.focus->grab_focus();
        ASSERT_TRUE(view_test::iterateUntil([&] {
            auto* focus = window->get_focus();
            return focus && (focus == c.focus || focus->is_ancestor(*c.focus));
        }));
        // The letter after it shows that the key was handled.
        pressKeys(*window, {"Escape", "x"});
        // For the text fields there is no command to wait for, so this is true at once; the frames
        // awaited next give an unwanted command the time to appear.
        ASSERT_TRUE(view_test::iterateUntil([&] {
            return !c.deselects || !activated.empty();
        }));
        ASSERT_TRUE(view_test::waitForFrames(*window));
        EXPECT_EQ(activated, c.deselects ? std::vector<std::string> {"deselect"} : std::vector<std::string> {});
    }
}

// Ctrl+Z belongs to the field only as long as it holds typing that is not committed. After Return
// the same key has to reach the application's undo, although the field still has the focus.
TEST_F(TextKeyShortcutGuiTest, CtrlZInACommittedInspectorFieldUndoesTheEdit)
{
    auto* box = dynamic_cast<Gtk::Box*>(window->get_child());
    ASSERT_NE(box, nullptr);
    auto* height = Gtk::make_managed<InspectorValueField>("h", "auto");
    box->append(*height);
    height->seed("p-1", std::nullopt, {"text-sm"});
    std::vector<std::vector<std::string>> submitted;
    // Collects each submission, so that one committed value sent twice would be noticed.
    height->signalTokensSubmitted().connect([&](const auto& tokens) { submitted.push_back(tokens); });
    height->grab_focus();
    ASSERT_TRUE(view_test::iterateUntil([&] {
        auto* focus = window->get_focus();
        return focus && focus->is_ancestor(*height);
    }));

    // Types 200px one character at a time and commits it with Return, which should submit exactly
    // once.
    pressKeys(*window, {"2", "0", "0", "p", "x", "Return"});
    ASSERT_TRUE(view_test::iterateUntil([&] { return !submitted.empty(); }));
    EXPECT_EQ(submitted.size(), 1u);

    // Committed: the field has nothing of its own to undo, the edit is the
    // application's.
    pressKeys(*window, {"ctrl+z"});
    ASSERT_TRUE(view_test::iterateUntil([&] { return !activated.empty(); }));
    EXPECT_THAT(activated, ElementsAre("undo"));
    // The text stays as committed: undo went to the application and did not also change the field.
    EXPECT_EQ(height->get_text(), "200px");

    // New typing is the field's own again, until it is committed.
    activated.clear();
    // Starting from 200px, the 0 makes 200px0, Ctrl+Z takes that back to 200px and the q makes
    // 200pxq. The q comes last, so finding it shows that the two keys before it have been handled.
    pressKeys(*window, {"0", "ctrl+z", "q"});
    ASSERT_TRUE(view_test::iterateUntil([&] { return height->get_text().find('q') != std::string::npos; }));
    EXPECT_EQ(height->get_text(), "200pxq");
    // The second Ctrl+Z was used by the field, so no undo command may be recorded.
    EXPECT_THAT(activated, IsEmpty());
}

// -- The running application ------------------------------------------------------------

bool menuHasTitle(GMenuModel* model, const std::string& title)
{
    // Looks for a title anywhere in a menu, depth first, and stops at the first match. An empty
    // model gives false.
    for (int index = 0; index < g_menu_model_get_n_items(model); ++index) {
        gchar* label = nullptr;
        // The label is a newly allocated copy, so the comparison is stored first and the string
        // freed before either way out.
        if (g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
            const bool same = title == label;
            g_free(label);
            if (same)
                return true;
        }
        // Sections and submenus are models of their own, reached through links of an item. Looking
        // at the items' labels alone would miss the titles inside them.
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
            if (auto* child = g_menu_model_get_item_link(model, index, link)) {
                const bool found = menuHasTitle(child, title);
                // The link returns a reference that belongs to the caller; it is dropped before
                // the result is used, so an early return does not leak it.
                g_object_unref(child);
                if (found)
                    return true;
            }
        }
    }
    return false;
}

// Runs the application with a private configuration and calls `body` once
// its main window is shown; the application then quits.
void runApplication(const std::function<void(PlivarApp&, const TempDirectory&)>& body)
{
    TempDirectory temp;
    // Set before the application object exists and removed at the end, as the variable belongs to
    // the whole test process and would otherwise reach later tests.
    g_setenv("PLIVAR_CONFIG_DIR", temp.filePath("config").c_str(), TRUE);
    PlivarApp app(Environment {});
    bool ran = false;
    // run() blocks until the application quits, so the body is queued as an idle callback and runs
    // inside the application's own main loop. It may use the locals by reference, because run()
    // returns before they go.
    Glib::signal_idle().connect_once([&] {
        ran = true;
        if (view_test::iterateUntil([&] { return app.window() && gtk_widget_get_mapped(GTK_WIDGET(app.window())); }))
            body(app, temp);
        else
            ADD_FAILURE() << "the main window never showed";
        // Reached after a failed assertion as well: ASSERT macros leave only the body, so the
        // application still quits and run() returns.
        app.requestQuit();
    });
    EXPECT_EQ(app.run(0, nullptr), 0);
    // Catches an application that ended before the callback had its turn, which would otherwise
    // look like a test without failures.
    EXPECT_TRUE(ran);
    // The alerts outlive the application object's windows; close them too.
    while (g_list_model_get_n_items(gtk_window_get_toplevels()) > 0) {
        // Takes the first window again each time, because destroying one removes it from the list.
        // The list hands out a reference, so the window stays valid through the destroy call and
        // is released after it.
        auto* window = GTK_WINDOW(g_list_model_get_item(gtk_window_get_toplevels(), 0));
        gtk_window_destroy(window);
        g_object_unref(window);
    }
    g_unsetenv("PLIVAR_CONFIG_DIR");
}

// Activates actions by name, as the menu does, and then looks at the stores, which shows that the
// way through the router is connected from end to end.
TEST(PlivarAppGui, MenuActionsReachTheStoresThroughTheRouter)
{
    if (!view_test::initDarkGtk())
        GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
    runApplication([](PlivarApp& app, const TempDirectory&) {
        auto& application = *app.application();
        auto& windowUI = app.appState()->windowUIStore();

        // Text keys are the window's, never application accelerators.
        EXPECT_THAT(application.get_accels_for_action("app.undo"), IsEmpty());
        EXPECT_THAT(application.get_accels_for_action("app.delete"), IsEmpty());
        // Quit is a true application accelerator, in contrast to the keys above, which a text
        // field may need.
        EXPECT_THAT(application.get_accels_for_action("app.quit"), ElementsAre("<Control>q"));

        // An empty history: undo and redo are disabled.
        EXPECT_FALSE(application.lookup_action("undo")->get_enabled());
        EXPECT_FALSE(application.lookup_action("redo")->get_enabled());

        // Three actions, each moving its store away from the starting state: the sidebar is
        // hidden, the status bar shown and edit mode left. The stores change at once, so no
        // waiting is needed here.
        application.activate_action("toggle-sidebar");
        EXPECT_FALSE(windowUI.isSidebarVisible());
        application.activate_action("status-bar");
        EXPECT_TRUE(windowUI.isStatusBarVisible());
        application.activate_action("toggle-mode");
        EXPECT_FALSE(windowUI.isEditMode());

        // The menus follow once the loop has turned.
        auto* menu = G_MENU_MODEL(app.menu()->gobj());
        // Unlike the stores, the state of the action and the titles of the menu are brought up to
        // date later by the loop. The status bar's action state is the sign that this has
        // happened.
        ASSERT_TRUE(view_test::iterateUntil([&] {
            auto state = application.lookup_action("status-bar")->get_state_variant();
            return Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(state).get();
        }));
        EXPECT_TRUE(menuHasTitle(menu, "Show Sidebar"));
        EXPECT_TRUE(menuHasTitle(menu, "Enter Edit Mode"));
        // The title is replaced, not joined by a second one: the hidden sidebar offers only "Show
        // Sidebar".
        EXPECT_FALSE(menuHasTitle(menu, "Hide Sidebar"));

        // The application's own windows open over the main window.
        const auto before = application.get_windows().size();
        application.activate_action("settings");
        EXPECT_EQ(application.get_windows().size(), before + 1) << "the settings window belongs to the application";
        const auto toplevels = [] { return g_list_model_get_n_items(gtk_window_get_toplevels()); };
        // About and the shortcuts window are counted among GTK's toplevels, not in the
        // application's window list. The count starts after the settings window has opened, so
        // each of the two must add exactly one.
        const auto shown = toplevels();
        application.activate_action("about");
        application.activate_action("keyboard-shortcuts");
        EXPECT_EQ(toplevels(), shown + 2);

        // Full screen swaps the backdrop and back, without disturbing the window.
        windowUI.setFullScreenWindow(true);
        windowUI.setFullScreenWindow(false);
    });
}

// In the settings window Ctrl+W and Escape must act on that window alone. The project stays open
// and the main window visible, although the same key closes the project elsewhere.
TEST(PlivarAppGui, CtrlWAndEscapeInTheSettingsWindowCloseOnlyThatWindow)
{
    if (!view_test::initDarkGtk())
        GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
    runApplication([](PlivarApp& app, const TempDirectory& temp) {
        auto& application = *app.application();
        // A project is open: Ctrl+W outside the settings window would close it.
        app.appState()->projectSessionStore().prepareForProjectOpen(temp.path());
        // Looked up among all toplevels: a hidden window may have left the
        // application's list.
        const auto settingsWindow = []() -> Gtk::Window* {
            auto* toplevels = gtk_window_get_toplevels();
            for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
                auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, index));
                // The list gives out a reference that is not needed beyond this check; GTK keeps
                // the window alive while it is a toplevel. The title is tested for null before it
                // is made into a string.
                g_object_unref(window);
                const char* title = gtk_window_get_title(window);
                if (title && std::string(title) == "Settings")
                    return Glib::wrap(window);
            }
            return nullptr;
        };
        for (const char* key : {"ctrl+w", "Escape"}) {
            SCOPED_TRACE(key);
            // Done again for each key, as the previous round closed the window; the second round
            // thus also shows that it can be opened a second time.
            application.activate_action("settings");
            auto* settings = settingsWindow();
            ASSERT_NE(settings, nullptr);
            ASSERT_TRUE(view_test::iterateUntil([&] { return settings->get_mapped(); }));
            view_test::xdotool(*settings, {"windowfocus", "--sync", "XID"});
            // A key press goes to whichever window has the keyboard, so the test waits for the
            // settings window to be active. Pressed too early, Ctrl+W would reach the main window
            // and close the project.
            ASSERT_TRUE(view_test::iterateUntil([&] { return settings->is_active(); }));
            view_test::xdotool(*settings, {"key", "--clearmodifiers", key});
            EXPECT_TRUE(view_test::iterateUntil([&] { return !settings->get_visible(); }));
            EXPECT_EQ(app.appState()->projectSessionStore().projectDir(), std::optional<std::string>(temp.path()));
            EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(app.window())));
        }
        app.appState()->projectSessionStore().resetProjectState();
    });
}

// Once the settings window has been used and closed, it must not go on catching Ctrl+W or the
// close action, which then belong to the project again.
TEST(PlivarAppGui, CtrlWAndFileCloseStillCloseTheProjectAfterTheSettingsWindowClosed)
{
    if (!view_test::initDarkGtk())
        GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
    runApplication([](PlivarApp& app, const TempDirectory& temp) {
        auto& application = *app.application();
        auto& session = app.appState()->projectSessionStore();
        auto* main = Glib::wrap(app.window());
        // The settings window, opened and closed with its own Ctrl+W.
        application.activate_action("settings");
        Gtk::Window* settings = nullptr;
        // The application's own list is enough here, since the window has just been opened.
        for (auto* window : application.get_windows())
            if (window->get_title() == "Settings")
                settings = window;
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(view_test::iterateUntil([&] { return settings->get_mapped(); }));
        view_test::xdotool(*settings, {"windowfocus", "--sync", "XID"});
        ASSERT_TRUE(view_test::iterateUntil([&] { return settings->is_active(); }));
        view_test::xdotool(*settings, {"key", "--clearmodifiers", "ctrl+w"});
        ASSERT_TRUE(view_test::iterateUntil([&] { return !settings->get_visible(); }));

        struct Case {
            const char* name;
            std::function<void()> close;
        };
        const std::vector<Case> cases {
            {"Ctrl+W", [&] {
                 // Gives the keyboard to the main window explicitly, so that this case depends on
                 // where the shortcut goes and not on how the focus came back.
                 view_test::xdotool(*main, {"windowfocus", "--sync", "XID"});
                 view_test::xdotool(*main, {"key", "--clearmodifiers", "ctrl+w"});
             }},
            {"File, Close", [&] { application.activate_action("close"); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case starts with an open project, since the one before it has closed its own.
            session.prepareForProjectOpen(temp.path());
            c.close();
            EXPECT_TRUE(view_test::iterateUntil([&] { return !session.projectDir(); })) << "the project stayed open";
            // The window stayed hidden, so the close was neither taken by it nor did it bring it
            // back.
            EXPECT_FALSE(settings->get_visible());
            // Puts the session back even when the close did not work, so a failure in the first
            // case does not carry over to the second.
            session.resetProjectState();
        }
    });
}

// The first of the application's toplevel windows other than its main window
// that passes `test`, if any.
GtkWindow* otherWindow(PlivarApp& app, const std::function<bool(GtkWindow*)>& test)
{
    auto* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, index));
        // The reference is dropped at once, so the pointer returned is borrowed: it may be used
        // only while the window is still a toplevel.
        g_object_unref(window);
        if (window != app.window() && test(window))
            return window;
    }
    return nullptr;
}

// A dialog, the settings window or the folder chooser that closes gives the
// keyboard back to the main window: the next shortcut works at once, with
// no click in between. Here without a window manager, where nothing else
// hands the keyboard back.
TEST(PlivarAppGui, ShortcutsWorkAtOnceAfterADialogOrTheSettingsWindowCloses)
{
    if (!view_test::initDarkGtk())
        GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
    {
        runApplication([](PlivarApp& app, const TempDirectory&) {
            auto& windowUI = app.appState()->windowUIStore();
            auto* main = Glib::wrap(app.window());
            view_test::xdotool(*main, {"windowfocus", "--sync", "XID"});
            ASSERT_TRUE(view_test::iterateUntil([&] { return main->is_active(); }));
            // Real presses, sent wherever the keyboard is.
            const auto press = [&](const char* key) { view_test::xdotool(*main, {"key", "--clearmodifiers", key}); };
            const auto shown = [](GtkWindow* window) { return gtk_widget_get_mapped(GTK_WIDGET(window)) != FALSE; };
            const auto active = [&](GtkWindow* window) { return shown(window) && gtk_window_is_active(window); };
            // Presses the shortcut and waits for the inspector to differ from what it was before
            // the press. Comparing with the earlier value instead of a fixed one lets the cases
            // follow each other, as each of them flips it once.
            const auto inspectorToggles = [&] {
                const bool before = windowUI.showInspector();
                press("ctrl+alt+i");
                return view_test::iterateUntil([&] { return windowUI.showInspector() != before; });
            };

            struct Case {
                const char* name;
                std::function<void()> open;
                // Recognises the window by its type or title, because these windows are opened by
                // an action or a key and no pointer to them is returned.
                std::function<bool(GtkWindow*)> isIt;
                const char* closeKey;
            };
            const std::vector<Case> cases {
                {"Help, Keyboard Shortcuts, OK",
                 [&] { app.application()->activate_action("keyboard-shortcuts"); },
                 [](GtkWindow* window) { return GTK_IS_MESSAGE_DIALOG(window); }, "Return"},
                {"Ctrl+, and Escape", [&] { press("ctrl+comma"); },
                 [](GtkWindow* window) { return gtk_window_get_title(window) == std::string("Settings"); }, "Escape"},
                {"Ctrl+O and Escape", [&] { press("ctrl+o"); },
                 [](GtkWindow* window) { return GTK_IS_FILE_CHOOSER(window); }, "Escape"},
            };
            for (const auto& c : cases) {
                SCOPED_TRACE(c.name);
                c.open();
                GtkWindow* dialog = nullptr;
                // Waits until the window is both shown and active. The closing key is sent to
                // wherever the keyboard is, and would otherwise still reach the main window.
                ASSERT_TRUE(view_test::iterateUntil([&] {
                    dialog = otherWindow(app, [&](GtkWindow* window) { return c.isIt(window) && active(window); });
                    return dialog != nullptr;
                })) << "it never opened with the keyboard";
                press(c.closeKey);
                // Asks whether the window is shown, not whether it is active: one that merely lost
                // the keyboard has not closed.
                ASSERT_TRUE(view_test::iterateUntil([&] {
                    return !otherWindow(app, [&](GtkWindow* window) { return c.isIt(window) && shown(window); });
                })) << "it never closed";
                // The focus is not set by the test at this point. It has to come back by itself,
                // and the shortcut that follows proves that it is of use.
                EXPECT_TRUE(view_test::iterateUntil([&] { return main->is_active(); }))
                    << "the main window did not get the keyboard back";
                EXPECT_TRUE(inspectorToggles()) << "Ctrl+Alt+I did nothing after it closed";
            }
        });
    }
}

// Runs the application under a window manager and calls `body` once its
// main window has the keyboard, with the main menu's button and popover.
void withMainMenu(const std::function<void(PlivarApp&, Gtk::Window* main, Gtk::Widget* menuButton, Gtk::Popover* popover)>& body)
{
    if (!view_test::initDarkGtk())
        GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
    // Lives until this function returns, so the window manager is there for the whole run of the
    // application, including its quit.
    view_test::WindowManager manager;
    if (!manager.available())
        GTEST_SKIP() << testing_support::missingEnvironment(manager.why());
    runApplication([&](PlivarApp& app, const TempDirectory&) {
        auto* main = Glib::wrap(app.window());
        ASSERT_TRUE(view_test::presentAndSettle(*main));
        // The bodies press shortcuts and compare the focus, which makes sense only once the main
        // window has the keyboard.
        ASSERT_TRUE(view_test::iterateUntil([&] { return main->is_active(); }));
        auto* menuButton = view_test::named(*main, "plivar.toolbar.main-menu");
        ASSERT_NE(menuButton, nullptr);
        // The popover is found as a descendant of the menu button, so the button must already have
        // one when the body is called.
        body(app, main, menuButton, view_test::descendants<Gtk::Popover>(*menuButton).front());
    });
}

// The same through the main menu, chosen with real clicks as a user does,
// under a window manager: whether the chosen item opens a window or not,
// the menu closes and the next shortcut works at once, with no click in
// between, and the keyboard is back where it was before the menu opened.
TEST(PlivarAppGui, ShortcutsWorkAtOnceAfterAMainMenuItemWasChosen)
{
    withMainMenu([](PlivarApp& app, Gtk::Window* main, Gtk::Widget* menuButton, Gtk::Popover* popover) {
        auto& windowUI = app.appState()->windowUIStore();
        const auto shown = [](GtkWindow* window) { return gtk_widget_get_mapped(GTK_WIDGET(window)) != FALSE; };

        // A click on the menu row labelled `text` once it has slid into place.
        const auto clickRow = [&](const std::string& text) {
            Gtk::Label* row = nullptr;
            ASSERT_TRUE(view_test::iterateUntil([&] {
                // Cleared on each attempt, so that a row found in an earlier pass is never used
                // after the menu has changed its page.
                row = nullptr;
                for (auto* label : view_test::descendants<Gtk::Label>(*popover)) {
                    // Only labels that are on the screen count; the popover can also hold rows of
                    // menu pages that are not showing.
                    if (label->get_mapped() && label->get_text().raw() == text)
                        row = label;
                }
                if (!row)
                    return false;
                // Compares the row's place in the window before and after two frames. A row still
                // sliding in gives two different places and is looked for again, since a click
                // sent to the first place would miss it.
                const auto before = view_test::boundsInWindow(*row, *main);
                view_test::waitForFrames(*row, 2);
                const auto after = view_test::boundsInWindow(*row, *main);
                return before && after && before->get_x() == after->get_x() && before->get_y() == after->get_y();
            })) << "no menu row " << text;
            // The pointer comes in first, as a hand brings it, then clicks.
            view_test::pointerTo(*row, 0.5, row->get_height() / 2.0);
            view_test::waitForFrames(*row, 2);
            // The click has no coordinates, so it lands where the pointer was just put.
            view_test::xdotool(*row->get_native(), {"click", "1"});
        };

        struct Case {
            const char* menu;
            const char* row;
            // The window the row opens and the key that closes it; none for
            // a row that opens no window.
            std::function<bool(GtkWindow*)> opens;
            const char* closeKey;
        };
        const std::vector<Case> cases {
            {"View", "Status Bar", nullptr, nullptr},
            {"Help", "Keyboard Shortcuts", [](GtkWindow* window) { return GTK_IS_MESSAGE_DIALOG(window); }, "Return"},
            {"Plivar", "Settings…",
             [](GtkWindow* window) { return gtk_window_get_title(window) == std::string("Settings"); }, "Escape"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.menu) + ", " + c.row);
            // Remembered before the menu opens, so that the end of the round can ask for this very
            // widget and not just for an active window.
            GtkWidget* focusBefore = gtk_root_get_focus(GTK_ROOT(main->gobj()));
            view_test::clickOn(*menuButton);
            clickRow(c.menu);
            clickRow(c.row);
            // Made from nullptr for the status bar, so it is empty and tests false: that row opens
            // no window, and its null key is never used.
            if (c.opens) {
                ASSERT_TRUE(view_test::iterateUntil([&] {
                    return otherWindow(app, [&](GtkWindow* window) { return c.opens(window) && gtk_window_is_active(window); });
                })) << "it never opened with the keyboard";
                view_test::xdotool(*main, {"key", "--clearmodifiers", c.closeKey});
                ASSERT_TRUE(view_test::iterateUntil(
                    [&] { return !otherWindow(app, [&](GtkWindow* window) { return c.opens(window) && shown(window); }); }))
                    << "it never closed";
            }
            // Both conditions have to hold at the same moment: an active main window with its menu
            // still open would keep the next shortcut from being a fair test.
            ASSERT_TRUE(view_test::iterateUntil([&] { return main->is_active() && !popover->get_mapped(); }))
                << "the main window did not get the keyboard back";

            const bool before = windowUI.showInspector();
            view_test::xdotool(*main, {"key", "--clearmodifiers", "ctrl+alt+i"});
            EXPECT_TRUE(view_test::iterateUntil([&] { return windowUI.showInspector() != before; }))
                << "Ctrl+Alt+I did nothing";
            // Not even a click on the menu button may move the focus for good; it is back on the
            // widget that had it, or on none if there was none.
            EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(main->gobj())), focusBefore);
        }
    });
}

// A menu that is open holds the keyboard; the application's shortcuts still
// work there, and close it as a chosen item does, giving the keyboard back.
TEST(PlivarAppGui, AnApplicationShortcutWorksWhileTheMainMenuIsOpenAndClosesIt)
{
    withMainMenu([](PlivarApp& app, Gtk::Window* main, Gtk::Widget* menuButton, Gtk::Popover* popover) {
        auto& windowUI = app.appState()->windowUIStore();
        GtkWidget* focusBefore = gtk_root_get_focus(GTK_ROOT(main->gobj()));

        view_test::clickOn(*menuButton);
        // Being shown is not enough: the focus must lie inside the popover. Otherwise the shortcut
        // could be pressed before the menu has the keyboard, and the test would prove nothing
        // about an open menu.
        ASSERT_TRUE(view_test::iterateUntil([&] {
            auto* focus = gtk_root_get_focus(GTK_ROOT(main->gobj()));
            return popover->get_mapped() && focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(popover->gobj()));
        })) << "the menu did not open with the keyboard";
        const bool before = windowUI.showInspector();
        view_test::xdotool(*main, {"key", "--clearmodifiers", "ctrl+alt+i"});
        // The shortcut has to do its own work first of all; closing the menu without changing the
        // inspector would mean that the key was only used up.
        EXPECT_TRUE(view_test::iterateUntil([&] { return windowUI.showInspector() != before; }))
            << "Ctrl+Alt+I did nothing while the menu was open";
        EXPECT_TRUE(view_test::iterateUntil([&] { return !popover->get_mapped(); })) << "the menu stayed open";
        // Closed by a shortcut, the menu hands the focus back to the same widget as it does after
        // a chosen item.
        EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(main->gobj())), focusBefore);
    });
}

} // namespace
} // namespace plivar
