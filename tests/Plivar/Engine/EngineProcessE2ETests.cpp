// The real engine on a private copy of the fixture project: validated,
// started through EngineProcessManager, listening on the port it wrote, and
// gone (with its development server) after a stop.

#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Engine/NodeDetector.hpp"
#include "Plivar/Engine/ProcessTable.hpp"
#include "Support/Paths.hpp"

#include "Fakes/FixtureWorkspace.hpp"
#include "Fakes/TestEnvironment.hpp"
#include "ProcessTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>

namespace plivar {
namespace {

namespace fs = std::filesystem;

// Used twice: its absence skips the test, and its path goes to the manager as PLIVAR_ENGINE_PATH.
// It points into the source tree's dist directory, so an engine built earlier is what gets tested.
const std::string engineScript = std::string(PLIVAR_SOURCE_DIR) + "/packages/engine/dist/cli/index.js";

TEST(EngineProcessE2ETest, StartsTheRealEngineOnTheFixtureAndLeavesNothingBehind)
{
    if (!testing_support::fixtureWorkspaceInstalled())
        GTEST_SKIP() << testing_support::missingEnvironment("fixtures/workspace is not installed (no node_modules/next)");
    if (!fs::exists(engineScript))
        GTEST_SKIP() << testing_support::missingEnvironment("the engine is not built (packages/engine/dist)");
    const auto node = NodeDetector::detect(processEnvironment(), resourcesDirectory());
    ASSERT_TRUE(node) << "Node.js not found";

    TempDirectory copy("plivar-e2e-XXXXXX");
    // Symlinks in the temporary path are resolved once here, so the start, the port files and the
    // process lookups below share one spelling of it.
    const std::string project = fs::canonical(copy.path()).string();
    ASSERT_TRUE(testing_support::copyFixtureWorkspace(project)) << "could not copy the fixture";

    const auto validation = NodeDetector::supportValidation(project);
    EXPECT_TRUE(validation.supported) << validation.message.value_or("");
    EXPECT_TRUE(NodeDetector::hasNodeModules(project));
    EXPECT_EQ(NodeDetector::detectPackageManager(project), "npm");

    // An empty environment keeps a PLIVAR_UI_TEST_APP_LOG set in the caller's shell from reaching
    // this logger.
    ChaosDiagnosticsLogger logger(Environment {});
    // A copy of the real environment; the assignment replaces any inherited PLIVAR_ENGINE_PATH, so
    // the built script is the one offered.
    Environment environment = processEnvironment();
    environment["PLIVAR_ENGINE_PATH"] = engineScript;
    auto manager = std::make_unique<EngineProcessManager>(logger, environment);

    const int port = runUntilComplete(manager->start(project, *node, [](const std::string& line) {
        std::cout << "[engine] " << line << std::endl;
    }));
    EXPECT_EQ(manager->enginePort(), port);
    EXPECT_TRUE(manager->isRunning());
    // A missing file becomes "", which parsePort turns into no port, so the comparison fails
    // instead of the test throwing.
    EXPECT_EQ(EngineProcessManager::parsePort(
                  processtest::readFile(project + "/.plivar/engine/engine.port").value_or("")),
              port);
    const pid_t engine = *manager->processIdentifier();
    EXPECT_THAT(listeningProcessIDs({port})[port], testing::Contains(engine));
    EXPECT_TRUE(EngineProcessManager::isPlivarEngineProcess(engine, project));

    // Stop only once the development server runs, so that it must go too.
    EXPECT_TRUE(processtest::pumpUntil([&] { return fs::exists(project + "/.plivar/engine/dev-server.port"); },
                                       std::chrono::seconds(120)));
    // A lower bound, because the development server may have children of its own in the project.
    EXPECT_GE(testing_support::processesWorkingIn(project).size(), 2u) << "the engine and its development server";

    manager->stop();
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(manager->enginePort(), std::nullopt);
    // The result is kept rather than asserted at once, so that the loop below can first name each
    // process still there with its pid and command line.
    const bool allGone = processtest::pumpUntil([&] { return testing_support::processesWorkingIn(project).empty(); }, std::chrono::seconds(60));
    for (const auto& process : testing_support::processesWorkingIn(project))
        ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
    EXPECT_TRUE(allGone);
    EXPECT_EQ(manager->unexpectedExit(), std::nullopt);
    // The manager goes before the logger and the project copy, and events it left queued run while
    // both still exist.
    manager.reset();
    runPendingEvents();
}

} // namespace
} // namespace plivar
