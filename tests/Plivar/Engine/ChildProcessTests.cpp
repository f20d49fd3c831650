/*
 * Runs real shell scripts as child processes and checks what reaches the caller: whole lines from
 * each pipe, then an exit report with the reason and status. launchScript writes the script to a
 * temporary directory and starts it, a Recorder logs the callbacks, and the test waits until the
 * awaited state shows. The last test starts nothing; it checks the environment meant for a child.
 */
#include "Plivar/Engine/ChildEnvironment.hpp"
#include "Plivar/Engine/ChildProcess.hpp"

#include "ProcessTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace plivar {
namespace {

using processtest::isDeadOrZombie;
using processtest::readFile;
using processtest::writeShellScript;
using testing::ElementsAre;

// Everything a child reported, in order.
struct Recorder {
    std::vector<std::string> events;
    std::optional<ProcessTermination> termination;

    ChildProcess::LineHandler out()
    {
        // The handlers hold a pointer to this recorder, so it must outlive the process and stay
        // where it is. The tests declare it before the process, which is therefore destroyed
        // first.
        return [this](const std::string& line) { events.push_back("out:" + line); };
    }
    ChildProcess::LineHandler err()
    {
        return [this](const std::string& line) { events.push_back("err:" + line); };
    }
    ChildProcess::ExitHandler exit()
    {
        return [this](const ProcessTermination& value) {
            events.push_back("exit");
            termination = value;
        };
    }
};

class ChildProcessTest : public testing::Test {
protected:
    void TearDown() override { runPendingEvents(); }

    std::unique_ptr<ChildProcess> launchScript(const std::string& body, Recorder& recorder)
    {
        writeShellScript(directory.filePath("child.sh"), body);
        ChildProcess::Options options;
        // The script's path becomes $0, so what a script writes to "$0.done" is found as
        // child.sh.done in the directory.
        options.arguments = {"/bin/sh", directory.filePath("child.sh")};
        options.workingDirectory = directory.path();
        options.environment = processEnvironment();
        return ChildProcess::launch(options, recorder.out(), recorder.err(), recorder.exit());
    }

    TempDirectory directory;
};

TEST_F(ChildProcessTest, LinesCutAcrossWritesArriveWholeAndTheExitComesAfterTheLastLine)
{
    Recorder recorder;
    // "é" is written as two separate bytes; a background writer outlives
    // the script and still holds standard output when the script exits.
    auto process = launchScript("printf 'hal'; sleep 0.1; printf 'f\\n'\n"
                                "printf '\\303'; sleep 0.1; printf '\\251t\\351\\n'\n"
                                "echo problem >&2\n"
                                "(sleep 0.3; printf 'late') &\n"
                                "exit 3\n",
                                recorder);
    runUntil([&] { return recorder.termination.has_value(); });
    // The two pipes are read independently: only each one's own order holds.
    auto problem = std::find(recorder.events.begin(), recorder.events.end(), "err:problem");
    ASSERT_NE(problem, recorder.events.end());
    recorder.events.erase(problem);
    // Octal 303 251 is C3 A9, the two bytes of é, joined across the pause. Octal 351 is E9, which
    // is not valid UTF-8 here and becomes U+FFFD (EF BF BD). The final "late" has no newline and
    // is still delivered, before the exit.
    EXPECT_THAT(recorder.events, ElementsAre("out:half", "out:\xC3\xA9t\xEF\xBF\xBD", "out:late", "exit"));
    EXPECT_EQ(recorder.termination, (ProcessTermination {ProcessTermination::Reason::exit, 3}));
}

TEST_F(ChildProcessTest, DeathBySignalIsReportedAsSuch)
{
    Recorder recorder;
    auto process = launchScript("kill -KILL $$\n", recorder);
    runUntil([&] { return recorder.termination.has_value(); });
    EXPECT_EQ(recorder.termination, (ProcessTermination {ProcessTermination::Reason::uncaughtSignal, SIGKILL}));
}

TEST_F(ChildProcessTest, DetachingSilencesEverythingButTheChildCanStillWrite)
{
    Recorder recorder;
    // Far more than a pipe holds, written after nobody listens any more.
    auto process = launchScript("i=0; while [ $i -lt 20000 ]; do echo \"line $i\"; i=$((i+1)); done\n"
                                "echo done > \"$0.done\"\n",
                                recorder);
    // The loop prints 208890 bytes, more than the 64 KiB a Linux pipe holds by default. Unread
    // output would block the child and a closed pipe could kill it with SIGPIPE; the done file
    // shows that it reached the end.
    process->detach();
    runUntil([&] { return process->hasExited(); });
    EXPECT_EQ(readFile(directory.filePath("child.sh.done")), "done\n");
    runPendingEvents();
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(ChildProcessTest, DestroyingARunningProcessKillsItsWholeGroup)
{
    Recorder recorder;
    auto process = launchScript("sleep 600 &\necho $! > \"$0.pid\"\nwait\n", recorder);
    std::optional<std::string> grandchild;
    ASSERT_TRUE(processtest::eventually([&] {
        grandchild = readFile(directory.filePath("child.sh.pid"));
        // The file can exist before the number is written; the newline marks it complete, so stoi
        // gets the whole pid.
        return grandchild && grandchild->ends_with("\n");
    }));
    const pid_t leader = process->processIdentifier();
    const pid_t sleeper = std::stoi(*grandchild);
    // The child leads its own process group and the sleep is in it, so one signal to the group
    // reaches both.
    EXPECT_EQ(::getpgid(sleeper), leader);

    process.reset();
    // The leader must be gone as soon as reset returns. The sleep is the shell's child, not ours,
    // so its end is polled for.
    EXPECT_TRUE(isDeadOrZombie(leader));
    EXPECT_TRUE(processtest::eventually([&] { return isDeadOrZombie(sleeper); }));
    EXPECT_TRUE(recorder.events.empty());
}

TEST(ChildEnvironmentTest, PrivateVariablesNeverReachAChild)
{
    const Environment environment {
        {"PLIVAR_AUTOMATION_AUTH_PASSWORD", "secret"},
        {"PLIVAR_UI_TEST_AUTH_PASSWORD", "secret"},
        {"PLIVAR_UI_TEST_BRIDGE_REQUEST", "/tmp/request.json"},
        {"PLIVAR_UI_TEST_BRIDGE_RESPONSE", "/tmp/response.json"},
        {"PLIVAR_AUTOMATION_AUTH_EMAIL", "me@example.com"},
        {"PLIVAR_ENGINE_PATH", "/engine"},
        {"PASSWORD", "not ours"},
        {"PATH", "/usr/bin"},
    };
    // Removal does not go by the prefix: the automation email stays while the automation password
    // goes, and a plain PASSWORD is kept. Node's folder is put first in PATH.
    const auto child = childEnvironmentForNode(environment, "/opt/node/bin/node");
    EXPECT_EQ(child, (Environment {
                         {"PLIVAR_AUTOMATION_AUTH_EMAIL", "me@example.com"},
                         {"PLIVAR_ENGINE_PATH", "/engine"},
                         {"PASSWORD", "not ours"},
                         {"PATH", "/opt/node/bin:/usr/bin"},
                     }));
    // Without a PATH, a fixed list follows node's folder.
    EXPECT_EQ(childEnvironmentForNode({}, "/opt/node/bin/node"),
              (Environment {{"PATH", "/opt/node/bin:/usr/local/bin:/usr/bin:/bin"}}));
}

} // namespace
} // namespace plivar
