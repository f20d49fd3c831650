// The real engine on a private copy of the fixture project: validated,
// started through EngineProcessManager, listening on the port it wrote, and
// gone (with its development server) after a stop.

#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Engine/NodeDetector.hpp"
#include "Plivar/Engine/ProcessTable.hpp"
#include "Support/Paths.hpp"

#include "ProcessTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <iostream>

namespace plivar {
namespace {

namespace fs = std::filesystem;

const std::string fixture = PLIVAR_FIXTURE_WORKSPACE;
const std::string engineScript = std::string(PLIVAR_SOURCE_DIR) + "/packages/engine/dist/cli/index.js";

// Sources and settings are copied; node_modules becomes a tree of hard links
// where the file system allows (a symlink would lead Turbopack outside the
// project root), a plain copy otherwise.
void copyFixture(const std::string& destination)
{
    for (const auto& entry : fs::directory_iterator(fixture)) {
        const auto name = entry.path().filename().string();
        if (name == "node_modules" || name == ".next" || name == ".plivar" || name == ".git")
            continue;
        fs::copy(entry.path(), fs::path(destination) / name,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    const std::string modules = fixture + "/node_modules";
    const std::string target = destination + "/node_modules";
    for (const char* mode : {"-al", "-a"}) {
        fs::remove_all(target);
        gchar* argv[] = {const_cast<gchar*>("cp"), const_cast<gchar*>(mode), const_cast<gchar*>(modules.c_str()),
                         const_cast<gchar*>(target.c_str()), nullptr};
        gint status = 0;
        if (g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                         nullptr)
            && g_spawn_check_wait_status(status, nullptr))
            return;
    }
    FAIL() << "could not copy node_modules";
}

struct ProcessInfo {
    pid_t pid;
    std::string commandLine;
};

// Every live process working in `folder` or naming it on its command line.
std::vector<ProcessInfo> processesOf(const std::string& folder)
{
    std::vector<ProcessInfo> found;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0 || pid == ::getpid() || processtest::isDeadOrZombie(pid))
            continue;
        char cwd[4096];
        const std::string cwdLink = "/proc/" + std::to_string(pid) + "/cwd";
        const ssize_t length = ::readlink(cwdLink.c_str(), cwd, sizeof cwd - 1);
        const std::string directory = length > 0 ? std::string(cwd, static_cast<std::size_t>(length)) : "";
        std::string commandLine;
        for (const auto& argument : processArguments(pid).value_or(std::vector<std::string> {}))
            commandLine += argument + " ";
        if (directory == folder || directory.starts_with(folder + "/")
            || commandLine.find(folder) != std::string::npos)
            found.push_back({pid, commandLine});
    }
    if (proc)
        ::closedir(proc);
    return found;
}

TEST(EngineProcessE2ETest, StartsTheRealEngineOnTheFixtureAndLeavesNothingBehind)
{
    if (!fs::exists(fixture + "/node_modules/next/package.json"))
        GTEST_SKIP() << "fixtures/workspace is not installed (no node_modules/next)";
    if (!fs::exists(engineScript))
        GTEST_SKIP() << "the engine is not built (packages/engine/dist)";
    const auto node = NodeDetector::detect(processEnvironment(), resourcesDirectory());
    ASSERT_TRUE(node) << "Node.js not found";

    TempDirectory copy("plivar-e2e-XXXXXX");
    const std::string project = fs::canonical(copy.path()).string();
    ASSERT_NO_FATAL_FAILURE(copyFixture(project));

    const auto validation = NodeDetector::supportValidation(project);
    EXPECT_TRUE(validation.supported) << validation.message.value_or("");
    EXPECT_TRUE(NodeDetector::hasNodeModules(project));
    EXPECT_EQ(NodeDetector::detectPackageManager(project), "npm");

    ChaosDiagnosticsLogger logger(Environment {});
    Environment environment = processEnvironment();
    environment["PLIVAR_ENGINE_PATH"] = engineScript;
    auto manager = std::make_unique<EngineProcessManager>(logger, environment);

    const int port = runUntilComplete(manager->start(project, *node, [](const std::string& line) {
        std::cout << "[engine] " << line << std::endl;
    }));
    EXPECT_EQ(manager->enginePort(), port);
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(EngineProcessManager::parsePort(
                  processtest::readFile(project + "/.plivar/engine/engine.port").value_or("")),
              port);
    const pid_t engine = *manager->processIdentifier();
    EXPECT_THAT(listeningProcessIDs({port})[port], testing::Contains(engine));
    EXPECT_TRUE(EngineProcessManager::isPlivarEngineProcess(engine, project));

    // Stop only once the development server runs, so that it must go too.
    EXPECT_TRUE(processtest::pumpUntil([&] { return fs::exists(project + "/.plivar/engine/dev-server.port"); },
                                       std::chrono::seconds(120)));
    EXPECT_GE(processesOf(project).size(), 2u) << "the engine and its development server";

    manager->stop();
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(manager->enginePort(), std::nullopt);
    const bool allGone = processtest::pumpUntil([&] { return processesOf(project).empty(); }, std::chrono::seconds(30));
    for (const auto& process : processesOf(project))
        ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
    EXPECT_TRUE(allGone);
    EXPECT_EQ(manager->unexpectedExit(), std::nullopt);
    manager.reset();
    runPendingEvents();
}

} // namespace
} // namespace plivar
