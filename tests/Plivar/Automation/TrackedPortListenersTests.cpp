/*
 * Checks which processes may be killed for a port number read from a tracking file: a listener
 * qualifies only if it is the project's engine or descends from it. The fixture replaces the
 * system's process table with maps, so no real process is touched. Text is parsed first, then all
 * listeners are checked, and only then are they killed one by one.
 */
#include "Plivar/Automation/TrackedPortListeners.hpp"

#include "Plivar/Automation/Phase3ScenarioReport.hpp"

#include <gtest/gtest.h>

#include <map>

namespace plivar {
namespace {

// Our engine 100 runs `next dev` 200, whose server 300 listens on 3000; the
// engine itself listens on 24242. Another project's engine 400 and an
// unrelated program 500 are children of init.
class TrackedPortListenersTest : public ::testing::Test {
protected:
    // The lambdas hold the fixture and look things up when called, so a test may change the maps
    // after taking a table and still see the change.
    ProcessTableAccess table()
    {
        return {
            .listeners = [this](int port) { return listeners.contains(port) ? listeners.at(port) : std::vector<pid_t> {}; },
            .parentOf = [this](pid_t pid) -> std::optional<pid_t> {
                const auto found = parents.find(pid);
                return found == parents.end() ? std::nullopt : std::optional(found->second);
            },
            .kill =
                [this](pid_t pid, pid_t) {
                    // Recorded before the answer is given, so a refused attempt is in the list as
                    // well.
                    killed.push_back(pid);
                    return pid != refusesKill;
                },
        };
    }

    // Maps child to parent. A process missing here has no known parent, which stands for one that
    // has exited.
    std::map<pid_t, pid_t> parents {{100, 1}, {200, 100}, {300, 200}, {400, 1}, {500, 1}, {1, 0}};
    std::map<int, std::vector<pid_t>> listeners {
        {3000, {300}}, {24242, {100}}, {24243, {400}}, {8080, {500}}, {3001, {300, 500}}, {3002, {200, 300}}};
    std::vector<pid_t> killed;
    // No process in the maps has the id 0, so by default each kill succeeds.
    pid_t refusesKill = 0;
};

TEST_F(TrackedPortListenersTest, OnlyOurEngineAndItsDescendantsAreKilled)
{
    // An empty error means success. Surrounding whitespace in the text is accepted, but zero, a
    // negative number, stray letters or no text at all are rejected, and the message then names
    // the file instead of the content.
    const struct {
        const char* text;
        std::optional<pid_t> engine;
        std::vector<pid_t> killed;
        std::string error;
    } cases[] = {
        {" 3000\n", 100, {300}, ""}, // the engine's grandchild
        {"24242", 100, {100}, ""},   // the engine itself
        {"3002", 100, {200, 300}, ""},
        {"24243", 100, {}, "Process 400 listening on tracked port 24243 is not this project's engine"},
        {"8080", 100, {}, "Process 500 listening on tracked port 8080 is not this project's engine"},
        // One foreign listener beside ours: nothing is signalled at all.
        {"3001", 100, {}, "Process 500 listening on tracked port 3001 is not this project's engine"},
        // Without a running engine nothing can be proven ours.
        {"3000", std::nullopt, {}, "Process 300 listening on tracked port 3000 is not this project's engine"},
        {"4000", 100, {}, "No process was listening on tracked port 4000"},
        {"0", 100, {}, "Tracked port file dev-server.port did not contain a valid port"},
        {"-3000", 100, {}, "Tracked port file dev-server.port did not contain a valid port"},
        {"30a0", 100, {}, "Tracked port file dev-server.port did not contain a valid port"},
        {"", 100, {}, "Tracked port file dev-server.port did not contain a valid port"},
    };
    for (const auto& c : cases) {
        killed.clear();
        try {
            const auto result = killTrackedPortListeners("dev-server.port", c.text, c.engine, table());
            EXPECT_TRUE(c.error.empty()) << c.text;
            EXPECT_EQ(result, c.killed) << c.text;
        } catch (const Phase3AutomationError& error) {
            EXPECT_EQ(error.what(), c.error) << c.text;
        }
        // Checked after success and failure alike. For port 3001 it proves that 300, listed first
        // and ours, was not killed before 500 was found to be foreign.
        EXPECT_EQ(killed, c.killed) << c.text;
    }
}

TEST_F(TrackedPortListenersTest, AKillThatFailsStopsTheRest)
{
    // Port 3002 has the listeners 200 and 300 in that order, both ours, so the failure happens on
    // the first of two.
    refusesKill = 200;
    try {
        killTrackedPortListeners("dev-server.port", "3002", 100, table());
        ADD_FAILURE() << "a refused kill passes";
    } catch (const Phase3AutomationError& error) {
        EXPECT_STREQ(error.what(), "Failed to kill PID 200 on tracked port 3002");
    }
    // Only the refused attempt is recorded: 300 was never tried.
    EXPECT_EQ(killed, std::vector<pid_t> {200});
}

TEST_F(TrackedPortListenersTest, ParentChainsThatEndOrLoopAreNotOurs)
{
    // The copied function outlives the temporary table because it refers to the fixture, so the
    // entries added below are visible through it.
    const auto parentOf = table().parentOf;
    EXPECT_TRUE(descendsFrom(300, 100, parentOf));
    EXPECT_FALSE(descendsFrom(100, 300, parentOf)) << "an ancestor is not a descendant";
    EXPECT_FALSE(descendsFrom(300, 1, parentOf)) << "init is everyone's ancestor, so it proves nothing";
    EXPECT_FALSE(descendsFrom(700, 100, parentOf)) << "a process that is gone";
    // Two processes that name each other as parent. The walk must notice the loop and end instead
    // of running forever.
    parents[600] = 601;
    parents[601] = 600;
    EXPECT_FALSE(descendsFrom(600, 100, parentOf));
}

} // namespace
} // namespace plivar
