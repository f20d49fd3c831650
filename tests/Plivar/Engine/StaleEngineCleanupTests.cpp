/*
 * Runs the stale process cleanup and the open-elsewhere query of EngineProcessManager against real
 * processes, and checks which of them end and which survive. The fixture writes Node scripts that
 * imitate an engine, lays out two project folders in a temporary directory, and ends what a test
 * started. A typical test starts a process, waits until it is visible from outside, points a port
 * file at it if one is needed, runs the cleanup and then polls the process. The port file is the
 * shared state: the fake engine writes it, the tests overwrite it, and the cleanup is expected to
 * delete it. The last two tests check the command line matchers on plain argument lists and start
 * nothing.
 */
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Fakes/TestEnvironment.hpp"
#include "Plivar/Engine/NodeDetector.hpp"
#include "Plivar/Engine/ProcessTable.hpp"
#include "Plivar/Models/StartupError.hpp"

#include "ProcessTestSupport.hpp"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <deque>

namespace plivar {
namespace {

using processtest::SpawnedProcess;
using processtest::readFile;
using processtest::writeFile;
using testing::ElementsAre;

// A stand-in engine: listens on a free port and writes it to the port file
// of the project it was started for, like the real one.
constexpr const char* fakeEngineSource = R"js(
const fs = require("fs"), net = require("net"), path = require("path");
const dir = process.argv[process.argv.length - 1];
if (__filename.includes("ignoring")) process.on("SIGTERM", () => {});
const server = net.createServer().listen(0, "127.0.0.1", () => {
  const folder = path.join(dir, ".plivar", "engine");
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, "engine.port.tmp"), server.address().port + "\n");
  fs.renameSync(path.join(folder, "engine.port.tmp"), path.join(folder, "engine.port"));
});
)js";

class StaleEngineCleanupTest : public testing::Test {
protected:
    // A skip here keeps the test body from running, so the tests can dereference node_ without
    // checking it.
    void SetUp() override
    {
        node_ = NodeDetector::findSystemNode(processEnvironment());
        if (!node_)
            GTEST_SKIP() << testing_support::missingEnvironment("needs Node.js");
        // All three scripts have the same source; their paths make the difference. "ignoring" in
        // the path makes the script ignore SIGTERM, and other/listener.js lacks the
        // dist/cli/index.js ending that marks an engine.
        writeFile(tree.filePath("engine/dist/cli/index.js"), fakeEngineSource);
        writeFile(tree.filePath("ignoring/dist/cli/index.js"), fakeEngineSource);
        writeFile(tree.filePath("other/listener.js"), fakeEngineSource);
        std::filesystem::create_directories(project());
        std::filesystem::create_directories(sibling());
    }

    // SpawnedProcess has no destructor that ends its process, so this loop is what stops the
    // survivors, also after a failed ASSERT has left the test early. Processes already collected
    // are left alone, because kill() polls first.
    void TearDown() override
    {
        for (auto& process : processes)
            process.kill();
        // Runs what is still ready on the main loop while the fixture's members exist.
        runPendingEvents();
    }

    std::string project() const { return tree.filePath("x/app"); }
    // The name begins with the whole of project()'s path, so a match by plain string prefix would
    // confuse the two.
    std::string sibling() const { return tree.filePath("x/app2"); }
    static std::string portFile(const std::string& dir) { return dir + "/.plivar/engine/engine.port"; }

    // Runs `script start <dir>` and waits for the port it listens on.
    std::pair<SpawnedProcess*, int> run(const std::string& script, const std::string& dir)
    {
        // A port file left by an earlier run would satisfy the wait below at once, with the port
        // of a different process.
        std::filesystem::remove(portFile(dir));
        processes.push_back(processtest::spawnProcess({*node_, tree.filePath(script), "start", dir}));
        std::optional<int> port;
        // The fake engine renames a finished temporary file into place, so a file that can be read
        // is complete. After a timeout the test goes on with port 0; a caller that depends on the
        // port has to check it.
        EXPECT_TRUE(processtest::eventually([&] {
            if (const auto text = readFile(portFile(dir)))
                port = EngineProcessManager::parsePort(*text);
            return port.has_value();
        }));
        return {&processes.back(), port.value_or(0)};
    }

    // Runs one whole cleanup for project() and returns when it is complete. The clock is declared
    // before the ScopedClock that installs it, so it outlives that use.
    void cleanUp()
    {
        ManualClock clock;
        ScopedClock useManualClock(clock);
        runUntilComplete(EngineProcessManager::killStaleProcesses(project()), clock);
    }

    TempDirectory tree;
    std::optional<std::string> node_;
    // A deque, because run() hands out pointers to its elements and tests hold references to them:
    // adding at the end of a deque leaves these valid, where a vector could move its elements.
    std::deque<SpawnedProcess> processes;
};

TEST_F(StaleEngineCleanupTest, EndsThisProjectsEngineAndDeletesBothPortFiles)
{
    auto [engine, port] = run("engine/dist/cli/index.js", project());
    // No process of this test is started on port 3000. The file must be deleted all the same.
    writeFile(project() + "/.plivar/engine/dev-server.port", "3000\n");

    // Only the listener counts, not a process connected to it (this one).
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The client socket has the same port as its remote end, so a lookup that took any socket
    // mentioning the port would list this test's own process too.
    EXPECT_THAT(listeningProcessIDs({port})[port], ElementsAre(engine->pid));
    ::close(client);

    cleanUp();
    EXPECT_TRUE(engine->endsWithin(std::chrono::seconds(10)));
    // The status was filled in by the poll inside endsWithin. This script installs no SIGTERM
    // handler, so it ends by the signal itself and not by a normal exit.
    EXPECT_TRUE(WIFSIGNALED(engine->status));
    EXPECT_FALSE(std::filesystem::exists(portFile(project())));
    EXPECT_FALSE(std::filesystem::exists(project() + "/.plivar/engine/dev-server.port"));
}

TEST_F(StaleEngineCleanupTest, AnEngineThatIgnoresSigtermIsKilled)
{
    // The empty SIGTERM handler is chosen by the script's path, so the process survives the polite
    // request and the cleanup has to go further.
    auto [engine, port] = run("ignoring/dist/cli/index.js", project());
    cleanUp();
    // The status means something only once the process has been collected, hence ASSERT here and
    // not EXPECT.
    ASSERT_TRUE(engine->endsWithin(std::chrono::seconds(10)));
    ASSERT_TRUE(WIFSIGNALED(engine->status));
    EXPECT_EQ(WTERMSIG(engine->status), SIGKILL);
}

TEST_F(StaleEngineCleanupTest, WhatHoldsThePortFilesPortIsSparedUnlessItIsThisProjectsEngine)
{
    // A sibling folder whose name starts with this project's name, and a
    // program with this project's arguments that is not the engine.
    auto [siblingEngine, siblingPort] = run("engine/dist/cli/index.js", sibling());
    // This listener writes its port into project()'s own port file, just as an engine would; only
    // the script path tells it apart.
    auto [listener, listenerPort] = run("other/listener.js", project());

    // Each round names a living but foreign listener in this project's port file. The file must go
    // although its process is spared.
    for (const int port : {siblingPort, listenerPort}) {
        writeFile(portFile(project()), std::to_string(port) + "\n");
        cleanUp();
        EXPECT_FALSE(std::filesystem::exists(portFile(project())));
    }
    EXPECT_FALSE(siblingEngine->poll());
    EXPECT_FALSE(listener->poll());
    EXPECT_FALSE(EngineProcessManager::isPlivarEngineProcess(siblingEngine->pid, project()));
    // The same process does match its own project, here with a trailing slash, which shows that
    // the refusal above comes from the project folder and not from the script.
    EXPECT_TRUE(EngineProcessManager::isPlivarEngineProcess(siblingEngine->pid, sibling() + "/"));
    EXPECT_FALSE(EngineProcessManager::isPlivarEngineProcess(listener->pid, project()));
}

// A stand-in `next dev`: listens on the port its arguments name.
constexpr const char* fakeNextSource = R"js(
const port = Number(process.argv[process.argv.indexOf("-p") + 1]);
require("net").createServer().listen(port, "127.0.0.1");
)js";

// Binds to port 0, which makes the kernel pick a free port, and reads the number back with
// getsockname. The probe is closed before returning so that the fake dev server can bind the same
// port.
int unusedPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// A dev server that outlived its engine holds the project's .next folder, and
// Next.js refuses to start a second one: the start's cleanup stops its whole
// group, but only when its leader is proven to be this project's `next dev`.
TEST_F(StaleEngineCleanupTest, StopsTheDevServerThatThePortFileNamesWhenItIsThisProjects)
{
    // Every case runs this same script with the same kind of arguments. Only the working folder,
    // the environment and the process group differ, so these alone decide the outcome.
    const std::string next = project() + "/node_modules/next/dist/bin/next";
    writeFile(next, fakeNextSource);
    // The resolved path, without symbolic links, is what the shadow copy case passes as the
    // project root.
    const std::string realProject = std::filesystem::canonical(project()).string();
    struct Case {
        const char* name;
        std::string workingDirectory;
        std::vector<std::string> prefix; // before node: runs it in a group of its own, maybe with an environment
        bool stopped;
    };
    // The second and fourth cases share a working folder outside both projects, so the environment
    // variable alone separates them. The last one has no setsid and so stays in the test's own
    // process group: a signal to that group would hit the test as well.
    const Case cases[] = {
        {"in the project", project(), {"setsid"}, true},
        {"a shadow copy naming the project", tree.path(), {"setsid", "env", "PLIVAR_ENGINE_PROJECT_ROOT=" + realProject}, true},
        {"another project's", sibling(), {"setsid"}, false},
        {"a shadow copy of another project", tree.path(), {"setsid", "env", "PLIVAR_ENGINE_PROJECT_ROOT=" + sibling()}, false},
        {"in the test's own process group", project(), {}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const int port = unusedPort();
        std::vector<std::string> arguments;
        // The spawn flags ask for no PATH search, so the short words of the table become absolute
        // paths.
        for (const auto& word : test.prefix)
            arguments.push_back(word == "setsid" ? "/usr/bin/setsid" : word == "env" ? "/usr/bin/env" : word);
        for (const std::string& word : {*node_, next, std::string("dev"), std::string("-p"), std::to_string(port),
                                        std::string("-H"), std::string("localhost")})
            arguments.push_back(word);
        // setsid and env replace themselves with the program they are given, so the pid returned
        // here becomes the Node process, and with setsid also the leader of its group.
        processes.push_back(processtest::spawnProcess(arguments, test.workingDirectory));
        auto& server = processes.back();
        // The cleanup starts from the port, so the server must be listening before the port file
        // names it.
        ASSERT_TRUE(processtest::eventually([&] { return listeningProcessIDs({port}).count(port) > 0; }));
        writeFile(project() + "/.plivar/engine/dev-server.port", std::to_string(port) + "\n");

        cleanUp();
        if (test.stopped)
            EXPECT_TRUE(server.endsWithin(std::chrono::seconds(10)));
        else
            EXPECT_FALSE(server.poll()) << "a dev server that is not this project's was stopped";
        // Checked for spared servers too: the port file is deleted whatever happens to the process
        // it names.
        EXPECT_FALSE(std::filesystem::exists(project() + "/.plivar/engine/dev-server.port"));
        // A spared server is ended here, so that it is not still running in the project when the
        // next case starts.
        server.kill();
    }
}

TEST_F(StaleEngineCleanupTest, StopsEveryProcessLeftOfThisProjectsDevServerWhateverBecameOfItsLeader)
{
    // A `next-server` whose leader was killed together with its engine: no
    // leader, no `next dev` command line, parent 1. It carries the project
    // root the engine gives its dev server, and runs in the project or in a
    // shadow copy of it.
    const std::string realProject = std::filesystem::canonical(project()).string();
    // This folder lies outside x/app, so its path does not lead back to the project; only the root
    // in the environment does.
    const std::string shadow = tree.filePath("plivar-shadow-Ab12Cd/app");
    std::filesystem::create_directories(shadow);
    // Setting the title overwrites the command line that other processes see, and the interval
    // keeps Node from exiting at once.
    const std::string server = "process.title = 'next-server (v16.5.1)'; setInterval(() => {}, 1000)";
    struct Case {
        const char* name;
        std::string workingDirectory;
        // Without a value the variable is missing from the process's environment, as for a server
        // the user started.
        std::optional<std::string> root; // PLIVAR_ENGINE_PROJECT_ROOT
        bool stopped;
    };
    // Both signs are needed. The right root in an unrelated folder is spared, as is the right
    // folder with no root, while a shadow folder is judged by the root: the same one is stopped
    // for this project and spared for the sibling.
    const Case cases[] = {
        {"in the project", project(), realProject, true},
        {"in a folder of the project", project() + "/.next", realProject, true},
        {"in a shadow copy", shadow, realProject, true},
        {"another project's", sibling(), sibling(), false},
        {"another project's shadow copy", shadow, sibling(), false},
        {"the user's own, in the project", project(), std::nullopt, false},
        {"naming the project, elsewhere", tree.path(), realProject, false},
    };
    std::filesystem::create_directories(project() + "/.next");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Removes a value inherited from the test's own environment first, which would otherwise
        // reach the case that must have none.
        std::vector<std::string> arguments {"/usr/bin/env", "-u", "PLIVAR_ENGINE_PROJECT_ROOT"};
        if (test.root)
            arguments.push_back("PLIVAR_ENGINE_PROJECT_ROOT=" + *test.root);
        for (const std::string& word : {*node_, std::string("-e"), server})
            arguments.push_back(word);
        processes.push_back(processtest::spawnProcess(arguments, test.workingDirectory));
        auto& process = processes.back();
        // Until the script has set its title, the process still shows the command line of env or
        // node, and the cleanup would be judging something else.
        ASSERT_TRUE(processtest::eventually([&] {
            const auto seen = processArguments(process.pid);
            return seen && !seen->empty() && seen->front().starts_with("next-server");
        }));

        // This test writes no port file, so the process has to be found without one.
        cleanUp();
        if (test.stopped)
            EXPECT_TRUE(process.endsWithin(std::chrono::seconds(10)));
        else
            EXPECT_FALSE(process.poll()) << "a process that is not this project's dev server's was stopped";
        process.kill();
    }
}

TEST_F(StaleEngineCleanupTest, AnEngineAnotherRunningApplicationStartedIsOpenElsewhereNotStale)
{
    // Started by this process (a previous start of ours): not elsewhere.
    auto [own, ownPort] = run("engine/dist/cli/index.js", project());
    // An engine that did not start would also give no result below, so the check is worth
    // something only with a real port.
    ASSERT_GT(ownPort, 0);
    EXPECT_EQ(EngineProcessManager::engineOpenElsewhere(project()), std::nullopt);
    own->kill();

    // Started by another process that still runs and holds its lifeline (a
    // pipe, as the application's), as another window's application.
    if (!std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << testing_support::missingEnvironment("needs /usr/bin/python3 to hold a pipe");
    // The launcher keeps the write end of the engine's stdin pipe open for as long as it sleeps,
    // and stays the engine's parent.
    const std::string launcher = "import subprocess, sys, time\n"
                                 "subprocess.Popen([sys.argv[1], sys.argv[2], 'start', sys.argv[3]], stdin=subprocess.PIPE)\n"
                                 "time.sleep(600)\n";
    // The first engine's file is still here and would end the wait below before the new engine has
    // started.
    std::filesystem::remove(portFile(project()));
    processes.push_back(processtest::spawnProcess(
        {"/usr/bin/python3", "-c", launcher, *node_, tree.filePath("engine/dist/cli/index.js"), project()}));
    ASSERT_TRUE(processtest::eventually([&] { return readFile(portFile(project())).has_value(); }));
    std::optional<pid_t> elsewhere;
    ASSERT_TRUE(processtest::eventually([&] { return (elsewhere = EngineProcessManager::engineOpenElsewhere(project())).has_value(); }));
    // The result is the engine's own pid, not that of the application that started it: its parent
    // is the launcher.
    EXPECT_EQ(parentProcessID(*elsewhere), processes.back().pid);
    EXPECT_EQ(EngineProcessManager::engineOpenElsewhere(sibling()), std::nullopt);

    // Opening it here says so in the user's terms: a window, not a process.
    {
        EngineProcessManager manager(ChaosDiagnosticsLogger::shared(),
            Environment {{"PLIVAR_ENGINE_PATH", tree.filePath("engine/dist/cli/index.js")}});
        // Covers both the call and the run to completion, so the error is caught whichever of them
        // throws it.
        try {
            auto starting = manager.start(project(), *node_, nullptr);
            runUntilComplete(std::move(starting));
            ADD_FAILURE() << "started an engine beside another window's";
        } catch (const StartupError& error) {
            EXPECT_TRUE(error.offersOtherWindow());
            // The message may contain neither the engine's pid nor the word "process".
            EXPECT_EQ(std::string(error.what()).find(std::to_string(*elsewhere)), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).find("process"), std::string::npos) << error.what();
        }
    }

    // Its application gone (the launcher killed), the engine is an orphan whose lifeline nobody holds: stale.
    processes.back().kill();
    // The fake engine does not read its stdin, so it outlives the launcher. It was the launcher's
    // child and is not in the fixture's list, so the test has to end it itself.
    EXPECT_TRUE(processtest::eventually([&] { return !EngineProcessManager::engineOpenElsewhere(project()); }));
    ::kill(*elsewhere, SIGKILL);
}

// Root may read every process; another user's is still never taken for an
// engine of this user's, however it names itself, nor signalled.
TEST_F(StaleEngineCleanupTest, AnotherUsersProcessIsNeitherOpenElsewhereNorStale)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << testing_support::missingEnvironment("needs root to run a process as another user");
    // A folder the other user may read, with an engine of the same shape, for this user's project.
    TempDirectory theirs;
    ::chmod(theirs.path().c_str(), 0755);
    const auto script = theirs.filePath("engine/dist/cli/index.js");
    writeFile(script, fakeEngineSource);
    const auto project = theirs.filePath("app");
    std::filesystem::create_directories(project + "/.plivar/engine");
    // This test creates the folders as root, but the engine runs as user 65534 and must create its
    // port file in the innermost one.
    for (const auto& dir : {theirs.filePath("engine"), theirs.filePath("engine/dist"), theirs.filePath("engine/dist/cli"), project,
                            project + "/.plivar", project + "/.plivar/engine"})
        ::chmod(dir.c_str(), 0777);
    const std::string launcher = "import subprocess, sys, time\n"
                                 "subprocess.Popen([sys.argv[1], sys.argv[2], 'start', sys.argv[3]], stdin=subprocess.PIPE)\n"
                                 "time.sleep(600)\n";
    // setpriv gives up root and then becomes the launcher, which starts the engine under the same
    // user. The working folder "/" does not depend on access to the test's own.
    processes.push_back(processtest::spawnProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                   "/usr/bin/python3", "-c", launcher, *node_, script, project},
                                                  "/"));
    ASSERT_TRUE(processtest::eventually([&] { return readFile(portFile(project)).has_value(); }));
    const auto port = EngineProcessManager::parsePort(*readFile(portFile(project)));
    ASSERT_TRUE(port);
    // Found the way root sees it, not through the table under test.
    pid_t engine = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        // Entries of /proc that are not all digits are no processes, and std::stoi would throw on
        // many of them.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto arguments = processArguments(std::stoi(name));
        // The launcher has the script among its arguments too, but further back: its second
        // argument is "-c". Only the engine has the script in second place.
        if (arguments && arguments->size() > 1 && (*arguments)[1] == script)
            engine = std::stoi(name);
    }
    ASSERT_GT(engine, 0);

    // The port is in use, as its file shows, yet the table must not report its holder, even to
    // root.
    EXPECT_TRUE(listeningProcessIDs({*port}).empty());
    EXPECT_EQ(EngineProcessManager::engineOpenElsewhere(project), std::nullopt);
    EXPECT_TRUE(EngineProcessManager::staleEngineProcesses(project).empty());
    ManualClock clock;
    ScopedClock useManualClock(clock);
    runUntilComplete(EngineProcessManager::killStaleProcesses(project), clock);
    // The engine is not a child of this test, so waitpid cannot tell its state; /proc can.
    EXPECT_FALSE(processtest::isDeadOrZombie(engine)) << "another user's process was signalled";
    ::kill(engine, SIGKILL);
}

TEST(EngineCommandLineTest, ADevServerIsNextDevOnTheGivenPortOnly)
{
    const std::string next = "/x/app/node_modules/next/dist/bin/next";
    const std::vector<std::pair<std::vector<std::string>, bool>> cases {
        {{"/usr/bin/node", next, "dev", "-p", "4100", "-H", "localhost"}, true},
        {{"/usr/bin/node", next, "dev", "-p", "4100", "-H", "127.0.0.1"}, true},
        {{"/usr/bin/node", next, "dev", "-p", "4101", "-H", "localhost"}, false},
        {{"/usr/bin/node", next, "start", "-p", "4100", "-H", "127.0.0.1"}, false},
        {{"/usr/bin/node", next, "dev", "-p", "4100"}, false},
        {{"/usr/bin/node", next, "dev", "-p", "4100", "-H", "0.0.0.0"}, false},
        {{"/usr/bin/node", "/x/app/next", "dev", "-p", "4100", "-H", "127.0.0.1"}, false},
        {{"next-server (v16.0.0)"}, false},
        {{}, false},
    };
    for (const auto& [arguments, expected] : cases) {
        // The joined arguments appear in the failure message, to tell which row failed.
        std::string line;
        for (const auto& argument : arguments)
            line += argument + " ";
        EXPECT_EQ(EngineProcessManager::isDevServerCommandLine(arguments, 4100), expected) << line;
    }
}

// Folders are compared after normalising, so "/x/./sub/../app" and "/x/app/" both equal "/x/app",
// while a parent, a subfolder, a longer name or a relative "app" does not. Node options may
// precede the script, but nothing may follow the folder. "mydist" shows that dist must be a whole
// path component.
TEST(EngineCommandLineTest, OnlyAnEngineStartForExactlyThisProjectMatches)
{
    const std::string script = "/opt/plivar/share/plivar/engine/dist/cli/index.js";
    const std::vector<std::pair<std::vector<std::string>, bool>> cases {
        {{"/usr/bin/node", script, "start", "/x/app"}, true},
        {{"node", "--max-old-space-size=4096", script, "start", "/x/app/"}, true},
        {{"node", "packages/engine/dist/cli/index.js", "start", "/x/./sub/../app"}, true},
        {{"node", script, "start", "/x/app2"}, false},
        {{"node", script, "start", "/x"}, false},
        {{"node", script, "start", "/x/app/src"}, false},
        {{"node", script, "start", "app"}, false},
        {{"node", script, "start", "/x/app", "--verbose"}, false},
        {{"node", script, "stop", "/x/app"}, false},
        {{"node", "/x/app/index.js", "start", "/x/app"}, false},
        {{"node", "/x/mydist/cli/index.js", "start", "/x/app"}, false},
        {{"node", "/x/dist/cli/index.jsx", "start", "/x/app"}, false},
        {{"start", "/x/app"}, false},
        {{}, false},
    };
    for (const auto& [arguments, expected] : cases) {
        std::string line;
        for (const auto& argument : arguments)
            line += argument + " ";
        EXPECT_EQ(EngineProcessManager::isEngineCommandLine(arguments, "/x/app"), expected) << line;
    }
}

} // namespace
} // namespace plivar
