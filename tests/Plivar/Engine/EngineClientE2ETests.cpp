// The engine client against the real engine on a private copy of the fixture
// project: connect, hear "engine:ready", resolve an oid taken from the served
// page, rewrite its classes through /api/edit, see the file and the index
// change, and leave no engine or development server behind.

#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Engine/NodeDetector.hpp"
#include "Plivar/Engine/ProcessTable.hpp"
#include "Plivar/Platform/SoupHttpTransport.hpp"
#include "Plivar/Platform/SoupWebSocketTaskFactory.hpp"
#include "Support/Paths.hpp"

#include "Fakes/FixtureWorkspace.hpp"
#include "Fakes/TestEnvironment.hpp"
#include "ProcessTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <regex>

using namespace std::chrono_literals;

namespace plivar {
namespace {

namespace fs = std::filesystem;

// The script is looked up in the source tree the test was compiled from. The same path decides
// below whether the test is skipped and tells the manager which engine to start.
const std::string engineScript = std::string(PLIVAR_SOURCE_DIR) + "/packages/engine/dist/cli/index.js";
const std::string editedFile = "src/app/page.tsx";

// The data-oid values of a page, in document order, each once.
std::vector<std::string> oidsIn(const std::string& html)
{
    std::vector<std::string> oids;
    // Capture group 1 is the bare value without the quotes. An oid can occur on several elements,
    // so a page carrying a, b, a yields a, b, and each oid is later resolved once.
    const std::regex attribute(R"re(data-oid="([A-Za-z0-9_-]+)")re");
    for (std::sregex_iterator match(html.begin(), html.end(), attribute), end; match != end; ++match) {
        const std::string oid = (*match)[1];
        if (std::find(oids.begin(), oids.end(), oid) == oids.end())
            oids.push_back(oid);
    }
    return oids;
}

// Drives the event loop on this thread until the task ends, so the test body can read as
// straight-line code. An exception from the task comes out here and ends the test.
template <class T>
T await(Task<T> task)
{
    return runUntilComplete(std::move(task));
}

TEST(EngineClientE2ETest, EditsTheRealProjectThroughTheRealEngine)
{
    // Both checks come before the copy and the engine start, so a machine without the build or the
    // installed fixture skips without having started a process.
    if (!fs::exists(engineScript))
        GTEST_SKIP() << testing_support::missingEnvironment("the engine is not built (packages/engine/dist/cli/index.js is missing)");
    if (!testing_support::fixtureWorkspaceInstalled())
        GTEST_SKIP() << testing_support::missingEnvironment("fixtures/workspace is not installed (no node_modules/next)");
    const auto node = NodeDetector::detect(processEnvironment(), resourcesDirectory());
    ASSERT_TRUE(node) << "Node.js not found";

    TempDirectory copy("plivar-client-e2e-XXXXXX");
    // Symbolic links are resolved once and this one string is used throughout: for the copy, for
    // the engine's project, for the source path and for the search for leftover processes.
    const std::string project = fs::canonical(copy.path()).string();
    ASSERT_TRUE(testing_support::copyFixtureWorkspace(project)) << "could not copy the fixture";
    ASSERT_TRUE(NodeDetector::supportValidation(project).supported);

    ChaosDiagnosticsLogger logger(Environment {});
    Environment environment = processEnvironment();
    // Set on a copy of the process environment, so the engine started is the script checked above
    // and the test's own environment stays as it was.
    environment["PLIVAR_ENGINE_PATH"] = engineScript;
    auto manager = std::make_unique<EngineProcessManager>(logger, environment);
    const int port = await(manager->start(project, *node, [](const std::string& line) {
        std::cout << "[engine] " << line << std::endl;
    }));

    auto transport = std::make_shared<SoupHttpTransport>();
    EngineClient client(transport, std::make_shared<SoupWebSocketTaskFactory>(*transport),
        EngineClient::defaultReconnectDelay, &logger);
    std::optional<EngineReadyEvent> ready;
    std::vector<FileChangedEvent> changes;
    std::vector<IndexUpdatedEvent> indexUpdates;
    // Subscribed before connecting because a signal does not replay earlier events. The handlers
    // write to locals by reference, which is why the client is disconnected and pending events are
    // run before the test returns.
    client.engineReady().connect([&](const EngineReadyEvent& event) { ready = event; });
    client.fileChanged().connect([&](const FileChangedEvent& event) { changes.push_back(event); });
    client.indexUpdated().connect([&](const IndexUpdatedEvent& event) { indexUpdates.push_back(event); });

    await(client.connect(port, manager->secret()));
    // The connect task can finish before the handshake has, so the loop is pumped until the client
    // reports it. The wait for engine:ready is an ASSERT because the lines after it dereference
    // the optional.
    EXPECT_TRUE(processtest::pumpUntil([&] { return client.isConnected(); }, 90s));
    ASSERT_TRUE(processtest::pumpUntil([&] { return ready.has_value(); }, 120s)) << "no engine:ready";
    EXPECT_EQ(ready->enginePort, port);
    ASSERT_TRUE(ready->devServerUrl.starts_with("http://")) << ready->devServerUrl;

    // The page as the canvas would load it; its first render compiles it.
    HttpRequest pageRequest;
    pageRequest.url = ready->devServerUrl + "/";
    pageRequest.timeout = 180s;
    const HttpResponse page = await(transport->send(pageRequest));
    ASSERT_EQ(page.status, 200) << page.body.substr(0, 2000);
    const auto oids = oidsIn(page.body);
    ASSERT_FALSE(oids.empty()) << "no data-oid in the served page";

    // Every oid of the page resolves; take the first element of the page
    // file whose classes can be rewritten.
    std::optional<std::string> target;
    std::string oldClassName;
    for (const auto& oid : oids) {
        const auto entry = await(client.resolve(oid));
        ASSERT_TRUE(entry) << "unresolved oid from the page: " << oid;
        // Skips only the search for a target, not the resolve above it: the loop goes on after a
        // target is found, so one unresolvable oid anywhere in the page still fails the test.
        if (target || entry->file != editedFile)
            continue;
        const auto classTarget = await(client.classEditTarget(oid));
        // Empty classes are passed over because the edit appends to the old value. For example,
        // "p-4" becomes "p-4 plivar-e2e-marker", which cannot already be in the file by accident.
        if (classTarget.editable && classTarget.value && !classTarget.value->empty()) {
            target = oid;
            oldClassName = *classTarget.value;
        }
    }
    ASSERT_TRUE(target) << "no element of " << editedFile << " with editable classes";
    const auto elements = await(client.elements(editedFile));
    EXPECT_TRUE(std::any_of(elements.begin(), elements.end(), [&](const ElementInfo& e) { return e.oid == *target; }));

    const std::string sourcePath = project + "/" + editedFile;
    const std::string before = processtest::readFile(sourcePath).value_or("");
    const std::string newClassName = oldClassName + " plivar-e2e-marker";
    const auto result = await(client.applyEdit(*target, newClassName));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.file, editedFile);
    EXPECT_EQ(result.newClassName, newClassName);

    const std::string after = processtest::readFile(sourcePath).value_or("");
    EXPECT_NE(after, before);
    EXPECT_NE(after.find(newClassName), std::string::npos);
    EXPECT_EQ(after.find("data-oid"), std::string::npos) << "the user's file never carries instrumentation";

    // The index update reaches the client over the socket, separately from the HTTP answer, so it
    // has to be waited for. The file:changed check after it does not pump, so that event must have
    // arrived by the end of this wait.
    EXPECT_TRUE(processtest::pumpUntil(
        [&] {
            return std::any_of(indexUpdates.begin(), indexUpdates.end(),
                [](const IndexUpdatedEvent& event) { return event.file == editedFile; });
        },
        90s))
        << "no index:updated for " << editedFile;
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(),
        [](const FileChangedEvent& event) { return event.file == editedFile && event.action == "edit"; }));

    // The client lets go first, so the engine's exit is not taken for a lost connection that would
    // start reconnect attempts.
    client.disconnect();
    manager->stop();
    // Processes may take a while to exit after stop(), hence the wait. The second lookup names
    // each survivor with its pid and command line, which the boolean alone could not tell.
    const bool allGone = processtest::pumpUntil([&] { return testing_support::processesWorkingIn(project).empty(); }, 60s);
    for (const auto& process : testing_support::processesWorkingIn(project))
        ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
    EXPECT_TRUE(allGone);
    EXPECT_EQ(manager->unexpectedExit(), std::nullopt);
    // The manager is destroyed while the logger it was given still exists, and work left on the
    // loop runs before the locals that handlers refer to go away.
    manager.reset();
    runPendingEvents();
}

} // namespace
} // namespace plivar
