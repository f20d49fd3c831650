// The built application started the way UI tests start it: a copy of the
// fixture named by PLIVAR_UI_TEST_PROJECT, its diagnostic log in
// PLIVAR_UI_TEST_APP_LOG. It reaches the editor with the fixture's page, a
// screenshot of the screen is kept for a person to look at
// (<build>/test-screenshots/plivar-launch.png), and SIGTERM quits it through
// the close path without leaving an engine or development server behind.
#include "PlivarAppProcess.hpp"

#include "Fakes/FixtureWorkspace.hpp"
#include "Fakes/RunProgram.hpp"
#include "Fakes/TestEnvironment.hpp"
#include "Support/TempDirectory.hpp"

#include <glib.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

namespace plivar {
namespace {

using app_process::PlivarAppProcess;
using app_process::logHas;

std::vector<std::string> categories(const std::vector<ChaosDiagnosticEvent>& events)
{
    std::vector<std::string> names;
    for (const auto& event : events)
        names.push_back(event.category);
    return names;
}

// Position of the first event of `category`; the end when there is none.
std::size_t indexOf(const std::vector<ChaosDiagnosticEvent>& events, const std::string& category)
{
    for (std::size_t index = 0; index < events.size(); ++index)
        if (events[index].category == category)
            return index;
    return events.size();
}

// Saves the X screen as a PNG with ImageMagick's `import`; false (with the
// reason in `why`) when the tool is missing or fails.
bool screenshotRootWindow(const std::string& path, std::string& why)
{
    gchar* tool = g_find_program_in_path("import");
    if (!tool) {
        why = "ImageMagick's import is not installed; no screenshot taken";
        return false;
    }
    std::vector<std::string> args {tool, "-window", "root", path};
    g_free(tool);
    return testing_support::runProgram(std::move(args), why);
}

TEST(PlivarAppProcessEnvironment, KeepsTheRunsEnginePortRangeButNoOtherInheritedSetting)
{
    const char* inherited[] = {"PATH=/usr/bin",
                               "PLIVAR_ENGINE_PORT_RANGE=24252-24541",
                               "PLIVAR_UI_TEST_PROJECT=/an/earlier/project",
                               "PLIVAR_AUTOMATION_SCENARIO=move-stress",
                               nullptr};
    const auto environment = app_process::applicationEnvironment(inherited, {{"PLIVAR_UI_TEST_PROJECT", "/project"}});
    EXPECT_THAT(environment, testing::UnorderedElementsAre("PATH=/usr/bin", "PLIVAR_ENGINE_PORT_RANGE=24252-24541",
                                                           "PLIVAR_UI_TEST_PROJECT=/project"));
}

class PlivarAppLaunchE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
    }

    std::map<std::string, std::string> variables(const std::string& projectPath)
    {
        return {{"PLIVAR_UI_TEST_PROJECT", projectPath},
                {"PLIVAR_UI_TEST_APP_LOG", log},
                {"PLIVAR_CONFIG_DIR", temp.filePath("config")}};
    }

    std::string output() { return readTextFileIfPresent(temp.filePath("output.txt")).value_or(""); }

    // A copy of the fixture in this run's folder; empty when it could not be made.
    std::string copyOfFixture()
    {
        const auto project = temp.filePath("workspace");
        std::filesystem::create_directories(project);
        return testing_support::copyFixtureWorkspace(project) ? project : std::string();
    }

    // Two windows' settings for one copy of the fixture, found in this run's
    // runtime folder: the first logs to `log`, the second to second.jsonl.
    struct TwoWindows {
        std::string project;
        std::map<std::string, std::string> first;
        std::map<std::string, std::string> second;
        std::string secondLog;
    };
    TwoWindows twoWindowsOnOneProject()
    {
        TwoWindows windows;
        windows.project = copyOfFixture();
        EXPECT_FALSE(windows.project.empty());
        // The windows find each other in this user's runtime folder: one of the test's own.
        const auto runtime = temp.filePath("runtime");
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        windows.first = variables(windows.project);
        windows.first["XDG_RUNTIME_DIR"] = runtime;
        windows.second = windows.first;
        windows.secondLog = temp.filePath("second.jsonl");
        windows.second["PLIVAR_UI_TEST_APP_LOG"] = windows.secondLog;
        windows.second["PLIVAR_CONFIG_DIR"] = temp.filePath("second-config");
        return windows;
    }
    std::string secondOutput() { return readTextFileIfPresent(temp.filePath("second.txt")).value_or(""); }

    TempDirectory temp;
    const std::string log = temp.filePath("app.jsonl");
};

TEST_F(PlivarAppLaunchE2E, OpensTheNamedProjectShowsItsPageAndQuitsCleanly)
{
    if (!testing_support::fixtureWorkspaceInstalled())
        GTEST_SKIP() << testing_support::missingEnvironment("the fixture's dependencies are not installed (scripts/setup)");
    const auto project = copyOfFixture();
    ASSERT_FALSE(project.empty());

    PlivarAppProcess app(variables(project), temp.filePath("output.txt"));
    ASSERT_TRUE(app.started());
    const auto events = app_process::waitForLog(
        app, log,
        [](const auto& events) {
            return (logHas(events, "navigation.preview.configured") && logHas(events, "navigation.preview.first-tree"))
                || logHas(events, "project.open.failed");
        },
        std::chrono::seconds(300));
    ASSERT_TRUE(logHas(events, "navigation.preview.configured") && logHas(events, "navigation.preview.first-tree"))
        << "the editor was never reached; log: " << testing::PrintToString(categories(events)) << "\n"
        << output();

    // The launch ran the way a UI test expects, in this order.
    const std::vector<std::string> road {"app.window.appeared",        "ui-test.launch.requested",
                                         "project.open.requested",     "engine.start.port-ready",
                                         "project.open.started-preview", "engine.ready",
                                         "navigation.preview.first-tree"};
    std::size_t previous = 0;
    for (const auto& category : road) {
        SCOPED_TRACE(category);
        const auto index = indexOf(events, category);
        ASSERT_LT(index, events.size());
        EXPECT_GE(index, previous);
        previous = index;
    }
    // The editor is configured after the first tree; on a machine too busy
    // to show the page within the configuring deadline, at that deadline.
    const auto configured = indexOf(events, "navigation.preview.configured");
    EXPECT_GT(configured, indexOf(events, "engine.ready"));
    if (configured < indexOf(events, "navigation.preview.first-tree")) {
        EXPECT_EQ(events[configured].message, "Preview configured after the configuring deadline");
    }
    const auto& ready = events[indexOf(events, "engine.ready")];
    ASSERT_TRUE(ready.metadata.contains("devServerURL"));
    EXPECT_TRUE(ready.metadata.at("devServerURL").starts_with("http://localhost:")) << ready.metadata.at("devServerURL");
    EXPECT_FALSE(logHas(events, "engine.unexpected-exit"));
    // No credentials: no sign-in was attempted.
    EXPECT_FALSE(logHas(events, "ui-test.launch.authenticated"));
    EXPECT_FALSE(logHas(events, "ui-test.launch.auth-failed"));

    // A person can look at this afterwards: the window with the page.
    const std::string screenshots = PLIVAR_TEST_SCREENSHOT_DIR;
    std::filesystem::create_directories(screenshots);
    const auto shot = screenshots + "/plivar-launch.png";
    std::string why;
    if (screenshotRootWindow(shot, why))
        std::printf("screenshot: %s\n", shot.c_str());
    else
        std::printf("%s\n", why.c_str());

    app.signal(SIGTERM);
    const auto status = app.waitForExit(std::chrono::seconds(120));
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0) << output();
    const auto closed = app_process::readLog(log);
    // A signal never waits on a dialog: the app saves what it can and quits
    // without the interactive close.
    EXPECT_TRUE(logHas(closed, "app.terminate.requested"));

    // The engine and its development server end with the application; a
    // dying child may take a moment to leave the process table.
    for (const auto& process : testing_support::processesLeftIn(project, std::chrono::seconds(60)))
        ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
}

// An application killed outright cannot stop its engine: the engine sees its
// standard input close and ends with its development server, and the project
// opens again at once.
TEST_F(PlivarAppLaunchE2E, AKilledApplicationLeavesNothingRunningAndTheProjectReopens)
{
    if (!testing_support::fixtureWorkspaceInstalled())
        GTEST_SKIP() << testing_support::missingEnvironment("the fixture's dependencies are not installed (scripts/setup)");
    const auto project = copyOfFixture();
    ASSERT_FALSE(project.empty());
    const auto reachesThePage = [&](PlivarAppProcess& app) {
        const auto events = app_process::waitForLog(
            app, log,
            [](const auto& events) {
                return logHas(events, "engine.ready") || logHas(events, "project.open.failed");
            },
            std::chrono::seconds(300));
        return logHas(events, "engine.ready");
    };

    {
        PlivarAppProcess app(variables(project), temp.filePath("output.txt"));
        ASSERT_TRUE(app.started());
        ASSERT_TRUE(reachesThePage(app)) << output();
        ASSERT_FALSE(testing_support::processesWorkingIn(project).empty()) << "no engine runs in the project";
        app.signal(SIGKILL);
        ASSERT_TRUE(app.waitForExit(std::chrono::seconds(30)));
    }
    for (const auto& process : testing_support::processesLeftIn(project, std::chrono::seconds(60)))
        ADD_FAILURE() << "left running 60 s after the application was killed: " << process.pid << " " << process.commandLine;

    std::filesystem::remove(log);
    PlivarAppProcess again(variables(project), temp.filePath("output-again.txt"));
    ASSERT_TRUE(again.started());
    EXPECT_TRUE(reachesThePage(again)) << readTextFileIfPresent(temp.filePath("output-again.txt")).value_or("");
    again.signal(SIGTERM);
    EXPECT_TRUE(again.waitForExit(std::chrono::seconds(120)));
}

TEST_F(PlivarAppLaunchE2E, AFolderThatCannotBeOpenedStillTriesTheSignInAndRecordsItsFailure)
{
    const auto missing = temp.filePath("missing");
    auto settings = variables(missing);
    settings["PLIVAR_UI_TEST_AUTH_EMAIL"] = "maya@example.com";
    settings["PLIVAR_UI_TEST_AUTH_PASSWORD"] = "correct horse battery staple";

    PlivarAppProcess app(settings, temp.filePath("output.txt"));
    ASSERT_TRUE(app.started());
    const auto events = app_process::waitForLog(
        app, log, [](const auto& events) { return logHas(events, "ui-test.launch.auth-failed"); },
        std::chrono::seconds(180));
    ASSERT_TRUE(logHas(events, "ui-test.launch.auth-failed")) << testing::PrintToString(categories(events));
    EXPECT_LT(indexOf(events, "project.open.failed"), indexOf(events, "ui-test.launch.auth-failed"));
    EXPECT_FALSE(events[indexOf(events, "ui-test.launch.auth-failed")].message.empty());
    EXPECT_FALSE(logHas(events, "ui-test.launch.authenticated"));
    EXPECT_EQ(readTextFileIfPresent(log).value_or("").find("correct horse"), std::string::npos)
        << "the password reached the log";

    // The failed open is on the startup error screen; quitting closes it.
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(60)), std::optional<int>(0)) << output();
}

// Keys a user presses in the window of the application `pid`: the window is
// given the keyboard first (the test's display has no window manager).
void pressKeysIn(pid_t pid, const std::vector<std::string>& keys)
{
    std::string why;
    std::string windows;
    ASSERT_TRUE(testing_support::runProgram({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)},
                                            why, &windows))
        << why;
    const auto window = windows.substr(0, windows.find('\n'));
    ASSERT_FALSE(window.empty()) << "no window of process " << pid;
    ASSERT_TRUE(testing_support::runProgram({"xdotool", "windowfocus", "--sync", window}, why)) << why;
    std::vector<std::string> press {"xdotool", "key", "--delay", "150"};
    press.insert(press.end(), keys.begin(), keys.end());
    ASSERT_TRUE(testing_support::runProgram(press, why)) << why;
}

std::size_t countOf(const std::vector<ChaosDiagnosticEvent>& events, const std::string& category)
{
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                  [&](const auto& event) { return event.category == category; }));
}

// Waits until the log at `path` has `count` events of `category`; the log.
std::vector<ChaosDiagnosticEvent> until(PlivarAppProcess& app, const std::string& path, const std::string& category,
                                        std::size_t count = 1)
{
    return app_process::waitForLog(
        app, path, [&](const auto& events) { return countOf(events, category) >= count; }, std::chrono::seconds(300));
}

// A key is pressed once the screen that takes it is up, with `label`
// focused, as a user sees it before pressing: the log says the open
// failed before the window shows the offers.
bool untilFocused(PlivarAppProcess& app, const std::string& path, const std::string& label, std::size_t count = 1)
{
    const auto focused = [&](const auto& events) {
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const auto& event) {
            return event.category == "app.focus.button" && event.metadata.contains("label")
                && event.metadata.at("label") == label;
        }));
    };
    return focused(app_process::waitForLog(
               app, path, [&](const auto& events) { return focused(events) >= count; }, std::chrono::seconds(300)))
        >= count;
}

// Two windows, one project: the second is told the first has it and takes it
// over with the keyboard; the first says why it lost it, and, asked to open
// it again, brings the second window forward instead.
TEST_F(PlivarAppLaunchE2E, ASecondWindowTakesTheProjectOverAndTheFirstThenBringsItForward)
{
    if (!testing_support::fixtureWorkspaceInstalled())
        GTEST_SKIP() << testing_support::missingEnvironment("the fixture's dependencies are not installed (scripts/setup)");
    const auto [project, firstSettings, secondSettings, secondLog] = twoWindowsOnOneProject();

    PlivarAppProcess first(firstSettings, temp.filePath("output.txt"));
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(logHas(until(first, log, "engine.ready", 1), "engine.ready")) << output();

    PlivarAppProcess second(secondSettings, temp.filePath("second.txt"));
    ASSERT_TRUE(second.started());
    auto events = until(second, secondLog, "project.open.failed", 1);
    ASSERT_TRUE(logHas(events, "project.open.failed")) << secondOutput();
    const auto& failed = events[indexOf(events, "project.open.failed")];
    ASSERT_TRUE(failed.metadata.contains("error"));
    EXPECT_THAT(failed.metadata.at("error"), testing::HasSubstr("open in another Plivar window"));

    // "Show Other Window" has the focus; the next control is "Take Over Here".
    ASSERT_TRUE(untilFocused(second, secondLog, "Show Other Window", 1)) << secondOutput();
    pressKeysIn(second.pid(), {"Tab", "Return"});
    const auto firstEvents = until(first, log, "project.taken-over", 1);
    EXPECT_TRUE(logHas(firstEvents, "project.taken-over")) << output();
    EXPECT_TRUE(logHas(until(second, secondLog, "engine.ready", 1), "engine.ready")) << secondOutput();
    // The first window's engine stopped as asked: nothing reads it as a crash.
    EXPECT_FALSE(logHas(app_process::readLog(log), "engine.unexpected-exit")) << output();
    EXPECT_FALSE(logHas(app_process::readLog(log), "engine.connection.lost")) << output();

    // The first window offers to open another project ("Open Another…", the
    // prominent control, has the focus) or this one again, one Shift+Tab
    // back; the second has it now, so the first offers that window, and
    // bringing it forward returns the first to its welcome screen.
    ASSERT_TRUE(untilFocused(first, log, "Open Another\u2026", 1)) << output();
    pressKeysIn(first.pid(), {"shift+Tab"});
    ASSERT_TRUE(untilFocused(first, log, "Open Again", 1)) << output();
    pressKeysIn(first.pid(), {"Return"});
    ASSERT_TRUE(logHas(until(first, log, "project.open.failed", 1), "project.open.failed")) << output();
    ASSERT_TRUE(untilFocused(first, log, "Show Other Window", 1)) << output();
    pressKeysIn(first.pid(), {"Return"});
    EXPECT_TRUE(logHas(until(second, secondLog, "app.window.raised", 1), "app.window.raised")) << secondOutput();
    EXPECT_TRUE(logHas(until(first, log, "project.open.shown-elsewhere", 1), "project.open.shown-elsewhere")) << output();
    EXPECT_FALSE(logHas(app_process::readLog(secondLog), "engine.unexpected-exit")) << secondOutput();

    for (auto* app : {&first, &second}) {
        app->signal(SIGTERM);
        const auto status = app->waitForExit(std::chrono::seconds(120));
        ASSERT_TRUE(status) << "SIGTERM did not end the application";
        EXPECT_EQ(*status, 0);
    }
    for (const auto& process : testing_support::processesLeftIn(project, std::chrono::seconds(60)))
        ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
}

// The window that lost its project to another owns nothing of it any more:
// quitting it with the keyboard leaves the new owner's dev server serving.
TEST_F(PlivarAppLaunchE2E, QuittingTheWindowThatLostTheProjectLeavesTheNewOwnersDevServerRunning)
{
    if (!testing_support::fixtureWorkspaceInstalled())
        GTEST_SKIP() << testing_support::missingEnvironment("the fixture's dependencies are not installed (scripts/setup)");
    auto [project, firstSettings, secondSettings, secondLog] = twoWindowsOnOneProject();
    // The new owner's engine listens on a port of the range's far end, as
    // when the first ports are taken.
    secondSettings["PLIVAR_ENGINE_PORT_RANGE"] = "24252-24541";

    PlivarAppProcess first(firstSettings, temp.filePath("output.txt"));
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(logHas(until(first, log, "engine.ready"), "engine.ready")) << output();
    PlivarAppProcess second(secondSettings, temp.filePath("second.txt"));
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(untilFocused(second, secondLog, "Show Other Window")) << secondOutput();
    pressKeysIn(second.pid(), {"Tab", "Return"});
    const auto ready = until(second, secondLog, "engine.ready");
    ASSERT_TRUE(logHas(ready, "engine.ready")) << secondOutput();
    const auto devServerURL = ready[indexOf(ready, "engine.ready")].metadata.at("devServerURL");
    ASSERT_TRUE(untilFocused(first, log, "Open Another\u2026")) << output();

    pressKeysIn(first.pid(), {"ctrl+q"});
    const auto status = first.waitForExit(std::chrono::seconds(120));
    ASSERT_TRUE(status) << "Ctrl+Q did not end the first window's application";
    EXPECT_EQ(*status, 0) << output();

    // Whatever the first window ended, it ended before its process did.
    std::string why;
    EXPECT_TRUE(testing_support::runProgram({"curl", "-sf", "-o", "/dev/null", devServerURL}, why))
        << "the new owner's dev server no longer serves: " << why;
    const auto after = app_process::readLog(secondLog);
    EXPECT_FALSE(logHas(after, "engine.unexpected-exit")) << secondOutput();
    EXPECT_FALSE(logHas(after, "engine.error")) << secondOutput();

    second.signal(SIGTERM);
    EXPECT_EQ(second.waitForExit(std::chrono::seconds(120)), std::optional<int>(0)) << secondOutput();
    for (const auto& process : testing_support::processesLeftIn(project, std::chrono::seconds(60)))
        ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
}

// Whether a menu of the process is on the screen: an open menu is a window
// of its own, of the menu type.
bool menuShownBy(pid_t pid)
{
    std::string windows;
    std::string why;
    if (!testing_support::runProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, why, &windows))
        return false;
    std::istringstream lines(windows);
    for (std::string window; std::getline(lines, window);) {
        std::string type;
        if (!window.empty() && testing_support::runProgram({"xprop", "-id", window, "_NET_WM_WINDOW_TYPE"}, why, &type)
            && type.find("_NET_WM_WINDOW_TYPE_MENU") != std::string::npos)
            return true;
    }
    return false;
}

// An open menu holds the keyboard, yet Ctrl+Q still quits, as the menu's own
// "Quit Plivar  Ctrl+Q" says, and the project's engine ends with the application.
TEST_F(PlivarAppLaunchE2E, CtrlQQuitsWhileTheMainMenuIsOpen)
{
    if (!testing_support::fixtureWorkspaceInstalled())
        GTEST_SKIP() << testing_support::missingEnvironment("the fixture's dependencies are not installed (scripts/setup)");
    const auto project = copyOfFixture();
    ASSERT_FALSE(project.empty());
    PlivarAppProcess app(variables(project), temp.filePath("output.txt"));
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(logHas(until(app, log, "navigation.preview.configured"), "navigation.preview.configured")) << output();

    // F10 opens the main menu, as a user reaches it from the keyboard.
    pressKeysIn(app.pid(), {"F10"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!menuShownBy(app.pid()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(menuShownBy(app.pid())) << "F10 did not open the main menu";
    // Pressed where the keyboard is: the open menu.
    std::string why;
    ASSERT_TRUE(testing_support::runProgram({"xdotool", "key", "--delay", "150", "ctrl+q"}, why)) << why;
    const auto status = app.waitForExit(std::chrono::seconds(120));
    ASSERT_TRUE(status) << "Ctrl+Q did not end the application while its menu was open";
    EXPECT_EQ(*status, 0) << output();
    EXPECT_TRUE(logHas(app_process::readLog(log), "project.close.completed")) << output();
    for (const auto& process : testing_support::processesLeftIn(project, std::chrono::seconds(60)))
        ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
}

} // namespace
} // namespace plivar
