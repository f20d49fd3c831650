/*
 * Runs the desktop application around one root object: it sets up the toolkit application, its
 * menus, actions and shortcuts, builds the main window on first activation, and ends the process
 * in an orderly way. Commands travel from a menu item, accelerator or key controller to a named
 * application action, and from there mostly through the root object's command router. Store
 * changes travel back through connections that refresh the action states, menu titles, inspector
 * and background. The root object, update store and windows do not exist before activation, so
 * code reachable earlier checks for them. Deferred callbacks hold a weak reference to a liveness
 * token that the destructor drops first. Teardown runs views first, then the engine, then the root
 * object.
 */
#include "Plivar/App/PlivarApp.hpp"

#include "Plivar/App/AppCommandRouter.hpp"
#include "Plivar/App/AppState.hpp"
#include "Plivar/App/SidebarWiringBuilder.hpp"
#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Interfaces/ExternalURLOpening.hpp"
#include "Plivar/Platform/FeedUpdater.hpp"
#include "Plivar/Platform/WebKitCanvasWebView.hpp"
#include "Plivar/Platform/WorkspaceURLOpener.hpp"
#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"
#include "Plivar/Services/DiskFileLoader.hpp"
#include "Plivar/Services/FileSnippetLoader.hpp"
#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Stores/AppUpdateStore.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Theme/FullScreenChromeColorOption.hpp"
#include "Plivar/Views/ApplicationStylesheet.hpp"
#include "Plivar/Views/Inspector/InspectorPanel.hpp"
#include "Plivar/Views/MainWindow.hpp"
#include "Plivar/Views/PageColorScheme.hpp"
#include "Plivar/Views/Sidebar/SidebarContent.hpp"
#include "Plivar/Views/SettingsWindow.hpp"
#include "Plivar/Views/TextUndoHistory.hpp"
#include "Plivar/Views/VisualEffectBackground.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/Paths.hpp"

#include <adwaita.h>
#include <giomm/simpleaction.h>
#include <glib-unix.h>
#include <glibmm/main.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/stack.h>
#include <sigc++/adaptors/track_obj.h>

#include <csignal>
#include <iostream>
#include <utility>

namespace plivar {

namespace {

constexpr std::chrono::milliseconds kSmokeTestQuitDelay {250};
constexpr std::chrono::milliseconds kInitialPreviewWarmupDelay {2000};
// The two names are the keys of the background stack's children: installMainWindow adds the
// children under them and updateBackground selects by them, so both must use the same constants.
constexpr const char* kBackgroundWindowed = "windowed";
constexpr const char* kBackgroundFullScreen = "full-screen";

void record(const char* category, const char* message, const ChaosDiagnosticsLogger::Metadata& metadata = {})
{
    ChaosDiagnosticsLogger::shared().record(category, message, metadata);
}

// A free coroutine whose reply function is taken by value, so it lives in the coroutine's frame
// until the close has finished. The root object is held only by reference and must outlive the
// wait. The reply gets false when the close did not go through, which requestQuit takes as a
// cancelled quit.
Task<void> closeProjectThenReply(AppState& appState, std::function<void(bool)> reply)
{
    auto close = appState.closeProject(true);
    const bool closed = co_await std::move(close);
    reply(closed);
}

Glib::RefPtr<Gio::MenuItem> menuItem(const std::string& title, const std::string& action,
                                     const char* accel = nullptr)
{
    auto item = Gio::MenuItem::create(title, action);
    // Shown next to the title; the key itself is an accelerator or a
    // window shortcut.
    if (accel)
        item->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create(accel));
    return item;
}

// An item that names no action yet.
Glib::RefPtr<Gio::MenuItem> bareItem(const std::string& title)
{
    // The C constructor is used because it accepts a null action. The wrapper takes over the
    // reference that call returns, so nothing has to be released here. An action can still be set
    // later, as the recent projects do.
    return Glib::wrap(g_menu_item_new(title.c_str(), nullptr));
}

// Trailing slashes are skipped before the last separator is searched. For "/work/shop/" the end is
// index 9 and the slash index 5, so four characters from index 6 give "shop". A path of slashes
// alone gives "/", and an empty path stays empty.
std::string lastPathComponent(const std::string& path)
{
    const auto end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return path.empty() ? path : "/";
    const auto slash = path.rfind('/', end);
    const auto begin = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(begin, end + 1 - begin);
}

// One text-key shortcut of a window's controller.
struct TextKeyShortcutData {
    // The shortcut is a copy, while the activation function is shared by the data of all shortcuts
    // of one controller. Each data object is deleted with its own callback action, so the function
    // lives until the last of them goes.
    PlivarApp::TextKeyShortcut shortcut;
    std::shared_ptr<std::function<bool(const std::string&)>> activate;
};

// Returning FALSE lets the key travel on to the focused control; TRUE consumes it. Two things can
// let it pass: the focus keeps this key for itself, or the activation function reports that the
// command did not run. A widget whose root is no window skips the focus test.
gboolean runTextKeyShortcut(GtkWidget* widget, GVariant*, gpointer data)
{
    const auto& shortcut = *static_cast<TextKeyShortcutData*>(data);
    auto* root = gtk_widget_get_root(widget);
    if (GTK_IS_WINDOW(root) && PlivarApp::focusKeepsKey(GTK_WINDOW(root), shortcut.shortcut))
        return FALSE;
    return (*shortcut.activate)(shortcut.shortcut.action) ? TRUE : FALSE;
}

// Marks a popover that has the application's shortcuts.
constexpr const char* kApplicationShortcutsKey = "plivar-application-shortcuts";

// One application shortcut pressed in an open popover: as a chosen menu item
// does, it closes the popover, then runs the command; a disabled command
// leaves the key to the popover.
gboolean runApplicationShortcut(GtkWidget* popover, GVariant*, gpointer name)
{
    // The window and its application are looked up while the popover is still open. The user data
    // is the bare action name, without the "app." prefix, because the application is queried
    // directly as the action group.
    auto* root = gtk_widget_get_root(popover);
    auto* application = GTK_IS_WINDOW(root) ? gtk_window_get_application(GTK_WINDOW(root)) : nullptr;
    const auto* action = static_cast<const char*>(name);
    if (!application || !g_action_group_has_action(G_ACTION_GROUP(application), action)
        || !g_action_group_get_action_enabled(G_ACTION_GROUP(application), action))
        return FALSE;
    gtk_popover_popdown(GTK_POPOVER(popover));
    g_action_group_activate_action(G_ACTION_GROUP(application), action, nullptr);
    return TRUE;
}

} // namespace

// Only creates the application object and connects its signals. Actions and styles follow in
// startup, and the window and root object in activate, so a constructed object that never runs has
// neither.
PlivarApp::PlivarApp(Environment environment)
    : environment_(std::move(environment))
{
    WebKitCanvasWebView::preferCpuPaintingWithoutAGpu();
    // Not unique: test runs start several instances side by side, and a
    // second window would only show the same root object again.
    application_ = Gtk::Application::create(
        applicationID, Gio::Application::Flags::NON_UNIQUE | Gio::Application::Flags::HANDLES_OPEN);
    // This one menu object is kept for the whole run. installActions fills it, and both the menu
    // bar and the header's menu button show it, so a later change to its sections appears in both.
    menu_ = Gio::Menu::create();
    application_->signal_startup().connect(sigc::mem_fun(*this, &PlivarApp::startup));
    application_->signal_activate().connect(sigc::mem_fun(*this, &PlivarApp::activate));
    application_->signal_open().connect(
        [this](const Gio::Application::type_vec_files& files, const Glib::ustring&) { openFromCommandLine(files); });
    describeCommandLine(G_APPLICATION(application_->gobj()));
}

// Takes the plain C type because two different objects get this description: the real application,
// and the windowless one in answerWithoutWindow. An option added here is therefore known to both,
// but answerWithoutWindow also has its own list of the arguments that select it.
void PlivarApp::describeCommandLine(GApplication* application)
{
    // These name the folder argument and answer --version without opening a
    // window.
    g_application_set_option_context_parameter_string(application, "[FOLDER]");
    g_application_set_option_context_summary(
        application, "Edits the Next.js and Tailwind CSS app in FOLDER visually; without a FOLDER, shows the start "
                     "screen with the recent projects.");
    g_application_add_main_option(application, "version", '\0', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                  "Show the version and quit", nullptr);
    // The return value steers GIO: -1 continues with normal start-up, while zero or more ends the
    // run with that exit status. Without a known version the line holds only the program name.
    g_signal_connect(application, "handle-local-options", G_CALLBACK(+[](GApplication*, GVariantDict* options, gpointer) -> gint {
                         if (!g_variant_dict_contains(options, "version"))
                             return -1;
                         std::cout << "plivar " << AppUpdateStore::BundleInfo::main().shortVersion.value_or("") << "\n";
                         return 0;
                     }),
                     nullptr);
}

// Gives the exit status when the arguments ask for help or the version, and nothing when the
// normal application should run. It has to be asked before a PlivarApp is made, since that
// constructor already creates the toolkit's application object.
std::optional<int> PlivarApp::answerWithoutWindow(int argc, char** argv)
{
    // The toolkit opens the display as soon as the application object is
    // made, so --help and --version are answered by a plain application of
    // the same description: they work from a terminal without a display.
    bool asked = false;
    // The scan skips the program name and stops at "--", after which arguments are file names. So
    // "plivar -- --version" is not taken as a question, while "plivar shop --version" is. The
    // prefix test also catches the longer help options, such as "--help-all".
    for (int index = 1; index < argc && std::string_view(argv[index]) != "--"; ++index) {
        const std::string_view argument(argv[index]);
        asked = asked || argument == "--version" || argument == "-h" || argument.starts_with("--help");
    }
    if (!asked)
        return std::nullopt;
    // The flags match the real application's, so a folder argument given beside the option is
    // accepted here in the same way.
    GApplication* application = g_application_new(
        applicationID, static_cast<GApplicationFlags>(G_APPLICATION_NON_UNIQUE | G_APPLICATION_HANDLES_OPEN));
    describeCommandLine(application);
    const int status = g_application_run(application, argc, argv);
    g_object_unref(application);
    return status;
}

// GLib delivers these signals as main loop sources, so the callback runs as ordinary code and may
// touch the toolkit and the stores, which a raw signal handler could not.
void PlivarApp::installSignalHandlers()
{
    // A terminal's Ctrl+C or a session's SIGTERM ends the application with
    // its engine and development server, without waiting for anyone to
    // answer a dialog.
    auto quitOnSignal = +[](gpointer self) -> gboolean {
        static_cast<PlivarApp*>(self)->requestTermination();
        // The source stays installed after the first signal. A second one therefore reaches
        // requestTermination again, which then stops waiting for the save, and the stored source
        // ids remain valid for the destructor to remove.
        return G_SOURCE_CONTINUE;
    };
    signalSources_.push_back(g_unix_signal_add(SIGTERM, quitOnSignal, this));
    signalSources_.push_back(g_unix_signal_add(SIGINT, quitOnSignal, this));
}

PlivarApp::~PlivarApp()
{
    // Goes first: idle callbacks, timeouts and coroutine continuations test this token before they
    // use the object, so from here on those still pending do nothing.
    alive_.reset();
    for (auto source : signalSources_)
        g_source_remove(source);
    // After a normal run this was already done in run(); the repeat finds null pointers and empty
    // lists and has no effect. The engine's shutdown may likewise be called several times on the
    // way out, from finishQuit, run and here, so it has to tolerate repetition.
    tearDownWindows();
    if (appState_)
        appState_->engineProcess().shutDown();
    appState_.reset();
}

// May be called more than once. The raw widget pointers belong to the window's widget tree and
// dangle once the window is destroyed, so all are cleared; the methods that can still be reached
// afterwards take null as "no window".
void PlivarApp::tearDownWindows()
{
    // Precedes the destruction of the windows, which itself changes the list of top-level windows
    // and would otherwise call the handler in the middle of teardown.
    stopReturningFocus();
    // The windows' views read the stores, so they go first.
    disconnectFromStores();
    settingsWindow_.reset();
    if (window_)
        gtk_window_destroy(window_);
    window_ = nullptr;
    mainWindow_ = nullptr;
    inspectorPanel_ = nullptr;
    backgroundStack_ = nullptr;
    chromeFill_ = nullptr;
}

// The windows and the engine are taken down as soon as the main loop returns, while the
// application object still exists, instead of being left to the destructor.
int PlivarApp::run(int argc, char** argv)
{
    const int status = application_->run(argc, argv);
    tearDownWindows();
    if (appState_)
        appState_->engineProcess().shutDown();
    return status;
}

// Any one of the four is enough: an open project, a start-up still in some phase, a start-up error
// on screen, or a running engine. On the start screen with no engine all four are false, and
// requestQuit ends at once without a close.
bool PlivarApp::mustCloseBeforeQuit(AppState& appState)
{
    auto& session = appState.projectSessionStore();
    return session.projectDir() || session.phase() || session.startupError() || appState.engineProcess().isRunning();
}

// Runs once, before the first activation. The library is initialised before its style manager is
// used, and the actions exist before any window can look them up. Signals are handled from here on
// too, so one that arrives before the root object exists makes requestTermination quit directly.
void PlivarApp::startup()
{
    adw_init();
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
    followDesktopColorSchemeInPages();
    installApplicationStylesheet();
    installApplicationIcon();
    record("app.lifecycle.will-finish-launching", "Application will finish launching");
    installActions();
    installSignalHandlers();
}

void PlivarApp::installApplicationIcon()
{
    // A build installed under /usr finds its icon in the desktop's icon
    // theme; one installed elsewhere, or the build folder, in the icons
    // beside its resources.
    auto* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    if (!gtk_icon_theme_has_icon(theme, applicationID)) {
        if (const auto resources = resourcesDirectory())
            gtk_icon_theme_add_search_path(theme, (*resources + "/../icons").c_str());
    }
    gtk_window_set_default_icon_name(applicationID);
}

// The connected functions use this object and its widgets, so they are cut before either goes
// away. Clearing the list makes a second call harmless, and the pending paint handler is dropped
// with them.
void PlivarApp::disconnectFromStores()
{
    for (auto& connection : storeConnections_)
        connection.disconnect();
    storeConnections_.clear();
    stopInspectorPaintWatch();
}

// A set clock pointer means that exactly one handler is connected and one reference is held; this
// undoes both and resets the pair. The paint handler calls it from inside its own emission, which
// GObject permits, and installInspector calls it before arming the next watch, so at most one is
// pending.
void PlivarApp::stopInspectorPaintWatch()
{
    if (!inspectorPaintClock_)
        return;
    g_signal_handler_disconnect(inspectorPaintClock_, inspectorPaintHandler_);
    g_object_unref(inspectorPaintClock_);
    inspectorPaintClock_ = nullptr;
    inspectorPaintHandler_ = 0;
}

// -- Menus and actions ------------------------------------------------------------------

const std::vector<PlivarApp::TextKeyShortcut>& PlivarApp::textKeyShortcuts()
{
    // Each entry holds a trigger, the application action it runs and, for Escape alone, a flag
    // that leaves the key to the page while the web view has the focus. Several keys may name one
    // action, as the three delete keys do. Unlike the accelerators below, these keys yield to text
    // fields, so they are kept in a list of their own.
    static const std::vector<TextKeyShortcut> shortcuts {
        {"<Control>z", "undo"},   {"<Shift><Control>z", "redo"}, {"<Control>c", "copy"},
        {"<Control>v", "paste"},  {"BackSpace", "delete"},       {"Delete", "delete"},
        {"KP_Delete", "delete"},  {"Return", "edit-text"},       {"KP_Enter", "edit-text"},
        {"Escape", "deselect", true},
    };
    return shortcuts;
}

const std::vector<std::pair<const char*, const char*>>& PlivarApp::applicationAccelerators()
{
    // The names carry no prefix: installActions adds "app." to register them as accelerators,
    // while the popover shortcuts use them bare. Each must match an action that installActions
    // adds. The triggers are repeated as display text in the menu items, so a changed key has to
    // be changed there as well.
    static const std::vector<std::pair<const char*, const char*>> accelerators {
        {"quit", "<Control>q"},
        {"open", "<Control>o"},
        {"save", "<Control>s"},
        {"close", "<Control>w"},
        {"settings", "<Control>comma"},
        {"toggle-sidebar", "<Control><Alt>s"},
        {"toggle-inspector", "<Control><Alt>i"},
        {"toggle-mode", "<Control><Alt>m"},
        {"status-bar", "<Shift><Control>slash"},
        {"full-screen", "F11"},
        {"help", "F1"},
    };
    return accelerators;
}

std::string PlivarApp::keyboardShortcutsText()
{
    // This is a hand-written selection, not derived from the shortcut tables, so a changed trigger
    // has to be carried over here.
    return "Ctrl+O  Open Project\n"
           "Ctrl+W  Close\n"
           "Ctrl+,  Settings\n"
           "Ctrl+Shift+/  Toggle Status Bar\n"
           "F1  Help\n"
           "Esc  Deselect element";
}

// Builds the parts that stay fixed and returns the four sections whose content depends on state,
// still empty. The menu holds references to those same objects, so fillMenuSections can refill
// them later and the change appears in place, without this structure being built again.
PlivarApp::MenuSections PlivarApp::buildMenuStructure(Gio::Menu& menu)
{
    MenuSections sections {
        .recentProjects = Gio::Menu::create(),
        .history = Gio::Menu::create(),
        .columns = Gio::Menu::create(),
        .mode = Gio::Menu::create(),
    };
    menu.remove_all();

    // Each group of items becomes an unlabelled section of its own, because the toolkit draws a
    // separator between sections; appending the items straight to one menu would lose the
    // grouping.
    auto application = Gio::Menu::create();
    auto about = Gio::Menu::create();
    about->append_item(menuItem("About Plivar", "app.about"));
    about->append_item(menuItem("Check for Updates…", "app.check-for-updates"));
    application->append_section(about);
    auto feedback = Gio::Menu::create();
    feedback->append_item(menuItem("Provide Plivar Feedback…", "app.feedback"));
    application->append_section(feedback);
    auto settings = Gio::Menu::create();
    settings->append_item(menuItem("Settings…", "app.settings", "<Control>comma"));
    application->append_section(settings);
    auto quit = Gio::Menu::create();
    quit->append_item(menuItem("Quit Plivar", "app.quit", "<Control>q"));
    application->append_section(quit);
    menu.append_submenu("Plivar", application);

    auto file = Gio::Menu::create();
    auto open = Gio::Menu::create();
    open->append_item(menuItem("Open…", "app.open", "<Control>o"));
    open->append_submenu("Open Recent", sections.recentProjects);
    file->append_section(open);
    auto save = Gio::Menu::create();
    save->append_item(menuItem("Save", "app.save", "<Control>s"));
    file->append_section(save);
    auto close = Gio::Menu::create();
    close->append_item(menuItem("Close", "app.close", "<Control>w"));
    file->append_section(close);
    menu.append_submenu("File", file);

    auto edit = Gio::Menu::create();
    edit->append_section(sections.history);
    auto text = Gio::Menu::create();
    text->append_item(menuItem("Edit Text", "app.edit-text", "Return"));
    edit->append_section(text);
    auto clipboard = Gio::Menu::create();
    clipboard->append_item(menuItem("Copy", "app.copy", "<Control>c"));
    clipboard->append_item(menuItem("Paste", "app.paste", "<Control>v"));
    edit->append_section(clipboard);
    auto remove = Gio::Menu::create();
    remove->append_item(menuItem("Delete", "app.delete", "Delete"));
    edit->append_section(remove);
    menu.append_submenu("Edit", edit);

    auto view = Gio::Menu::create();
    view->append_section(sections.columns);
    view->append_section(sections.mode);
    auto statusBar = Gio::Menu::create();
    statusBar->append_item(menuItem("Status Bar", "app.status-bar", "<Shift><Control>slash"));
    view->append_section(statusBar);
    auto fullScreen = Gio::Menu::create();
    fullScreen->append_item(menuItem("Full Screen", "app.full-screen", "F11"));
    view->append_section(fullScreen);
    menu.append_submenu("View", view);

    auto help = Gio::Menu::create();
    auto guides = Gio::Menu::create();
    guides->append_item(menuItem("Plivar Help", "app.help", "F1"));
    guides->append_item(menuItem("Keyboard Shortcuts", "app.keyboard-shortcuts"));
    help->append_section(guides);
    auto news = Gio::Menu::create();
    news->append_item(menuItem("What's New in Plivar", "app.whats-new"));
    news->append_item(menuItem("Visit Plivar Support", "app.support"));
    help->append_section(news);
    menu.append_submenu("Help", help);
    return sections;
}

// Each of the four sections is emptied before it is refilled, so the call can be repeated with new
// states and never doubles an item. Only the titles and the recent projects are read; whether an
// item can be chosen comes from its action.
void PlivarApp::fillMenuSections(const MenuSections& sections, const AppCommandRouter::CommandStates& states)
{
    auto& recent = *sections.recentProjects;
    recent.remove_all();
    if (states.recentProjects.empty()) {
        // No action: shown dimmed and cannot be chosen.
        recent.append_item(bareItem("No Recent Projects"));
    } else {
        auto projects = Gio::Menu::create();
        for (const auto& path : states.recentProjects) {
            auto item = bareItem(lastPathComponent(path));
            // The label is only the folder's name, but the target carries the full path:
            // "/work/shop" and "/old/shop" both read "shop" and still open different projects. The
            // target must be a string, the parameter type the "open-recent" action declares, or
            // the item could not be activated.
            item->set_action_and_target("app.open-recent", Glib::Variant<Glib::ustring>::create(path));
            projects->append_item(item);
        }
        recent.append_section(projects);
        auto clear = Gio::Menu::create();
        clear->append_item(menuItem("Clear Recent", "app.clear-recent"));
        recent.append_section(clear);
    }

    sections.history->remove_all();
    sections.history->append_item(menuItem(states.undoTitle, "app.undo", "<Control>z"));
    sections.history->append_item(menuItem(states.redoTitle, "app.redo", "<Shift><Control>z"));

    sections.columns->remove_all();
    sections.columns->append_item(menuItem(states.sidebarTitle, "app.toggle-sidebar", "<Control><Alt>s"));
    sections.columns->append_item(menuItem(states.inspectorTitle, "app.toggle-inspector", "<Control><Alt>i"));

    sections.mode->remove_all();
    sections.mode->append_item(menuItem(states.modeTitle, "app.toggle-mode", "<Control><Alt>m"));
}

// Makes a separate, complete menu for the given states. The returned sections are needed only for
// the filling; afterwards the menu keeps them alive through its own references.
Glib::RefPtr<Gio::Menu> PlivarApp::buildMenu(const AppCommandRouter::CommandStates& states)
{
    auto menu = Gio::Menu::create();
    fillMenuSections(buildMenuStructure(*menu), states);
    return menu;
}

void PlivarApp::installActions()
{
    // Every command reaches the root object through its command router; the
    // root object exists from the first activation on.
    auto routed = [this](void (AppCommandRouter::*command)()) {
        // The root object is tested when the command runs, not when the action is added, because
        // at start-up it does not exist yet. Before the first activation such a command does
        // nothing.
        return [this, command] {
            if (appState_)
                (appState_->commandRouter().*command)();
        };
    };
    // Bound to this object rather than routed, so quitting also works while there is no root
    // object.
    application_->add_action("quit", sigc::mem_fun(*this, &PlivarApp::requestQuit));
    application_->add_action("open", routed(&AppCommandRouter::openProject));
    auto openRecent = Gio::SimpleAction::create("open-recent", Glib::VARIANT_TYPE_STRING);
    openRecent->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        // The type is checked before the cast, which throws on a mismatch; a missing or
        // differently typed parameter is ignored.
        if (!appState_ || !parameter.is_of_type(Glib::VARIANT_TYPE_STRING))
            return;
        const auto path = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
        appState_->commandRouter().openRecentProject(path);
    });
    application_->add_action(openRecent);
    application_->add_action("clear-recent", routed(&AppCommandRouter::clearRecentProjects));
    application_->add_action("save", routed(&AppCommandRouter::save));
    application_->add_action("close", [this] {
        // Ctrl+W in the settings window closes that window, never the project.
        if (settingsWindowHasFocus()) {
            settingsWindow_->close();
            return;
        }
        if (appState_)
            appState_->commandRouter().closeProjectOrWindow();
    });
    application_->add_action("undo", routed(&AppCommandRouter::undo));
    application_->add_action("redo", routed(&AppCommandRouter::redo));
    application_->add_action("edit-text", routed(&AppCommandRouter::editText));
    application_->add_action("copy", routed(&AppCommandRouter::copy));
    application_->add_action("paste", routed(&AppCommandRouter::paste));
    application_->add_action("delete", routed(&AppCommandRouter::deleteSelection));
    application_->add_action("deselect", routed(&AppCommandRouter::deselect));
    application_->add_action("toggle-sidebar", routed(&AppCommandRouter::toggleSidebar));
    application_->add_action("toggle-inspector", routed(&AppCommandRouter::toggleInspector));
    application_->add_action("toggle-mode", routed(&AppCommandRouter::toggleMode));
    auto statusBar = Gio::SimpleAction::create_bool("status-bar", false);
    // The handler changes the store and leaves the action's own state alone. The store's change
    // signal then schedules updateActionStates, which sets the checkmark, so the mark follows the
    // store however the status bar was switched.
    statusBar->signal_activate().connect([this](const Glib::VariantBase&) {
        if (appState_)
            appState_->commandRouter().setStatusBarVisible(!appState_->windowUIStore().isStatusBarVisible());
    });
    application_->add_action(statusBar);
    auto fullScreen = Gio::SimpleAction::create_bool("full-screen", false);
    fullScreen->signal_activate().connect([this](const Glib::VariantBase&) { toggleFullScreen(); });
    application_->add_action(fullScreen);
    application_->add_action("settings", sigc::mem_fun(*this, &PlivarApp::showSettings));
    application_->add_action("about", sigc::mem_fun(*this, &PlivarApp::showAbout));
    application_->add_action("check-for-updates", [this] {
        if (updateStore_)
            updateStore_->checkForUpdates();
    });
    application_->add_action("feedback", [this] { openURL(feedbackURL); });
    application_->add_action("help", [this] { openURL(helpURL); });
    application_->add_action("keyboard-shortcuts", sigc::mem_fun(*this, &PlivarApp::showKeyboardShortcuts));
    application_->add_action("whats-new", [this] { openURL(changelogURL); });
    application_->add_action("support", [this] { openURL(supportURL); });

    for (const auto& [action, trigger] : applicationAccelerators())
        application_->set_accel_for_action(std::string("app.") + action, trigger);

    // The four variable sections are kept so that updateActionStates can refill them. Default
    // states fill them for now, since no root object exists yet that could supply real ones.
    menuSections_ = buildMenuStructure(*menu_);
    fillMenuSections(menuSections_, AppCommandRouter::CommandStates {});
    application_->set_menubar(menu_);
    updateActionStates();
}

// Gathers a burst of store changes into one refresh. If one command makes the history, selection
// and session stores all signal, the first schedules the idle callback and the other two return at
// the flag.
void PlivarApp::scheduleStateUpdate()
{
    if (stateUpdateScheduled_)
        return;
    stateUpdateScheduled_ = true;
    std::weak_ptr<char> alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
        if (!alive.lock())
            return;
        // Cleared before the refresh, so a change signalled during it schedules another pass
        // instead of being lost.
        stateUpdateScheduled_ = false;
        updateActionStates();
    });
}

// Reads the command states once and applies them to the actions, the two checkmarks and the menu
// titles. It also runs at start-up without a root object; the default states then apply, and the
// commands guarded by hasState are switched off.
void PlivarApp::updateActionStates()
{
    AppCommandRouter::CommandStates states;
    if (appState_)
        states = appState_->commandRouter().commandStates(updateStore_.get());
    // The lookup gives the general action interface, which cannot be enabled or disabled, hence
    // the cast. A name that matches no simple action is skipped silently, so a misspelt name here
    // shows no error.
    auto enable = [this](const char* name, bool enabled) {
        if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(application_->lookup_action(name)))
            action->set_enabled(enabled);
    };
    const bool hasState = appState_ != nullptr;
    enable("open", hasState && states.canOpenProject);
    enable("open-recent", hasState && states.canOpenProject);
    enable("undo", hasState && states.canUndo);
    enable("redo", hasState && states.canRedo);
    enable("edit-text", hasState && states.canEditText);
    enable("deselect", hasState && states.canDeselect);
    enable("check-for-updates", states.canCheckForUpdates);
    if (auto statusBar = std::dynamic_pointer_cast<Gio::SimpleAction>(application_->lookup_action("status-bar")))
        statusBar->set_state(Glib::Variant<bool>::create(states.isStatusBarVisible));
    if (auto fullScreen = std::dynamic_pointer_cast<Gio::SimpleAction>(application_->lookup_action("full-screen")))
        fullScreen->set_state(Glib::Variant<bool>::create(states.isFullScreen));

    // Rebuilt only when a title or the recent projects changed, so an open
    // menu is not torn down by unrelated store changes.
    auto titled = states;
    // Blanks the flags in a copy, so the comparison below sees only what the menu displays. If
    // just canUndo flips, the copies are equal and the menu stays as it is, since the action was
    // already updated above; a new undoTitle makes them differ. A flag added to the states that
    // the menu does not show belongs in this list.
    titled.canOpenProject = titled.canUndo = titled.canRedo = titled.canEditText = titled.canDeselect =
        titled.canCheckForUpdates = titled.isStatusBarVisible = titled.isFullScreen = false;
    if (menuStates_ == titled)
        return;
    menuStates_ = titled;
    fillMenuSections(menuSections_, states);
}

void PlivarApp::installMenuButton()
{
    auto* button = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button), "open-menu-symbolic");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), G_MENU_MODEL(menu_->gobj()));
    // Marks it as the window's primary menu, which the toolkit also opens with F10.
    gtk_menu_button_set_primary(GTK_MENU_BUTTON(button), TRUE);
    gtk_widget_set_tooltip_text(button, "Main Menu");
    gtk_widget_set_name(button, "plivar.toolbar.main-menu");
    // A click on it leaves the keyboard where it was, as a menu bar's does.
    gtk_widget_set_focus_on_click(button, FALSE);
    adw_header_bar_pack_end(ADW_HEADER_BAR(mainWindow_->mainHeader()), button);
    // The popover is created from the menu model, so it can only be fetched after the model has
    // been set above.
    returnFocusWhenMenuCloses(*Glib::wrap(GTK_POPOVER(gtk_menu_button_get_popover(GTK_MENU_BUTTON(button)))));
}

void PlivarApp::returnFocusWhenMenuCloses(Gtk::Popover& menu)
{
    // The open menu has the keyboard. Once a chosen item has closed it, the
    // row that opened the item's submenu would keep it, and every key, every
    // shortcut, would go to the hidden menu until the next click.
    //
    // Gives the keyboard back to what had it when the menu opened; empty
    // once that widget is gone.
    auto giveBack = std::make_shared<sigc::slot<bool()>>();
    // Both handlers share one slot: opening stores how to give the focus back, and closing uses it
    // up. Emptying it each time keeps a widget remembered from an earlier opening from being
    // focused later.
    menu.signal_map().connect([&menu, giveBack] {
        // Before the menu's first row takes the keyboard.
        auto* root = menu.get_root();
        auto* focus = root ? root->get_focus() : nullptr;
        *giveBack = {};
        if (focus)
            *giveBack = sigc::track_obj([focus, root] {
                // Fails when the widget has moved to another window, is no longer shown, or
                // refuses the focus; the closing handler then falls back to clearing the focus.
                return focus->get_root() == root && focus->get_mapped() && focus->grab_focus();
            }, *focus);
    });
    // Only a focus left inside the hidden menu moves: a control the chosen
    // item's action focuses keeps the keyboard.
    menu.signal_closed().connect([&menu, giveBack] {
        auto* root = menu.get_root();
        auto* focus = root ? root->get_focus() : nullptr;
        // Nothing happens unless the focus is still inside the menu. If it is, the earlier widget
        // is tried first, and only when there is none or it fails is the focus cleared, so that
        // keys go to the window and its shortcuts instead of a hidden row.
        if (focus && focus->is_ancestor(menu) && !(*giveBack && (*giveBack)()))
            root->unset_focus();
        *giveBack = {};
    });
}

bool PlivarApp::focusKeepsTextKeys(GtkWindow* window)
{
    // No window, or a window without a focused widget, yields false: nothing is there to claim the
    // key, so the command may run.
    auto* focus = window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
    // An open popover (a menu, a picker's list) answers its own keys.
    return focus
        && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT(focus) || GTK_IS_TEXT_VIEW(focus)
            || gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) || WebKitCanvasWebView::widgetHasPageTextFocus(focus));
}

// Refines focusKeepsTextKeys for single shortcuts. The exceptions are tested first because the
// general rule would answer true for each text field and knows nothing of the page's claim to
// Escape.
bool PlivarApp::focusKeepsKey(GtkWindow* window, const TextKeyShortcut& shortcut)
{
    auto* focus = window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
    const std::string_view action = shortcut.action;
    // A single-line field without an undo history of its own gives undo and redo to the
    // application, yet keeps its other text keys: there Ctrl+Z undoes the last edit of the
    // project, while Ctrl+C still copies the field's text. Fields inside a popover are excluded
    // and keep all of them.
    if ((action == "undo" || action == "redo") && focus && GTK_IS_EDITABLE(focus)
        && !gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) && !textHasOwnUndoHistory(focus))
        return false;
    if (shortcut.pageAnswers && focus && WEBKIT_IS_WEB_VIEW(focus))
        return true;
    return focusKeepsTextKeys(window);
}

// The activation function reports whether it ran the command; its result decides whether the key
// is consumed. The caller receives a new controller and hands it over by adding it to a widget.
GtkEventController* PlivarApp::makeTextKeyShortcutController(std::function<bool(const std::string& action)> activate)
{
    auto shared = std::make_shared<std::function<bool(const std::string&)>>(std::move(activate));
    auto* controller = gtk_shortcut_controller_new();
    // Capture phase: the commands come before a focused button or switch
    // would take Return or Delete for itself; a text field keeps its keys
    // (runTextKeyShortcut lets them pass), and so does any control while the
    // command is unavailable.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    for (const auto& shortcut : textKeyShortcuts()) {
        // The data belongs to the callback action, whose destroy function deletes it. The action
        // and the parsed trigger pass to the shortcut, and the shortcut to the controller, so
        // destroying the controller's widget releases the whole chain.
        auto* data = new TextKeyShortcutData {shortcut, shared};
        auto* action = gtk_callback_action_new(runTextKeyShortcut, data, +[](gpointer data) {
            delete static_cast<TextKeyShortcutData*>(data);
        });
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller),
                                             gtk_shortcut_new(gtk_shortcut_trigger_parse_string(shortcut.trigger), action));
    }
    return controller;
}

void PlivarApp::giveApplicationShortcutsToPopovers(GtkWindow* window)
{
    // An open popover (a menu, a picker's list) holds the keyboard, and the
    // toolkit passes none of its keys on to the window: the application's
    // shortcuts would wait until it closed. Ctrl+Q would not quit with a menu
    // open, though the menu shows it. Each popover that takes the keyboard
    // gets them too; a key one of its own controls answers stays with it.
    g_signal_connect(window, "notify::focus-widget", G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer) {
        auto* focus = gtk_root_get_focus(GTK_ROOT(window));
        auto* popover = focus ? gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) : nullptr;
        if (!popover || g_object_get_data(G_OBJECT(popover), kApplicationShortcutsKey))
            return;
        // The focus moves many times within one open popover and each move comes here. The mark
        // makes sure that a popover gets a single controller; a second one would add every
        // shortcut again.
        g_object_set_data(G_OBJECT(popover), kApplicationShortcutsKey, GINT_TO_POINTER(1));
        auto* controller = gtk_shortcut_controller_new();
        for (const auto& [action, trigger] : applicationAccelerators())
            gtk_shortcut_controller_add_shortcut(
                GTK_SHORTCUT_CONTROLLER(controller),
                gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger),
                                 gtk_callback_action_new(runApplicationShortcut, g_strdup(action), g_free)));
        gtk_widget_add_controller(popover, controller);
    }), nullptr);
}

void PlivarApp::installWindowShortcuts()
{
    giveApplicationShortcutsToPopovers(window_);
    std::weak_ptr<char> alive = alive_;
    // A missing or disabled action returns false, and the key goes on to the focused control. With
    // no text to edit, "edit-text" is disabled, so Return still presses the focused button; when
    // it is enabled, the command takes the key before the button sees it.
    gtk_widget_add_controller(GTK_WIDGET(window_), makeTextKeyShortcutController([this, alive](const std::string& name) {
                                  if (!alive.lock())
                                      return false;
                                  auto action = application_->lookup_action(name);
                                  if (!action || !action->get_enabled())
                                      return false;
                                  action->activate();
                                  return true;
                              }));
}

// -- Windows ------------------------------------------------------------------------------

void PlivarApp::installInspector()
{
    inspectorPanel_ = Gtk::make_managed<InspectorPanel>(appState_->selectionStore(), *appState_);
    mainWindow_->setInspectorContent(*inspectorPanel_);

    // Connected to both the selection and the tree, because either can change what the inspector
    // should show: a new tree may hold different data for the same selected id, or no longer
    // contain it. The node is copied out of the tree, and no match clears the panel's node.
    auto refreshSelectedNode = [this] {
        const auto& domId = appState_->selectionStore().selectedDomId();
        const auto* node = domId ? appState_->treeState().nodeForDomId(*domId) : nullptr;
        inspectorPanel_->setSelectedNode(node ? std::optional<DomTreeNode>(*node) : std::nullopt);
    };
    storeConnections_.push_back(appState_->selectionStore().changed.connect(refreshSelectedNode));
    storeConnections_.push_back(appState_->treeState().changed.connect(refreshSelectedNode));
    storeConnections_.push_back(appState_->projectSessionStore().changed.connect(
        [this] { inspectorPanel_->setProjectDir(appState_->projectSessionStore().projectDir()); }));
    // The connection above reports only later changes, so the present value is handed over once by
    // hand. The design system manifest below is treated the same way.
    inspectorPanel_->setProjectDir(appState_->projectSessionStore().projectDir());

    // For latency measurements from outside: the frame that first shows an
    // element, and the one that shows it loaded.
    storeConnections_.push_back(inspectorPanel_->rendered.connect([this](const InspectorPanelPresentation& shown) {
        // Without a log file nothing would be recorded, so no frame is watched either.
        if (!ChaosDiagnosticsLogger::shared().fileURL() || !shown.element)
            return;
        // An element is logged once per loading state. Selecting one can give the id with the form
        // disabled and then with it enabled, which makes two records; further renders in the same
        // state are ignored.
        std::pair<std::string, bool> state {shown.element->domId, shown.formDisabled};
        if (inspectorShownLogged_ == state)
            return;
        inspectorShownLogged_ = state;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(inspectorPanel_->gobj()));
        if (!clock)
            return;
        // A watch whose frame has not been painted yet is replaced, so the next frame is credited
        // to the newest content only.
        stopInspectorPaintWatch();
        inspectorPaintPending_ = InspectorPaint {shown.element->domId, shown.element->oid, shown.element->tagName,
                                                 shown.formDisabled};
        // The reference keeps the clock alive until the handler is disconnected, even if the panel
        // loses its clock in the meantime.
        inspectorPaintClock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
        inspectorPaintHandler_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
            auto& self = *static_cast<PlivarApp*>(data);
            // Taking the value out leaves the member empty, so one arming can give at most one
            // record; the handler then removes itself below, making the watch last for a single
            // frame.
            if (const auto paint = std::exchange(self.inspectorPaintPending_, std::nullopt))
                record("inspector.rendered", "Inspector painted the selected element",
                       {{"domId", paint->domId}, {"oid", paint->oid}, {"tagName", paint->tagName},
                        {"loading", paint->loading ? "true" : "false"}});
            self.stopInspectorPaintWatch();
        }), this);
    }));

    // ...and when the window received the click that starts it: a figure
    // taken from outside would also count the tool that clicks.
    if (ChaosDiagnosticsLogger::shared().fileURL()) {
        GtkEventController* presses = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
        g_signal_connect(presses, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer) {
            if (gdk_event_get_event_type(event) == GDK_BUTTON_PRESS
                && gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY)
                record("app.pointer.pressed", "The window received a primary button press");
            // The event is only observed. Returning TRUE would consume it in the capture phase,
            // and no control in the window would receive it.
            return FALSE;
        }), nullptr);
        gtk_widget_add_controller(GTK_WIDGET(window_), presses);
        // ...and the button that has the keyboard, by its label: what the
        // next Return or space presses.
        g_signal_connect(window_, "notify::focus-widget", G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer) {
            auto* focus = gtk_root_get_focus(GTK_ROOT(window));
            const char* label = focus && GTK_IS_BUTTON(focus) ? gtk_button_get_label(GTK_BUTTON(focus)) : nullptr;
            if (label)
                record("app.focus.button", "A button has the keyboard", {{"label", label}});
        }), nullptr);
    }

    // The inspector offers "Edit Shared Token" for the tokens of the manifest.
    auto& navigation = appState_->navigationStore();
    storeConnections_.push_back(navigation.designSystemManifestChanged.connect(
        [this] { inspectorPanel_->setDesignSystemManifest(appState_->navigationStore().designSystemManifest()); }));
    inspectorPanel_->setDesignSystemManifest(navigation.designSystemManifest());
}

// Runs after the widgets are installed, because some of these handlers use the window or its
// background. Changes that affect commands go through the idle refresh, while the background
// follows the window store directly.
void PlivarApp::connectToStores()
{
    auto update = sigc::mem_fun(*this, &PlivarApp::scheduleStateUpdate);
    storeConnections_.push_back(appState_->editingStore().sessionHistory().changed.connect(update));
    storeConnections_.push_back(appState_->windowUIStore().changed.connect(update));
    storeConnections_.push_back(appState_->selectionStore().changed.connect(update));
    storeConnections_.push_back(appState_->projectSessionStore().changed.connect(update));
    storeConnections_.push_back(updateStore_->changed.connect(update));
    storeConnections_.push_back(appState_->windowUIStore().changed.connect(sigc::mem_fun(*this, &PlivarApp::updateBackground)));
    storeConnections_.push_back(appState_->treeState().changed.connect(sigc::mem_fun(*this, &PlivarApp::recordFirstTreeIfNeeded)));
    // Another window of this user wants this window's project: the user is
    // sent here, to the window that has it.
    storeConnections_.push_back(appState_->engineClient().windowRaiseRequested.connect([this] {
        record("app.window.raised", "Another window asked for this one");
        gtk_window_present(window_);
    }));
    storeConnections_.push_back(appState_->projectSessionStore().changed.connect([this] {
        // A new open counts its first element tree afresh.
        if (appState_->projectSessionStore().phase() == StartupPhase::detectingProject)
            firstTreeRecorded_ = false;
    }));
}

// Called on every tree change and records only the first non-empty tree with a project open. The
// flag is cleared again in connectToStores when a new open begins detecting its project, so each
// open can give one record.
void PlivarApp::recordFirstTreeIfNeeded()
{
    const auto& session = appState_->projectSessionStore();
    const auto& tree = appState_->treeState().domTree();
    if (firstTreeRecorded_ || !session.projectDir() || !tree || tree->empty())
        return;
    firstTreeRecorded_ = true;
    record("navigation.preview.first-tree", "First element tree of the preview arrived",
           {{"projectPath", session.projectDir()}});
}

// The managed widgets are owned by their parents, so the raw pointers kept here stay valid only
// until the window is destroyed; tearDownWindows clears them. The other install steps need this
// one done first.
void PlivarApp::installMainWindow()
{
    auto* window = ADW_APPLICATION_WINDOW(adw_application_window_new(application_->gobj()));
    window_ = GTK_WINDOW(window);
    gtk_window_set_default_size(window_, defaultWidth, defaultHeight);

    mainWindow_ = Gtk::make_managed<MainWindow>(*appState_, appState_->projectSessionStore(),
                                                appState_->windowUIStore(), appState_->engineProcess(),
                                                appState_->engineClient(), appState_->urlOpener());
    mainWindow_->setSidebarContent(*Gtk::make_managed<SidebarContent>(buildSidebarWiring(*appState_)));

    // Behind the window's content: the theme's backdrop, or in full screen a
    // plain fill in the chosen chrome colour.
    auto* background = Gtk::make_managed<Gtk::Stack>();
    background->add(*Gtk::make_managed<VisualEffectBackground>(), kBackgroundWindowed);
    chromeFill_ = Gtk::make_managed<Gtk::DrawingArea>();
    background->add(*chromeFill_, kBackgroundFullScreen);
    backgroundStack_ = GTK_WIDGET(background->gobj());
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_child(*background);
    overlay->add_overlay(*mainWindow_);
    // An overlay takes its size from its main child alone, which here is just the background.
    // Measuring the main window as well makes its minimum size count for the whole window.
    overlay->set_measure_overlay(*mainWindow_, true);
    adw_application_window_set_content(window, GTK_WIDGET(overlay->gobj()));
}

void PlivarApp::updateBackground()
{
    // A null stack or root object means there is no window yet or no longer, so there is nothing
    // to paint.
    if (!backgroundStack_ || !appState_)
        return;
    auto* stack = GTK_STACK(backgroundStack_);
    if (!appState_->windowUIStore().isFullScreenWindow()) {
        gtk_stack_set_visible_child_name(stack, kBackgroundWindowed);
        return;
    }
    // Read on every change, so a colour picked in the settings applies at once.
    const auto option = FullScreenChromeColor::selection(
        JsonPreferencesFile::standard().stringValue(FullScreenChromeColor::settingsKey));
    const auto color = FullScreenChromeColor::color(option);
    // The colour is captured by value because the function runs on later draws, after this call
    // has returned. Each update replaces the function and queues a redraw.
    chromeFill_->set_draw_func([color](const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
        cr->set_source_rgb(color.red, color.green, color.blue);
        cr->paint();
    });
    chromeFill_->queue_draw();
    gtk_stack_set_visible_child_name(stack, kBackgroundFullScreen);
}

void PlivarApp::activate()
{
    // Later activations only raise the existing window; everything below therefore happens once,
    // and the signal handlers are never connected twice.
    if (window_) {
        gtk_window_present(window_);
        return;
    }

    appState_ = std::make_unique<AppState>(AppState::Collaborators {.environment = environment_},
                                           std::make_shared<WorkspaceURLOpener>(),
                                           FileSnippetLoader {std::make_shared<DiskFileLoader>()},
                                           kInitialPreviewWarmupDelay);
    appState_->setProfilingRun(runProfilingAutomation);
    const auto bundle = AppUpdateStore::BundleInfo::main(environment_);
    updateStore_ = std::make_unique<AppUpdateStore>(bundle, true, FeedUpdater::factory(bundle.shortVersion.value_or("")));
    appState_->commandRouter().setCloseWindowHandler([this] { closeActiveWindow(); });

    // The window comes first because the menu button, inspector and shortcuts attach to it. The
    // signals report only later changes, so the action states and the background are brought up to
    // date by hand once everything is connected.
    installMainWindow();
    installMenuButton();
    installInspector();
    installWindowShortcuts();
    returnFocusAfterOtherWindows();
    connectToStores();
    updateActionStates();
    updateBackground();

    // Returning TRUE suppresses the toolkit's default of destroying the window. The window
    // therefore stays while a project is being closed, and also when that close is refused;
    // finishQuit ends it otherwise.
    g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                         static_cast<PlivarApp*>(self)->requestQuit();
                         return TRUE;
                     }),
                     this);
    // Connected before the window is presented, so the first mapping is not missed. The window can
    // be mapped again later: the folder from the command line is taken out of its member here and
    // so is opened only once. The flag set here lets requestQuit close a project first.
    g_signal_connect(window_, "map", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto& app = *static_cast<PlivarApp*>(self);
                         app.windowAppeared_ = true;
                         record("app.window.appeared", "Main window content appeared");
                         record("app.window.configured-launch-task", "Configured launch task started");
                         // The coordinator starts at most one configured launch per process.
                         app.appState_->startConfiguredLaunchIfNeeded();
                         if (auto folder = std::exchange(app.commandLineProject_, std::nullopt))
                             app.appState_->openProject(*folder, AppState::ProjectOrigin::commandLine);
                     }),
                     this);

    gtk_window_present(window_);
    record("app.lifecycle.did-finish-launching", "Application did finish launching");
    runLaunchSmokeTestIfRequested();
}

void PlivarApp::openFromCommandLine(const std::vector<Glib::RefPtr<Gio::File>>& files)
{
    // GIO emits "open" only with files, and, as the application is not
    // unique, only once, before the window exists: the map handler opens it.
    if (files.size() > 1)
        std::cerr << "plivar: one project opens at a time; only the first one given is taken\n";
    // A path that is no Next.js project folder gets the open's own error
    // screen; only what is no local path at all is refused here.
    if (auto path = files.front()->get_path(); !path.empty())
        commandLineProject_ = std::move(path);
    else
        std::cerr << "plivar: " << files.front()->get_uri() << " is not a local folder\n";
    // GIO emits "open" in place of "activate", so without this call no window would appear. The
    // folder is stored beforehand because the map handler, which runs once the window is shown,
    // picks it up.
    activate();
}

namespace {

// What a watched window's "unmap" handler needs: the application, while it lives.
struct FocusReturn {
    PlivarApp* app;
    std::weak_ptr<char> alive;
};

} // namespace

// Watches the application's list of top-level windows instead of each place that opens one. It is
// called once the main window exists, so that window can be told apart from the others.
void PlivarApp::returnFocusAfterOtherWindows()
{
    // Every window made from now on (alerts, questions, the about and
    // settings windows, the folder chooser) is watched as it appears.
    GListModel* toplevels = gtk_window_get_toplevels();
    toplevelsHandler_ = g_signal_connect(toplevels, "items-changed", G_CALLBACK(+[](GListModel* list, guint position, guint, guint added, gpointer data) {
        auto& self = *static_cast<PlivarApp*>(data);
        // Only the added range is visited: position 2 with one added looks at index 2 alone, and a
        // pure removal looks at none. Each item fetched comes with a reference, which is dropped
        // at the end of the pass.
        for (guint index = position; index < position + added; ++index) {
            auto* window = GTK_WINDOW(g_list_model_get_item(list, index));
            // Unmapping is watched rather than destruction, because the settings window is only
            // hidden when closed and must give the keyboard back each time.
            if (window != self.window_)
                g_signal_connect_data(window, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                    const auto& focusReturn = *static_cast<FocusReturn*>(data);
                    // Both values are copied out because the closure's data is deleted with the
                    // window's signal connection, which may happen before the idle callback runs.
                    std::weak_ptr<char> alive = focusReturn.alive;
                    PlivarApp* app = focusReturn.app;
                    // Once the window has gone, and whatever the server did with the keyboard then.
                    Glib::signal_idle().connect_once([app, alive] {
                        if (alive.lock())
                            app->returnFocusToMainWindow();
                    });
                }), new FocusReturn {&self, self.alive_}, +[](gpointer data, GClosure*) {
                    delete static_cast<FocusReturn*>(data);
                }, GConnectFlags(0));
            g_object_unref(window);
        }
    }), this);
}

void PlivarApp::stopReturningFocus()
{
    // The list belongs to the toolkit and outlives this object, so the handler, which points here,
    // has to be removed explicitly. The zeroed id makes a second call do nothing.
    if (toplevelsHandler_)
        g_signal_handler_disconnect(gtk_window_get_toplevels(), toplevelsHandler_);
    toplevelsHandler_ = 0;
}

void PlivarApp::returnFocusToMainWindow()
{
    // The idle callback may arrive after the teardown or while the main window is hidden;
    // presenting it then would fail or bring it back unasked.
    if (!window_ || !gtk_widget_get_mapped(GTK_WIDGET(window_)))
        return;
    // Another of the application's windows still open keeps the keyboard.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, index));
        // The state is read before the reference is dropped. Hidden windows do not count, so a
        // settings window that was closed, and therefore only hidden, does not keep the main
        // window from getting the keyboard.
        const bool otherShown = window != window_ && gtk_widget_get_mapped(GTK_WIDGET(window));
        g_object_unref(window);
        if (otherShown)
            return;
    }
    // The window keeps the control that last had its keyboard, and gets it back.
    gtk_window_present(window_);
}

bool PlivarApp::settingsWindowHasFocus() const
{
    // A window hidden while it had the focus may go on calling itself active.
    return settingsWindow_ && settingsWindow_->get_visible() && settingsWindow_->is_active();
}

void PlivarApp::closeActiveWindow()
{
    if (settingsWindowHasFocus()) {
        settingsWindow_->close();
        return;
    }
    // The main window's close goes through the quit decision.
    requestQuit();
}

void PlivarApp::showSettings()
{
    if (!appState_ || !updateStore_)
        return;
    // The window is made on first use and then kept: closing hides it, and the next call presents
    // the same one. Its shortcut and button connections are therefore made only once.
    if (!settingsWindow_) {
        settingsWindow_ = std::make_unique<SettingsWindow>(appState_->windowUIStore(), *updateStore_);
        settingsWindow_->set_hide_on_close(true);
        // Its shortcuts are the application's too (Ctrl+W closes it).
        settingsWindow_->set_application(application_);
        giveApplicationShortcutsToPopovers(GTK_WINDOW(settingsWindow_->gobj()));
        if (window_)
            gtk_window_set_transient_for(GTK_WINDOW(settingsWindow_->gobj()), window_);
        // updateBackground reads the colour from the preferences file, so the button's choice must
        // have been stored by the time this handler runs. In windowed mode the call changes
        // nothing visible.
        for (auto option : FullScreenChromeColor::allOptions)
            settingsWindow_->view().chromeColorButton(option).signal_clicked().connect(
                sigc::mem_fun(*this, &PlivarApp::updateBackground));
    }
    settingsWindow_->present();
}

void PlivarApp::toggleFullScreen()
{
    // The window manager decides; the window's full-screen observer then
    // brings the window UI store, and with it the menu's checkmark, along.
    if (!window_)
        return;
    if (gtk_window_is_fullscreen(window_))
        gtk_window_unfullscreen(window_);
    else
        gtk_window_fullscreen(window_);
}

void PlivarApp::showAbout()
{
    const auto bundle = AppUpdateStore::BundleInfo::main();
    // The suffix is fixed: version "2.3.0" is shown as "2.3.0 (1)", and a build without a version
    // as "1.0.0 (1)".
    const auto version = bundle.shortVersion.value_or("1.0.0") + " (1)";
    auto* about = adw_about_window_new();
    adw_about_window_set_application_name(ADW_ABOUT_WINDOW(about), "Plivar");
    adw_about_window_set_application_icon(ADW_ABOUT_WINDOW(about), applicationID);
    adw_about_window_set_version(ADW_ABOUT_WINDOW(about), version.c_str());
    adw_about_window_set_comments(ADW_ABOUT_WINDOW(about),
                                  "Edit a local Next.js and Tailwind CSS app visually; every change is saved to "
                                  "its source.");
    adw_about_window_set_website(ADW_ABOUT_WINDOW(about), websiteURL);
    adw_about_window_set_issue_url(ADW_ABOUT_WINDOW(about), feedbackURL);
    if (window_) {
        gtk_window_set_transient_for(GTK_WINDOW(about), window_);
        gtk_window_set_modal(GTK_WINDOW(about), TRUE);
    }
    gtk_window_present(GTK_WINDOW(about));
}

void PlivarApp::showKeyboardShortcuts()
{
    // GTK 4.8 has no alert dialog of its own; a message dialog is the modal alert.
    auto* dialog = gtk_message_dialog_new(window_, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                          "Keyboard Shortcuts");
    const auto text = keyboardShortcutsText();
    // The text is passed as an argument and not as the format, so a percent sign in it would be
    // shown as it stands.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    // A message dialog does not close itself on a response. Both the OK button and closing the
    // dialog arrive here and destroy it.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int, gpointer) {
                         gtk_window_destroy(GTK_WINDOW(self));
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

void PlivarApp::openURL(const std::string& url)
{
    if (appState_ && appState_->urlOpener())
        appState_->urlOpener()->openURL(url);
}

// -- Launch and quit -------------------------------------------------------------------------

void PlivarApp::runLaunchSmokeTestIfRequested()
{
    // Only the exact value "1" turns this on; a normal start returns here and stays open.
    if (environmentValue(environment_, "PLIVAR_LAUNCH_SMOKE_EXIT_ON_FINISH") != "1")
        return;
    // The trimmed value only tests that the path is not blank; the file is written to the path
    // exactly as given. A failed write is ignored, so the timed quit still follows and the absent
    // marker is the sign of it.
    if (const auto marker = environmentValue(environment_, "PLIVAR_LAUNCH_SMOKE_MARKER_PATH");
        marker && trimmedEnvironmentValue(environment_, "PLIVAR_LAUNCH_SMOKE_MARKER_PATH")) {
        try {
            writeFileAtomically(*marker, "launched\n");
        } catch (const std::exception&) {
        }
    }
    std::weak_ptr<char> alive = alive_;
    // Ends through requestQuit, so the test run takes the same way out as a person's quit,
    // including the close of an open project.
    Glib::signal_timeout().connect_once(
        [this, alive] {
            if (alive.lock())
                requestQuit();
        },
        kSmokeTestQuitDelay.count());
}

void PlivarApp::requestQuit()
{
    // While a close is under way, further requests are dropped, so pressing Ctrl+Q twice does not
    // start a second close.
    if (quitting_)
        return;
    // Before the window has appeared, or when nothing is open or running, there is nothing to
    // close first, and the application ends at once.
    if (!appState_ || !windowAppeared_ || !mustCloseBeforeQuit(*appState_)) {
        finishQuit();
        return;
    }
    quitting_ = true;
    std::weak_ptr<char> alive = alive_;
    spawn(closeProjectThenReply(*appState_, [this, alive](bool closed) {
        if (!alive.lock())
            return;
        // Reset before the outcome is looked at: after a refused close the application carries on,
        // and the next request must be able to try again.
        quitting_ = false;
        if (closed)
            finishQuit();
    }));
}

void PlivarApp::requestTermination()
{
    // The first signal starts a save that is waited for; a second one during that wait lands here
    // and quits without it. Without a root object there is nothing to save.
    if (terminating_ || !appState_) {
        finishQuit();
        return;
    }
    terminating_ = true;
    record("app.terminate.requested", "Termination signal received");
    std::weak_ptr<char> alive = alive_;
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // parameters into its frame, while captures would vanish with the temporary lambda at the end
    // of this statement. The root object is passed by reference and has to outlive the save.
    spawn([](AppState& appState, std::weak_ptr<char> alive, PlivarApp* self) -> Task<void> {
        // The save is given a limit, so a stuck one is not meant to hold up the termination
        // indefinitely; no question is asked on this path, unlike in requestQuit.
        auto save = appState.saveBeforeTermination(terminationSaveLimit);
        co_await std::move(save);
        if (alive.lock())
            self->finishQuit();
    }(*appState_, alive, this));
}

// The common end of each way out. The engine is stopped before the main loop is told to quit;
// run() then continues after the loop and takes the windows down.
void PlivarApp::finishQuit()
{
    if (appState_)
        appState_->engineProcess().shutDown();
    application_->quit();
}

} // namespace plivar
