// The status bar over a real engine process manager (running a fake engine
// script that writes its port file) and a real engine client (over a fake
// WebSocket): every published change redraws it, and the window UI store's
// flag shows and hides it. Screenshots go to the build directory's
// test-screenshots/plivar-status-bar-*.png.
#include "Plivar/Views/StatusBar.hpp"

#include "Fakes/FakeEngineProcess.hpp"
#include "Fakes/FakeHttpTransport.hpp"
#include "Fakes/FakeWebSocket.hpp"
#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Support/TempDirectory.hpp"
#include "ViewTestSupport.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace plivar {
namespace {

using namespace view_test;
using Indicator = StatusBarPresentation::Indicator;

// Creates the parent directories and writes a shell script. The stream is a temporary, so the file
// is written out and closed at the end of that statement, before it is made executable or run.
void writeExecutable(const std::string& path, const std::string& body)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

// The strings are taken by value so that they live in the coroutine while it is suspended. The
// manager and the flag are references and must outlive it.
Task<void> startEngine(EngineProcessManager& manager, std::string project, std::string node, bool& done)
{
    try {
        co_await manager.start(std::move(project), std::move(node), [](const std::string&) {});
    } catch (const std::exception& error) {
        ADD_FAILURE() << "engine did not start: " << error.what();
    }
    // Set after a failure as well, so that whoever waits for the flag stops waiting and the
    // reported error is what the test shows.
    done = true;
}

// The bar has two indicators with separate sources. The process manager decides the dev server's
// state and supplies the port number, and the client decides whether the engine is connected.
// Tests move one source at a time and read the bar back as strings.
class StatusBarGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb";
        std::filesystem::create_directories(project());
        // A fake `node` that runs the engine script with the shell; the
        // engine writes its port file and waits to be stopped.
        writeExecutable(tree.filePath("node/bin/node"), "exec /bin/sh \"$@\"\n");
        // Publishing the port is what lets the start complete. The sleep then keeps the process
        // alive, and exec puts it in the shell's place so that no second process is left to stop.
        writeExecutable(engineScript(), testing_support::publishEnginePortCommand("24242") + "exec sleep 600\n");
        // Made only once the scripts exist. Its environment is spelled out, so the engine path
        // comes from here and not from the machine running the test.
        engineProcess = std::make_unique<EngineProcessManager>(
            logger, Environment { { "PATH", "/usr/bin:/bin" }, { "PLIVAR_ENGINE_PATH", engineScript() } });

        windowUI.setStatusBarVisible(true);
        window = new Gtk::Window();
        window->set_default_size(560, 90);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        auto* content = Gtk::make_managed<Gtk::Box>();
        // Takes up the spare height, so the bar below it keeps its natural height.
        content->set_vexpand(true);
        column->append(*content);
        bar = Gtk::make_managed<StatusBar>(*engineProcess, client, windowUI);
        column->append(*bar);
        window->set_child(*column);
        ASSERT_TRUE(presentAndSettle(*window));
    }

    void TearDown() override
    {
        // The window was made with new and is deleted here. It goes before the process manager
        // because the bar inside it was built on a reference to that manager.
        window->destroy();
        delete window;
        client.disconnect();
        engineProcess.reset();
        runPendingEvents();
    }

    std::string project() const { return tree.filePath("project"); }
    std::string engineScript() const { return tree.filePath("engine/dist/cli/index.js"); }

    void startEngineProcess()
    {
        bool done = false;
        TaskHandle start;
        // The handle is declared after the flag and is therefore destroyed before it, so the
        // coroutine cannot write to a flag that is gone.
        start.start(startEngine(*engineProcess, project(), tree.filePath("node/bin/node"), done));
        // Time stands still unless the manual clock is moved, so the helper has to drive the start
        // until the flag is set.
        ASSERT_TRUE(testing_support::driveEngineStartOnManualClock(clock, *engineProcess, project(), [&] { return done; }))
            << "the fake engine neither published its port nor ended";
    }

    void connectClient()
    {
        // The client uses the port that the fake script publishes. The socket exists only after
        // this call, and it counts as open only when the next line opens it by hand.
        runUntilComplete(client.connect(24242, "s3cret"));
        sockets->latest().open();
        runPendingEvents();
    }

    // What the bar shows on screen: the two indicator texts and whether each dot is green.
    std::vector<std::string> shown()
    {
        // Waits for frames first, so that changes just published are already drawn.
        EXPECT_TRUE(waitForFrames(*window));
        std::vector<std::string> texts = shownLabelTexts(*bar);
        std::vector<std::string> dots;
        for (auto* box : descendants<Gtk::Box>(*bar)) {
            if (box->has_css_class("plivar-status-dot"))
                dots.push_back(box->has_css_class("up") ? "green" : "red");
        }
        std::vector<std::string> result;
        // Dots and texts are paired by position, giving for example "green Engine: connected
        // (24242)". The loop ends with the shorter list, so a missing dot or text shows up as a
        // missing entry.
        for (std::size_t index = 0; index < texts.size() && index < dots.size(); ++index)
            result.push_back(dots[index] + " " + texts[index]);
        return result;
    }

    void screenshot(const std::string& name)
    {
        const auto path = view_test::screenshotPath("plivar-status-bar-" + name);
        EXPECT_TRUE(savePng(*window, path)) << path;
    }

    TempDirectory tree;
    // Stands before the scope that installs it, so the scope ends before the clock is destroyed.
    ManualClock clock;
    ScopedClock useManualClock { clock };
    ChaosDiagnosticsLogger logger { Environment { { "PLIVAR_UI_TEST_APP_LOG", tree.filePath("log.jsonl") } } };
    std::unique_ptr<EngineProcessManager> engineProcess;
    std::shared_ptr<FakeWebSocketFactory> sockets = std::make_shared<FakeWebSocketFactory>();
    // Holds a pointer to the logger and shares the socket factory, so both are declared above it.
    EngineClient client { std::make_shared<FakeHttpTransport>(), sockets, EngineClient::defaultReconnectDelay, &logger };
    WindowUIStore windowUI;
    Gtk::Window* window = nullptr;
    StatusBar* bar = nullptr;
};

TEST_F(StatusBarGuiTest, FollowsTheEngineThroughStartConnectionStopAndDisconnection)
{
    using testing::ElementsAre;

    EXPECT_THAT(shown(), ElementsAre("red Engine: disconnected", "red Dev server: stopped"));
    screenshot("idle");

    startEngineProcess();
    ASSERT_EQ(engineProcess->enginePort(), 24242);
    // The process runs but no client has connected, so only the second indicator changes.
    EXPECT_THAT(shown(), ElementsAre("red Engine: disconnected", "green Dev server: running"));
    screenshot("running-disconnected");

    connectClient();
    ASSERT_TRUE(client.isConnected());
    EXPECT_THAT(shown(), ElementsAre("green Engine: connected (24242)", "green Dev server: running"));
    EXPECT_EQ(bar->engineIndicator(), (Indicator { true, "Engine: connected (24242)" }));
    screenshot("connected");

    // The engine is stopping: the port is cleared while the socket still
    // reports a connection. Dot and text agree.
    engineProcess->stop();
    ASSERT_TRUE(client.isConnected());
    // The client is still connected to 24242, yet the number is gone from the text, because it is
    // taken from the process manager.
    EXPECT_THAT(shown(), ElementsAre("green Engine: connected", "red Dev server: stopped"));
    screenshot("connected-without-port");

    client.disconnect();
    runPendingEvents();
    EXPECT_THAT(shown(), ElementsAre("red Engine: disconnected", "red Dev server: stopped"));
}

TEST_F(StatusBarGuiTest, HidingRemovesTheWholeBarAndShowingDrawsTheCurrentValues)
{
    // Measured before hiding, to compare with the height after the bar returns.
    const int heightShown = bar->get_height();
    EXPECT_GT(heightShown, 0);

    windowUI.setStatusBarVisible(false);
    ASSERT_TRUE(waitForFrames(*window));
    EXPECT_FALSE(bar->get_mapped());
    for (auto* separator : descendants<Gtk::Separator>(*bar))
        EXPECT_FALSE(separator->get_mapped()) << "the divider goes with the bar";

    // Changes while hidden are drawn as soon as the bar is back.
    startEngineProcess();
    windowUI.setStatusBarVisible(true);
    // Checked without waiting for a frame: showing the bar takes effect at once.
    EXPECT_TRUE(bar->get_mapped());
    EXPECT_THAT(shown(), testing::ElementsAre("red Engine: disconnected", "green Dev server: running"));
    EXPECT_EQ(bar->get_height(), heightShown);
}

} // namespace
} // namespace plivar
