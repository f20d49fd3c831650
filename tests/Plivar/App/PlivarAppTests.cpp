// The application entry without a display: the menus it builds from the
// router's states, the keys it leaves to text fields, the keyboard shortcuts
// alert, the quit decision, and what the root object does when the engine
// dies under it.
#include "AppStateTestHarness.hpp"

#include "Plivar/App/PlivarApp.hpp"
#include "Plivar/Stores/SelectionStore.hpp"

#include <giomm/init.h>
#include <gmock/gmock.h>

#include <set>

namespace plivar {
namespace {

using namespace app_state_test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Reads a menu item's attribute as a string. The "s" format makes GLib hand back a newly allocated
// copy, which has to be released with g_free once its text is in the std::string. An attribute
// that is absent or of another type gives no value rather than an empty string.
std::optional<std::string> stringAttribute(GMenuModel* model, int index, const char* name)
{
    gchar* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value))
        return std::nullopt;
    std::string text(value);
    g_free(value);
    return text;
}

// Every item as "Menu/Submenu/Title -> action(target) [accel]"; "--" marks
// where a section begins after another.
void flatten(GMenuModel* model, const std::string& prefix, std::vector<std::string>& lines)
{
    // Recurses through sections and submenus. A section is not a level of its own, so it passes
    // `prefix` on unchanged, while a submenu adds its label and a slash.
    const int count = g_menu_model_get_n_items(model);
    bool hadSection = false;
    for (int index = 0; index < count; ++index) {
        // Each link comes back with a reference of its own, so both link branches unref the model
        // after the recursion.
        if (auto* section = g_menu_model_get_item_link(model, index, G_MENU_LINK_SECTION)) {
            // The mark is written before the second and later sections, never before the first:
            // three sections give two "--" lines at this level.
            if (hadSection)
                lines.push_back(prefix + "--");
            hadSection = true;
            flatten(section, prefix, lines);
            g_object_unref(section);
            continue;
        }
        // A missing label shows as "?", so such an item still takes up a line and fails an exact
        // comparison.
        const auto label = stringAttribute(model, index, G_MENU_ATTRIBUTE_LABEL).value_or("?");
        if (auto* submenu = g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU)) {
            flatten(submenu, prefix + label + "/", lines);
            g_object_unref(submenu);
            continue;
        }
        std::string line = prefix + label;
        if (auto action = stringAttribute(model, index, G_MENU_ATTRIBUTE_ACTION)) {
            line += " -> " + *action;
            // The returned variant is a new reference, released below. It is read as a string, so
            // a target must be one: the path /work/one/site becomes
            // "app.open-recent(/work/one/site)".
            if (auto* target = g_menu_model_get_item_attribute_value(model, index, G_MENU_ATTRIBUTE_TARGET, nullptr)) {
                line += "(" + std::string(g_variant_get_string(target, nullptr)) + ")";
                g_variant_unref(target);
            }
        }
        if (auto accel = stringAttribute(model, index, "accel"))
            line += " [" + *accel + "]";
        lines.push_back(line);
    }
}

std::vector<std::string> flattened(const AppCommandRouter::CommandStates& states)
{
    // giomm has to be initialised before its wrapper objects are made; calling this again for the
    // next test has no effect.
    Gio::init();
    const auto menu = PlivarApp::buildMenu(states);
    std::vector<std::string> lines;
    // `menu` owns the model and outlives the walk; gobj() only lends the pointer.
    flatten(G_MENU_MODEL(menu->gobj()), "", lines);
    return lines;
}

TEST(PlivarAppMenus, EveryItemInMenuOrderWithItsActionAndKey)
{
    // The redo and inspector titles are left unset, so the "Redo" and "Hide Inspector" lines below
    // also pin what the menu shows by default.
    AppCommandRouter::CommandStates states;
    // The second path ends in a slash: its label must still be "site", while the action's target
    // keeps the path exactly as stored.
    states.recentProjects = {"/work/one/site", "/work/two/site/"};
    states.undoTitle = "Undo Change Padding";
    states.sidebarTitle = "Show Sidebar";
    states.modeTitle = "Enter Edit Mode";

    // The match is exact and ordered, so an added, missing or moved item or section mark fails it.
    EXPECT_THAT(flattened(states),
                ElementsAreArray({
                    "Plivar/About Plivar -> app.about",
                    "Plivar/Check for Updates… -> app.check-for-updates",
                    "Plivar/--",
                    "Plivar/Provide Plivar Feedback… -> app.feedback",
                    "Plivar/--",
                    "Plivar/Settings… -> app.settings [<Control>comma]",
                    "Plivar/--",
                    "Plivar/Quit Plivar -> app.quit [<Control>q]",
                    "File/Open… -> app.open [<Control>o]",
                    // Two folders of the same name stay two items, in stored order.
                    "File/Open Recent/site -> app.open-recent(/work/one/site)",
                    "File/Open Recent/site -> app.open-recent(/work/two/site/)",
                    "File/Open Recent/--",
                    "File/Open Recent/Clear Recent -> app.clear-recent",
                    "File/--",
                    "File/Save -> app.save [<Control>s]",
                    "File/--",
                    "File/Close -> app.close [<Control>w]",
                    "Edit/Undo Change Padding -> app.undo [<Control>z]",
                    "Edit/Redo -> app.redo [<Shift><Control>z]",
                    "Edit/--",
                    "Edit/Edit Text -> app.edit-text [Return]",
                    "Edit/--",
                    "Edit/Copy -> app.copy [<Control>c]",
                    "Edit/Paste -> app.paste [<Control>v]",
                    "Edit/--",
                    "Edit/Delete -> app.delete [Delete]",
                    "View/Show Sidebar -> app.toggle-sidebar [<Control><Alt>s]",
                    "View/Hide Inspector -> app.toggle-inspector [<Control><Alt>i]",
                    "View/--",
                    "View/Enter Edit Mode -> app.toggle-mode [<Control><Alt>m]",
                    "View/--",
                    "View/Status Bar -> app.status-bar [<Shift><Control>slash]",
                    "View/--",
                    "View/Full Screen -> app.full-screen [F11]",
                    "Help/Plivar Help -> app.help [F1]",
                    "Help/Keyboard Shortcuts -> app.keyboard-shortcuts",
                    "Help/--",
                    "Help/What's New in Plivar -> app.whats-new",
                    "Help/Visit Plivar Support -> app.support",
                }));
}

TEST(PlivarAppMenus, WithoutRecentProjectsTheSubmenuSaysSoAndOffersNothing)
{
    const auto lines = flattened(AppCommandRouter::CommandStates {});
    std::vector<std::string> recent;
    for (const auto& line : lines)
        if (line.starts_with("File/Open Recent/"))
            recent.push_back(line);
    // The single line has no "->", which proves the placeholder carries no action, and neither a
    // section mark nor Clear Recent appears beside it.
    EXPECT_THAT(recent, ElementsAre("File/Open Recent/No Recent Projects"));
}

TEST(PlivarAppShortcuts, KeysTextFieldsUseAreNeverApplicationAccelerators)
{
    // A set, so an action with more than one key counts once.
    std::set<std::string> textActions;
    for (const auto& shortcut : PlivarApp::textKeyShortcuts())
        textActions.insert(shortcut.action);
    // The menu still lists keys for most of these, such as <Control>z for undo, though the
    // accelerator table must leave them out.
    EXPECT_EQ(textActions, (std::set<std::string> {"undo", "redo", "copy", "paste", "delete", "edit-text", "deselect"}));

    // An accelerator runs before the focused widget sees the key, so none of
    // these keys may be one.
    for (const auto& [action, trigger] : PlivarApp::applicationAccelerators()) {
        SCOPED_TRACE(action);
        // Checked both ways: the action must not be in the accelerator table, and no other action
        // may take one of its keys.
        EXPECT_FALSE(textActions.contains(action));
        // Compares the characters of the triggers; a plain inequality on C strings would compare
        // only their addresses.
        for (const auto& shortcut : PlivarApp::textKeyShortcuts())
            EXPECT_STRNE(trigger, shortcut.trigger);
    }
}

TEST(PlivarAppShortcuts, TheShortcutsAlertListsItsSixLines)
{
    // One string, with two spaces after each key and no newline at the end. The menu test spells
    // the same keys in GTK's form: "Ctrl+Shift+/" here is <Shift><Control>slash there.
    EXPECT_EQ(PlivarApp::keyboardShortcutsText(),
              "Ctrl+O  Open Project\nCtrl+W  Close\nCtrl+,  Settings\nCtrl+Shift+/  Toggle Status Bar\n"
              "F1  Help\nEsc  Deselect element");
}

TEST_F(AppStateTest, QuittingClosesFirstWhateverIsOpenOrOpening)
{
    // The fresh state is the baseline. Each condition below is then set alone and cleared before
    // the next, so every expectation has a single cause.
    EXPECT_FALSE(PlivarApp::mustCloseBeforeQuit(app())) << "nothing open: quit at once";

    session().setStartupError(StartupError::nodeNotFound());
    EXPECT_TRUE(PlivarApp::mustCloseBeforeQuit(app())) << "the startup error screen";
    session().setStartupError(std::nullopt);

    session().setPhase(StartupPhase::detectingProject);
    EXPECT_TRUE(PlivarApp::mustCloseBeforeQuit(app())) << "an open under way";
    session().setPhase(std::nullopt);

    // Comes last because nothing here undoes it.
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    EXPECT_TRUE(PlivarApp::mustCloseBeforeQuit(app())) << "an open project";
}

TEST_F(AppStateEditingTest, AnUnexpectedEngineExitForgetsTheServerAndKeepsTheProject)
{
    // These steps build up what the exit must clear, the server's address and the connection, and
    // what it must keep, the phase and the selection.
    enterLoadingPreview();
    sendEngineReady();
    selectParagraph();
    // Without an address at this point, the check that it is gone afterwards would pass for
    // nothing.
    ASSERT_TRUE(session().devServerURL());
    // A copy of the value, so the later comparison is against the phase from before the exit.
    const auto phase = session().phase();

    // Emits the report directly, so no real process has to die; the text is what the error
    // description must end with.
    app().engineProcess().unexpectedExitReported.emit("Engine exited with status 1");
    // Lets work queued by the report run before the state is checked.
    runPendingEvents();

    EXPECT_FALSE(session().devServerURL());
    ASSERT_TRUE(session().startupError());
    EXPECT_EQ(session().startupError()->errorDescription(),
              "The project engine stopped unexpectedly. Engine exited with status 1");
    // Exactly one disconnect: none would leave the old connection in place, and a second would
    // mean the exit was handled twice.
    EXPECT_EQ(engine->callCount("disconnect"), 1u);
    EXPECT_FALSE(engine->connectedPort());
    // The project, its phase and the selection stay as they were.
    EXPECT_TRUE(session().projectDir());
    EXPECT_EQ(session().phase(), phase);
    // The element selectParagraph chose is still selected, although the server behind the page is
    // gone.
    EXPECT_EQ(app().selectionStore().selectedDomId(), std::optional<std::string>("dom-2"));
}

} // namespace
} // namespace plivar
