// The profiling scenarios run by the built application, one row each, on a
// fresh copy of the fixture: the run must exit as its report says, record
// exactly the row's steps, put back every file it touched, leave no journal
// and no process behind. Budgets are reported, not enforced: failed budgets
// are printed for a person, never a failure here (scripts/profile enforces
// them on a machine made for it).
#include "PlivarAppProcess.hpp"

#include "Fakes/FixtureWorkspace.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/Json.hpp"
#include "Support/TempDirectory.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace plivar {
namespace {

using app_process::PlivarAppProcess;

struct Row {
    const char* name;
    const char* scenario;
    std::map<std::string, std::string> variables;
    // Expected step names in order; empty for a run that must fail.
    std::vector<std::string> steps;
    int exitStatus = 0;
    // Runs on the copy before the application starts.
    std::function<void(const std::string& project)> prepare;
};

// Every file of the copy with its digest, less what the tools write
// (dependencies, build output, our own state, Next.js's type stub).
std::map<std::string, std::string> manifest(const std::string& project)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (auto entry = fs::recursive_directory_iterator(project); entry != fs::recursive_directory_iterator(); ++entry) {
        const auto relative = fs::relative(entry->path(), project).string();
        const auto name = entry->path().filename().string();
        if (entry->is_directory() && (name == "node_modules" || name == ".next" || name == ".plivar")) {
            entry.disable_recursion_pending();
            continue;
        }
        if (!entry->is_regular_file() || relative == "next-env.d.ts")
            continue;
        const auto bytes = readTextFile(entry->path().string());
        gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
            reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
        files[relative] = digest;
        g_free(digest);
    }
    return files;
}

class ProfilingScenariosE2E : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display; run under scripts/with-xvfb";
        if (!testing_support::fixtureWorkspaceInstalled())
            GTEST_SKIP() << "the fixture's dependencies are not installed (scripts/setup)";
    }

    TempDirectory temp;
};

TEST_P(ProfilingScenariosE2E, RunsRestoresAndExitsAsItsReportSays)
{
    const Row& row = GetParam();
    const auto project = temp.filePath("workspace");
    std::filesystem::create_directories(project);
    ASSERT_TRUE(testing_support::copyFixtureWorkspace(project));
    if (row.prepare)
        row.prepare(project);
    const auto before = manifest(project);

    const auto reportPath = temp.filePath("report.json");
    std::map<std::string, std::string> variables {
        { "PLIVAR_AUTOMATION_PROJECT", project },
        { "PLIVAR_AUTOMATION_SCENARIO", row.scenario },
        { "PLIVAR_AUTOMATION_REPORT", reportPath },
        { "PLIVAR_AUTOMATION_BUDGETS", std::getenv("PLIVAR_PROFILE_ENFORCE") ? "enforce" : "report" },
        { "PLIVAR_AUTOMATION_ROUTE_TIMEOUT", "120" },
        { "PLIVAR_UI_TEST_APP_LOG", temp.filePath("app.jsonl") },
        { "PLIVAR_CONFIG_DIR", temp.filePath("config") },
    };
    // CI runs short counts; scripts/profile --long the scenarios' own.
    if (std::string(std::getenv("PLIVAR_PROFILE_LONG") ? std::getenv("PLIVAR_PROFILE_LONG") : "0") != "1") {
        variables.insert({ { "PLIVAR_AUTOMATION_PROFILE_ITERATIONS", "2" }, { "PLIVAR_AUTOMATION_SOAK_LOOPS", "1" },
            { "PLIVAR_AUTOMATION_UNDO_ACTIONS", "6" }, { "PLIVAR_AUTOMATION_STRESS_ITERATIONS", "2" } });
    }
    variables.insert(row.variables.begin(), row.variables.end());
    const auto started = std::chrono::steady_clock::now();
    const auto outputPath = temp.filePath("output.txt");
    PlivarAppProcess app(variables, outputPath);
    ASSERT_TRUE(app.started());
    const auto status = app.waitForExit(std::chrono::seconds(600));
    const auto output = readTextFileIfPresent(outputPath).value_or("");
    ASSERT_TRUE(status) << "the run did not end within 10 minutes\n" << output;
    EXPECT_EQ(*status, row.exitStatus) << output;

    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto report = parseJsonText(readTextFile(reportPath));
    std::printf("[profile] %-48s %-8s %9lld %14lld %7.0fs\n", row.name,
        report.at("success").get<bool>() ? "passed" : "failed",
        static_cast<long long>(report.at("budgetWarningCount").get<std::int64_t>()),
        static_cast<long long>(report.at("budgetFailureCount").get<std::int64_t>()), seconds);
    EXPECT_EQ(report.at("scenario"), row.scenario);
    EXPECT_EQ(report.at("success").get<bool>(), row.exitStatus == 0) << report.dump(2);
    std::vector<std::string> names;
    for (const auto& step : report.at("steps")) {
        names.push_back(step.at("name").get<std::string>());
        std::printf("[profile]   %-46s %-8s %9.1fms  %s\n", names.back().c_str(),
            step.at("status").get<std::string>().c_str(), step.at("durationMs").get<double>(),
            step.at("detail").get<std::string>().c_str());
        for (const auto& budget : step.at("budgets")) {
            if (budget.at("status") == "failed")
                std::printf("failed budget in %s: %s\n", names.back().c_str(), budget.dump().c_str());
        }
    }
    if (row.exitStatus == 0) {
        EXPECT_EQ(names, row.steps) << report.dump(2);
        for (const auto& step : report.at("steps"))
            EXPECT_NE(step.at("status"), "failed") << step.dump(2);
    } else {
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), "scenario");
    }

    EXPECT_EQ(manifest(project), before) << "the run left project files changed";
    EXPECT_FALSE(std::filesystem::exists(project + "/.plivar/automation-journal"));

    for (const auto& process : testing_support::processesLeftIn(project, std::chrono::seconds(60)))
        ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
}

const Row kRows[] = {
    { .name = "FixtureWorkspace",
        .scenario = "phase3-fixture-workspace",
        .steps = { "large-sibling-selection", "same-file-singular-move", "repeated-template-class-edit",
            "cross-file-copy-exact", "cross-file-copy-fallback", "cross-file-move-allowed",
            "cross-file-move-blocked" } },
    { .name = "FixtureWorkspaceRefusesAChangedCopy",
        .scenario = "phase3-fixture-workspace",
        .exitStatus = 1,
        .prepare =
            [](const std::string& project) {
                const auto page = project + "/src/app/page.tsx";
                writeFileAtomically(page, readTextFile(page) + "\n// changed by hand\n");
            } },
};

INSTANTIATE_TEST_SUITE_P(Rows, ProfilingScenariosE2E, ::testing::ValuesIn(kRows),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
} // namespace plivar
