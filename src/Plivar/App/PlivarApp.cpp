#include "Plivar/App/PlivarApp.hpp"

#include "Plivar/App/AppState.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Platform/WorkspaceURLOpener.hpp"
#include "Plivar/Services/DiskFileLoader.hpp"
#include "Plivar/Services/FileSnippetLoader.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Views/Inspector/InspectorPanel.hpp"
#include "Plivar/Views/MainWindow.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/AtomicFile.hpp"

#include <adwaita.h>
#include <giomm/simpleaction.h>
#include <glib-unix.h>
#include <glibmm/main.h>

#include <csignal>

namespace plivar {

namespace {

constexpr std::chrono::milliseconds kSmokeTestQuitDelay {250};
constexpr std::chrono::milliseconds kInitialPreviewWarmupDelay {2000};

void record(const char* category, const char* message)
{
    ChaosDiagnosticsLogger::shared().record(category, message);
}

Task<void> closeProjectThenReply(AppState& appState, std::function<void(bool)> reply)
{
    auto close = appState.closeProject(true);
    const bool closed = co_await std::move(close);
    reply(closed);
}

} // namespace

PlivarApp::PlivarApp(Environment environment)
    : environment_(std::move(environment))
{
    // Not unique: test runs start several instances side by side, and a
    // second window would only show the same root object again.
    application_ = Gtk::Application::create(applicationID, Gio::Application::Flags::NON_UNIQUE);
    application_->signal_startup().connect(sigc::mem_fun(*this, &PlivarApp::startup));
    application_->signal_activate().connect(sigc::mem_fun(*this, &PlivarApp::activate));
}

void PlivarApp::installSignalHandlers()
{
    // A terminal's Ctrl+C or a session's SIGTERM quits like Ctrl+Q does, so
    // the engine and its development server end with the application.
    auto quitOnSignal = +[](gpointer self) -> gboolean {
        static_cast<PlivarApp*>(self)->requestQuit();
        return G_SOURCE_CONTINUE;
    };
    signalSources_.push_back(g_unix_signal_add(SIGTERM, quitOnSignal, this));
    signalSources_.push_back(g_unix_signal_add(SIGINT, quitOnSignal, this));
}

PlivarApp::~PlivarApp()
{
    for (auto source : signalSources_)
        g_source_remove(source);
    disconnectFromStores();
    if (window_)
        gtk_window_destroy(window_);
    window_ = nullptr;
    if (appState_)
        appState_->engineProcess().shutDown();
    appState_.reset();
}

int PlivarApp::run(int argc, char** argv)
{
    const int status = application_->run(argc, argv);
    // The window's views read the stores, so they go first.
    disconnectFromStores();
    if (window_)
        gtk_window_destroy(window_);
    window_ = nullptr;
    mainWindow_ = nullptr;
    if (appState_)
        appState_->engineProcess().shutDown();
    return status;
}

bool PlivarApp::mustCloseBeforeQuit(AppState& appState)
{
    auto& session = appState.projectSessionStore();
    return session.projectDir() || session.phase() || session.startupError() || appState.engineProcess().isRunning();
}

void PlivarApp::startup()
{
    adw_init();
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
    record("app.lifecycle.will-finish-launching", "Application will finish launching");
    installActions();
    installSignalHandlers();
}

void PlivarApp::disconnectFromStores()
{
    for (auto& connection : storeConnections_)
        connection.disconnect();
    storeConnections_.clear();
}

void PlivarApp::installActions()
{
    application_->add_action("quit", sigc::mem_fun(*this, &PlivarApp::requestQuit));
    application_->set_accel_for_action("app.quit", "<Control>q");
    application_->add_action("open", [this] {
        if (appState_)
            appState_->openProject();
    });
    application_->set_accel_for_action("app.open", "<Control>o");
    application_->add_action("save", [this] {
        if (appState_)
            appState_->saveNow();
    });
    application_->set_accel_for_action("app.save", "<Control>s");
    application_->add_action("close", [this] {
        if (!appState_)
            return;
        if (appState_->projectSessionStore().projectDir())
            appState_->closeProjectFromCommand();
        else
            requestQuit();
    });
    application_->set_accel_for_action("app.close", "<Control>w");
    // Undo and redo have no application accelerator: a focused text field
    // keeps its own Ctrl+Z; the window's bubble-phase shortcuts take the
    // key only when nothing focused used it.
    application_->add_action("undo", [this] {
        if (appState_)
            appState_->undo();
    });
    application_->add_action("redo", [this] {
        if (appState_)
            appState_->redo();
    });
    installMenus();
    updateActionStates();
}

void PlivarApp::installMenus()
{
    auto menubar = Gio::Menu::create();
    auto file = Gio::Menu::create();
    auto openSection = Gio::Menu::create();
    openSection->append("Open…", "app.open");
    file->append_section(openSection);
    auto saveSection = Gio::Menu::create();
    saveSection->append("Save", "app.save");
    file->append_section(saveSection);
    auto closeSection = Gio::Menu::create();
    closeSection->append("Close", "app.close");
    closeSection->append("Quit", "app.quit");
    file->append_section(closeSection);
    menubar->append_submenu("File", file);

    auto edit = Gio::Menu::create();
    editSection_ = Gio::Menu::create();
    edit->append_section(editSection_);
    menubar->append_submenu("Edit", edit);
    application_->set_menubar(menubar);
}

void PlivarApp::updateActionStates()
{
    const bool hasState = appState_ != nullptr;
    auto enable = [this](const char* name, bool enabled) {
        if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(application_->lookup_action(name)))
            action->set_enabled(enabled);
    };
    enable("undo", hasState && appState_->canUndo());
    enable("redo", hasState && appState_->canRedo());
    enable("open", true);
    enable("save", true);
    enable("close", true);
    enable("quit", true);

    if (!editSection_)
        return;
    editSection_->remove_all();
    auto undo = Gio::MenuItem::create(hasState ? appState_->undoTitle() : "Undo", "app.undo");
    undo->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create("<Control>z"));
    editSection_->append_item(undo);
    auto redo = Gio::MenuItem::create(hasState ? appState_->redoTitle() : "Redo", "app.redo");
    redo->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create("<Shift><Control>z"));
    editSection_->append_item(redo);
}

void PlivarApp::installWindowShortcuts()
{
    auto* controller = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_BUBBLE);
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Control>z"), gtk_named_action_new("app.undo")));
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Shift><Control>z"), gtk_named_action_new("app.redo")));
    gtk_widget_add_controller(GTK_WIDGET(window_), controller);
}

void PlivarApp::installInspector()
{
    inspectorPanel_ = Gtk::make_managed<InspectorPanel>(appState_->selectionStore(), *appState_);
    mainWindow_->setInspectorContent(*inspectorPanel_);

    auto refreshSelectedNode = [this] {
        const auto& domId = appState_->selectionStore().selectedDomId();
        const auto* node = domId ? appState_->treeState().nodeForDomId(*domId) : nullptr;
        inspectorPanel_->setSelectedNode(node ? std::optional<DomTreeNode>(*node) : std::nullopt);
    };
    storeConnections_.push_back(appState_->selectionStore().changed.connect(refreshSelectedNode));
    storeConnections_.push_back(appState_->treeState().changed.connect(refreshSelectedNode));
    storeConnections_.push_back(appState_->projectSessionStore().changed.connect(
        [this] { inspectorPanel_->setProjectDir(appState_->projectSessionStore().projectDir()); }));
    storeConnections_.push_back(appState_->editingStore().sessionHistory().changed.connect(
        sigc::mem_fun(*this, &PlivarApp::updateActionStates)));
    inspectorPanel_->setProjectDir(appState_->projectSessionStore().projectDir());
}

void PlivarApp::activate()
{
    if (window_) {
        gtk_window_present(window_);
        return;
    }

    auto urlOpener = std::make_shared<WorkspaceURLOpener>();
    appState_ = std::make_unique<AppState>(AppState::Collaborators {.environment = environment_}, urlOpener,
                                           FileSnippetLoader {std::make_shared<DiskFileLoader>()},
                                           kInitialPreviewWarmupDelay);

    auto* window = ADW_APPLICATION_WINDOW(adw_application_window_new(application_->gobj()));
    window_ = GTK_WINDOW(window);
    gtk_window_set_default_size(window_, defaultWidth, defaultHeight);

    mainWindow_ = Gtk::make_managed<MainWindow>(*appState_, appState_->projectSessionStore(),
                                                appState_->windowUIStore(), appState_->engineProcess(),
                                                appState_->engineClient(), urlOpener);
    adw_application_window_set_content(window, GTK_WIDGET(mainWindow_->gobj()));
    installInspector();
    installWindowShortcuts();
    updateActionStates();

    g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                         static_cast<PlivarApp*>(self)->requestQuit();
                         return TRUE;
                     }),
                     this);
    g_signal_connect(window_, "map", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto& app = *static_cast<PlivarApp*>(self);
                         if (app.windowAppeared_)
                             return;
                         app.windowAppeared_ = true;
                         record("app.window.appeared", "Main window content appeared");
                         record("app.window.configured-launch-task", "Configured launch task started");
                         app.appState_->startConfiguredLaunchIfNeeded();
                     }),
                     this);

    gtk_window_present(window_);
    record("app.lifecycle.did-finish-launching", "Application did finish launching");
    runLaunchSmokeTestIfRequested();
}

void PlivarApp::runLaunchSmokeTestIfRequested()
{
    if (environmentValue(environment_, "PLIVAR_LAUNCH_SMOKE_EXIT_ON_FINISH") != "1")
        return;
    if (const auto marker = environmentValue(environment_, "PLIVAR_LAUNCH_SMOKE_MARKER_PATH");
        marker && trimmedEnvironmentValue(environment_, "PLIVAR_LAUNCH_SMOKE_MARKER_PATH")) {
        try {
            writeFileAtomically(*marker, "launched\n");
        } catch (const std::exception&) {
        }
    }
    Glib::signal_timeout().connect_once([this] { requestQuit(); }, kSmokeTestQuitDelay.count());
}

void PlivarApp::requestQuit()
{
    if (quitting_)
        return;
    if (!appState_ || !windowAppeared_ || !mustCloseBeforeQuit(*appState_)) {
        finishQuit();
        return;
    }
    quitting_ = true;
    spawn(closeProjectThenReply(*appState_, [this](bool closed) {
        quitting_ = false;
        if (closed)
            finishQuit();
    }));
}

void PlivarApp::finishQuit()
{
    if (appState_)
        appState_->engineProcess().shutDown();
    application_->quit();
}

} // namespace plivar
