// The profiling scenarios run by the built application, one row each, on a
// fresh copy of the fixture: the run must exit as its report says, record
// exactly the row's steps, put back every file it touched, leave no journal
// and no process behind. Budgets are reported, not enforced: failed budgets
// are printed for a person, never a failure here. scripts/profile enforces
// them on a machine made for it, each row on a copy opened once before.
#include "PlivarAppProcess.hpp"

#include "Fakes/FixtureWorkspace.hpp"
#include "Fakes/TestEnvironment.hpp"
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
    // A failing run: the step that must fail and the start of its detail.
    std::string failedStep;
    std::string failedDetail;
    // For scripts/profile --long: more variables, and the steps they give.
    std::map<std::string, std::string> longVariables;
    std::vector<std::string> longSteps;
    // A sign-in password that must show nowhere: not in the output, the
    // report, the logs, nor the environment of a process the run started.
    std::optional<std::string> secret;
    // Runs only with the long counts. Its steps depend on what its seed
    // draws, so it is judged by its exit, its statuses and the copy alone.
    bool longOnly = false;
};

bool longCounts()
{
    const char* value = std::getenv("PLIVAR_PROFILE_LONG");
    return value && std::string(value) == "1";
}

// The soak's steps for `loops` loops over analytics, customers, [laboratory,]
// settings and dashboard.
std::vector<std::string> soakSteps(int loops, bool laboratory)
{
    std::vector<std::string> steps { "session-soak-setup" };
    for (int loop = 1; loop <= loops; ++loop) {
        const auto n = std::to_string(loop);
        steps.insert(steps.end(), { "soak loop " + n + " mode cycle", "soak " + n + " navigate /analytics",
            "soak " + n + " analytics edit", "soak " + n + " navigate /customers", "soak " + n + " repeated selection" });
        if (laboratory)
            steps.insert(steps.end(), { "soak " + n + " navigate /laboratory", "soak " + n + " laboratory deep selection" });
        steps.insert(steps.end(), { "soak " + n + " navigate /settings", "soak " + n + " navigate /dashboard" });
    }
    steps.push_back("session-soak-health");
    return steps;
}

std::vector<std::string> marathonSteps(int actions)
{
    std::vector<std::string> steps { "undo-marathon-setup" };
    for (int action = 1; action <= actions; ++action) {
        const auto n = std::to_string(action);
        steps.push_back("undo action " + n + " navigate " + (action % 2 == 1 ? "/analytics" : "/customers"));
        steps.push_back("undo action " + n + " apply edit");
    }
    steps.insert(steps.end(), { "undo-marathon-undo-all", "undo-marathon-redo-all", "undo-marathon-final-undo" });
    return steps;
}

const char* const kSixFaults
    = "external-file-change,dev-server-crash,engine-crash,syntax-error,slow-hmr,engine-start-failure";

std::string threeTimes(const std::string& list) { return list + "," + list + "," + list; }

std::vector<std::string> recoverySteps(int rounds)
{
    std::vector<std::string> steps { "recovery-chaos-setup" };
    for (int round = 1; round <= rounds; ++round)
        steps.insert(steps.end(), { "recovery external file change", "recovery dev server crash",
            "recovery engine crash", "recovery syntax error", "recovery slow hmr", "recovery engine start failure" });
    return steps;
}

std::vector<std::string> moveStressSteps(int iterations)
{
    std::vector<std::string> steps { "move-stress-setup", "move-stress navigate /analytics" };
    for (int iteration = 1; iteration <= iterations; ++iteration)
        steps.push_back("move-stress iteration " + std::to_string(iteration));
    steps.push_back("move-stress undo sweep");
    return steps;
}

std::vector<std::string> routeProfileSteps(int iterations)
{
    std::vector<std::string> steps { "route-profile-setup" };
    for (int iteration = 1; iteration <= iterations; ++iteration) {
        const auto n = std::to_string(iteration);
        steps.insert(steps.end(), { "profile " + n + " reset /dashboard", "profile " + n + " navigate /analytics" });
    }
    steps.push_back("route-profile-summary");
    return steps;
}

// Texts the run wrote that could carry a secret.
std::vector<std::pair<std::string, std::string>> writtenTexts(const std::string& project, const TempDirectory& temp)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& path : { temp.filePath("output.txt"), temp.filePath("report.json"), temp.filePath("app.jsonl"),
             project + "/.plivar/engine/dev-server.log" })
        texts.emplace_back(path, readTextFileIfPresent(path).value_or(""));
    return texts;
}

// The environment of every process working in the project but `app`, which
// was handed the secret.
std::vector<std::pair<std::string, std::string>> childEnvironments(const std::string& project, pid_t app)
{
    const auto executable = [](pid_t pid) {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    };
    const auto appExecutable = executable(app);
    std::vector<std::pair<std::string, std::string>> environments;
    for (const auto& process : testing_support::processesWorkingIn(project)) {
        if (process.pid == app)
            continue;
        // A child the app has forked but not yet replaced with its program
        // still shows the app's own environment, which holds the secret.
        if (!appExecutable.empty() && executable(process.pid) == appExecutable)
            continue;
        try {
            const auto environ = readTextFileIfPresent("/proc/" + std::to_string(process.pid) + "/environ");
            environments.emplace_back(process.commandLine, environ.value_or(""));
        } catch (const std::exception&) {
            // It ended between the listing and the read.
        }
    }
    return environments;
}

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

bool budgetsEnforced() { return std::getenv("PLIVAR_PROFILE_ENFORCE") != nullptr; }

// Budgets judge the application, not the development server's first compile
// of a page, which on a fresh copy takes seconds per route whatever the
// application does. With budgets enforced the copy is first opened once and
// walked over the fixture's routes, as a returning user's project has been:
// `next dev` then finds its compile cache in the copy's .next folder. The
// walk changes no project file.
void openOnceBefore(const std::string& project, const TempDirectory& temp)
{
    const std::map<std::string, std::string> variables {
        { "PLIVAR_AUTOMATION_PROJECT", project },
        { "PLIVAR_AUTOMATION_SCENARIO", "project-navigator-routes" },
        { "PLIVAR_AUTOMATION_REPORT", temp.filePath("earlier-open.json") },
        { "PLIVAR_AUTOMATION_BUDGETS", "report" },
        { "PLIVAR_AUTOMATION_ROUTE_TIMEOUT", "120" },
        { "PLIVAR_AUTOMATION_ROUTE_STEPS",
            "/dashboard,/analytics,/customers,/laboratory,/settings,/orders,/orders/preview,/platform,/login,/" },
        { "PLIVAR_CONFIG_DIR", temp.filePath("config") },
    };
    const auto outputPath = temp.filePath("earlier-open.txt");
    PlivarAppProcess app(variables, outputPath);
    ASSERT_TRUE(app.started());
    const auto status = app.waitForExit(std::chrono::seconds(600));
    const auto output = readTextFileIfPresent(outputPath).value_or("");
    ASSERT_TRUE(status) << "the earlier open did not end within 10 minutes\n" << output;
    ASSERT_EQ(*status, 0) << "the earlier open failed\n" << output;
    for (const auto& process : testing_support::processesLeftIn(project, std::chrono::seconds(60)))
        ADD_FAILURE() << "the earlier open left running: " << process.pid << " " << process.commandLine;
}

class ProfilingScenariosE2E : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
        if (!testing_support::fixtureWorkspaceInstalled())
            GTEST_SKIP() << testing_support::missingEnvironment("the fixture's dependencies are not installed (scripts/setup)");
    }

    TempDirectory temp;
};

TEST_P(ProfilingScenariosE2E, RunsRestoresAndExitsAsItsReportSays)
{
    const Row& row = GetParam();
    if (row.longOnly && !longCounts())
        GTEST_SKIP() << "runs with the long counts only (scripts/profile --long)";
    const auto project = temp.filePath("workspace");
    std::filesystem::create_directories(project);
    ASSERT_TRUE(testing_support::copyFixtureWorkspace(project));
    if (row.prepare)
        row.prepare(project);
    const auto before = manifest(project);
    if (budgetsEnforced()) {
        openOnceBefore(project, temp);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(manifest(project), before) << "the earlier open changed project files";
    }

    const auto reportPath = temp.filePath("report.json");
    std::map<std::string, std::string> variables {
        { "PLIVAR_AUTOMATION_PROJECT", project },
        { "PLIVAR_AUTOMATION_SCENARIO", row.scenario },
        { "PLIVAR_AUTOMATION_REPORT", reportPath },
        { "PLIVAR_AUTOMATION_BUDGETS", budgetsEnforced() ? "enforce" : "report" },
        { "PLIVAR_AUTOMATION_ROUTE_TIMEOUT", "120" },
        { "PLIVAR_UI_TEST_APP_LOG", temp.filePath("app.jsonl") },
        { "PLIVAR_CONFIG_DIR", temp.filePath("config") },
    };
    // CI runs short counts; scripts/profile --long the scenarios' own.
    if (!longCounts()) {
        variables.insert({ { "PLIVAR_AUTOMATION_PROFILE_ITERATIONS", "2" }, { "PLIVAR_AUTOMATION_SOAK_LOOPS", "1" },
            { "PLIVAR_AUTOMATION_UNDO_ACTIONS", "4" }, { "PLIVAR_AUTOMATION_STRESS_ITERATIONS", "2" } });
    }
    for (const auto& [name, value] : row.variables)
        variables.insert_or_assign(name, value);
    if (longCounts()) {
        for (const auto& [name, value] : row.longVariables)
            variables.insert_or_assign(name, value);
    }
    const auto started = std::chrono::steady_clock::now();
    const auto outputPath = temp.filePath("output.txt");
    PlivarAppProcess app(variables, outputPath);
    ASSERT_TRUE(app.started());
    std::optional<int> status;
    if (row.secret) {
        // The engine and its development server live only while the run
        // does; look at their environments until it ends.
        std::size_t processesSeen = 0;
        while (app.running() && std::chrono::steady_clock::now() - started < std::chrono::seconds(600)) {
            for (const auto& [commandLine, environment] : childEnvironments(project, app.pid())) {
                ++processesSeen;
                EXPECT_EQ(environment.find(*row.secret), std::string::npos) << "in the environment of " << commandLine;
            }
            g_usleep(250 * 1000);
        }
        EXPECT_GT(processesSeen, 0u) << "no engine was seen while the run went on";
    }
    // The long counts run a scenario for up to half an hour.
    const auto minutes = longCounts() ? 30 : 10;
    status = app.waitForExit(std::chrono::minutes(minutes));
    const auto output = readTextFileIfPresent(outputPath).value_or("");
    // What the application and the development server did last: a run that
    // hangs is killed before it writes its report, and a step's message
    // rarely says which of the application's waits gave out.
    const auto lastEvents = [&] {
        return "\nIts last diagnostic events:\n"
            + testing_support::lastLines(readTextFileIfPresent(temp.filePath("app.jsonl")).value_or(""), 80)
            + "\nThe end of its development server's log:\n"
            + testing_support::lastLines(readTextFileIfPresent(project + "/.plivar/engine/dev-server.log").value_or(""), 30);
    };
    // Whether the application or its page was busy or waiting, and where.
    ASSERT_TRUE(status) << "the run did not end within " << minutes << " minutes\n" << output << lastEvents() << "\n"
                        << testing_support::describeProcessTree(app.pid(), { "plivar", "WebKitWebProces" });
    EXPECT_EQ(*status, row.exitStatus) << output << lastEvents();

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
        if (!row.longOnly) {
            EXPECT_EQ(names, longCounts() && !row.longSteps.empty() ? row.longSteps : row.steps) << report.dump(2);
        }
        for (const auto& step : report.at("steps"))
            EXPECT_NE(step.at("status"), "failed") << step.dump(2);
    } else {
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), "scenario");
        if (!row.failedStep.empty()) {
            ASSERT_GE(names.size(), 2u);
            const auto& failed = report.at("steps")[names.size() - 2];
            EXPECT_EQ(failed.at("name"), row.failedStep);
            EXPECT_EQ(failed.at("status"), "failed");
            EXPECT_EQ(failed.at("detail").get<std::string>().rfind(row.failedDetail, 0), 0u) << failed.dump(2);
            for (std::size_t index = 0; index + 2 < names.size(); ++index)
                EXPECT_EQ(report.at("steps")[index].at("status"), "passed") << names[index];
        }
    }

    if (row.secret) {
        for (const auto& [path, text] : writtenTexts(project, temp))
            EXPECT_EQ(text.find(*row.secret), std::string::npos) << "the password is in " << path;
    }
    EXPECT_EQ(manifest(project), before) << "the run left project files changed";
    EXPECT_FALSE(std::filesystem::exists(project + "/.plivar/automation-journal"));

    for (const auto& process : testing_support::processesLeftIn(project, std::chrono::seconds(60)))
        ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
}

const std::map<std::string, std::string> kChaosVariables { { "PLIVAR_AUTOMATION_CHAOS_SEED", "1337" },
    { "PLIVAR_AUTOMATION_STRESS_ITERATIONS", "3" }, { "PLIVAR_AUTOMATION_CHAOS_MUTATIONS_PER_NODE", "2" } };
// The targets and edits seed 1337 draws, in order.
const std::vector<std::string> kChaosSteps { "inspector-chaos-setup", "inspector-chaos-targeted-opacity-probe",
    "inspector-chaos 1 navigate /analytics", "inspector-chaos 1 select node", "inspector-chaos 1.1 text",
    "inspector-chaos 1.2 font-weight", "inspector-chaos 2 navigate /dashboard", "inspector-chaos 2 mode flip",
    "inspector-chaos 2 select node", "inspector-chaos 2.1 text", "inspector-chaos 2.2 font-weight",
    "inspector-chaos 3 navigate /laboratory", "inspector-chaos 3 select node", "inspector-chaos 3.1 text",
    "inspector-chaos 3.2 font-size", "inspector-chaos undo-all", "inspector-chaos redo-all",
    "inspector-chaos final-undo" };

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
    { .name = "CanvasTextEdit", .scenario = "canvas-text-edit", .steps = { "canvas-text-route", "canvas-text-edit" } },
    // An editing scenario given credentials signs in before its route.
    { .name = "CanvasTextEditSignedIn",
        .scenario = "canvas-text-edit",
        .variables = { { "PLIVAR_AUTOMATION_PREVIEW_PATH", "/login" },
            { "PLIVAR_AUTOMATION_AUTH_EMAIL", "maya@harbor.example" },
            { "PLIVAR_AUTOMATION_AUTH_PASSWORD", "dummy-Pw-4c7e91" } },
        .steps = { "authenticate preview session", "canvas-text-route", "canvas-text-edit" },
        .secret = "dummy-Pw-4c7e91" },
    { .name = "CanvasBackgroundEdit",
        .scenario = "canvas-background-edit",
        .steps = { "canvas-background-route", "canvas-background-named-edit", "canvas-background-arbitrary-edit",
            "canvas-background-gradient-edit", "canvas-background-unsupported-image" } },
    // The gradient card's label is renamed in the copy: its edit is saved
    // after the two before it, its read-back cannot find the card, and every
    // saved edit must still be put back.
    { .name = "CanvasBackgroundEditFailsAtTheGradientReadBack",
        .scenario = "canvas-background-edit",
        .exitStatus = 1,
        .prepare =
            [](const std::string& project) {
                const auto file = project + "/src/components/stress-laboratory.tsx";
                auto text = readTextFile(file);
                const std::string label = "Tailwind gradient background";
                text.replace(text.find(label), label.size(), "Renamed gradient background");
                writeFileAtomically(file, text);
            },
        .failedStep = "canvas-background-gradient-edit",
        .failedDetail = "Gradient background edit did not persist updated stops to "
                        "src/components/stress-laboratory.tsx; class=missing" },
    { .name = "CanvasRingEdit",
        .scenario = "canvas-ring-edit",
        .steps = { "canvas-ring-route", "canvas-ring-width-edit", "canvas-ring-arbitrary-color-edit",
            "canvas-ring-unsupported-utilities" } },
    { .name = "CanvasIconEdit", .scenario = "canvas-icon-edit", .steps = { "canvas-icon-route", "canvas-icon-edit" } },
    { .name = "CanvasImageEdit", .scenario = "canvas-image-edit", .steps = { "canvas-image-route", "canvas-image-edit" } },
    { .name = "EditPromotion",
        .scenario = "edit-promotion",
        .steps = { "edit-promotion-route", "edit-promotion-background-token", "edit-promotion-border-token" } },
    { .name = "DesignSystemEdit",
        .scenario = "design-system-edit",
        .steps = { "design-system-color-token-edit", "design-system-google-font-edit" } },
    { .name = "SessionSoak",
        .scenario = "session-soak",
        .steps = soakSteps(1, false),
        .longVariables = { { "PLIVAR_AUTOMATION_ROUTE_STEPS", "/analytics,/customers,/laboratory,/settings,/dashboard" } },
        .longSteps = soakSteps(3, true) },
    // Its undo-all and final-undo steps compare the pages with their preserved
    // bytes before the run's own restore; the manifest check compares them
    // again after it.
    { .name = "UndoMarathon", .scenario = "undo-marathon", .steps = marathonSteps(4), .longSteps = marathonSteps(24) },
    // The fixture's /platform page holds the repeated element a real
    // project's dashboard would.
    { .name = "RealWorld",
        .scenario = "phase3-realworld",
        .variables = { { "PLIVAR_AUTOMATION_PREVIEW_PATH", "/platform" } },
        .steps = { "realworld-repeated-selection", "realworld-repeated-class-edit", "realworld-same-file-move" } },
    { .name = "ProjectNavigatorRoutes",
        .scenario = "project-navigator-routes",
        .variables = { { "PLIVAR_AUTOMATION_ROUTE_STEPS", "/dashboard,/analytics,/customers,/settings,/orders" } },
        .steps = { "project-navigator-ready", "navigate /dashboard", "navigate /analytics", "navigate /customers",
            "navigate /settings", "navigate /orders" } },
    // The fixture's default pair, twice (six times with the long counts);
    // the run starts on "/", so each iteration first goes back to the reset
    // route.
    { .name = "RouteProfile", .scenario = "route-profile", .steps = routeProfileSteps(2), .longSteps = routeProfileSteps(6) },
    { .name = "ScenarioLab",
        .scenario = "scenario-lab",
        .steps = { "scenario-lab-catalog", "scenario-lab full-load empty state", "scenario-lab full-load login-screen",
            "scenario-lab interactive auth", "scenario-lab interactive modal" } },
    // Signs in on the fixture's login page with dummy credentials first.
    { .name = "ProjectNavigatorRoutesSignedIn",
        .scenario = "project-navigator-routes",
        .variables = { { "PLIVAR_AUTOMATION_PREVIEW_PATH", "/login" },
            { "PLIVAR_AUTOMATION_AUTH_EMAIL", "maya@harbor.example" },
            { "PLIVAR_AUTOMATION_AUTH_PASSWORD", "dummy-Pw-4c7e91" },
            { "PLIVAR_AUTOMATION_ROUTE_STEPS", "/analytics,/dashboard" } },
        .steps = { "authenticate preview session", "project-navigator-ready", "navigate /analytics",
            "navigate /dashboard" },
        .secret = "dummy-Pw-4c7e91" },
    // Six faults in one run; every file a fault changed is back afterwards,
    // package.json and next.config.ts included.
    { .name = "RecoveryChaos",
        .scenario = "recovery-chaos",
        .variables = { { "PLIVAR_AUTOMATION_RECOVERY_FAULTS", kSixFaults } },
        .steps = recoverySteps(1),
        .longVariables = { { "PLIVAR_AUTOMATION_RECOVERY_FAULTS", threeTimes(kSixFaults) } },
        .longSteps = recoverySteps(3) },
    { .name = "MoveStress",
        .scenario = "move-stress",
        .variables = { { "PLIVAR_AUTOMATION_STRESS_ITERATIONS", "3" } },
        .steps = moveStressSteps(3),
        .longVariables = { { "PLIVAR_AUTOMATION_STRESS_ITERATIONS", "8" } },
        .longSteps = moveStressSteps(8) },
    { .name = "ModeSwitchLoad",
        .scenario = "mode-switch-load",
        .variables = { { "PLIVAR_AUTOMATION_STRESS_ITERATIONS", "3" } },
        .steps = { "mode-switch-load-setup", "mode-switch-load /laboratory", "mode-switch-load /analytics",
            "mode-switch-load /customers", "mode-switch-load /dashboard" },
        .longVariables = { { "PLIVAR_AUTOMATION_STRESS_ITERATIONS", "8" } } },
    // Seeded inspector edits on every route, then the whole history undone,
    // redone and undone again, the files compared with their preserved bytes
    // before the run's own restore. Run twice: one seed must give one run.
    { .name = "InspectorChaos", .scenario = "inspector-chaos", .variables = kChaosVariables, .steps = kChaosSteps },
    { .name = "InspectorChaosAgain", .scenario = "inspector-chaos", .variables = kChaosVariables, .steps = kChaosSteps },
    { .name = "LargeFixture",
        .scenario = "large-fixture",
        .steps = { "large-fixture navigate /laboratory", "large-fixture tree size",
            "large-fixture deep repeated selection", "large-fixture route bounce" } },
};

INSTANTIATE_TEST_SUITE_P(Rows, ProfilingScenariosE2E, ::testing::ValuesIn(kRows),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Inspector chaos at seeds 1 to 20 with its own counts (8 iterations, 4
// mutations a node): the long tier only.
std::vector<Row> seededChaosRows()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int seed = 1; seed <= 20; ++seed)
            list.push_back("InspectorChaosSeed" + std::to_string(seed));
        return list;
    }();
    std::vector<Row> rows;
    for (int seed = 1; seed <= 20; ++seed) {
        rows.push_back({ .name = names[static_cast<std::size_t>(seed - 1)].c_str(),
            .scenario = "inspector-chaos",
            .longVariables = { { "PLIVAR_AUTOMATION_CHAOS_SEED", std::to_string(seed) },
                { "PLIVAR_AUTOMATION_STRESS_ITERATIONS", "8" },
                { "PLIVAR_AUTOMATION_CHAOS_MUTATIONS_PER_NODE", "4" } },
            .longOnly = true });
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(LongRows, ProfilingScenariosE2E, ::testing::ValuesIn(seededChaosRows()),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A run killed while the engine-start-failure fault has the project's
// configuration removed: the next run puts both files back from its journal
// before it opens the project, and clears the processes the killed one left.
TEST_F(ProfilingScenariosE2E, ARunKilledWithItsConfigurationRemovedIsRepairedByTheNextRun)
{
    const auto project = temp.filePath("workspace");
    std::filesystem::create_directories(project);
    ASSERT_TRUE(testing_support::copyFixtureWorkspace(project));
    const auto before = manifest(project);
    const auto variables = [&](const std::string& scenario, const std::string& report) {
        return std::map<std::string, std::string> {
            { "PLIVAR_AUTOMATION_PROJECT", project },
            { "PLIVAR_AUTOMATION_SCENARIO", scenario },
            { "PLIVAR_AUTOMATION_REPORT", temp.filePath(report) },
            { "PLIVAR_AUTOMATION_BUDGETS", "report" },
            { "PLIVAR_AUTOMATION_ROUTE_TIMEOUT", "120" },
            { "PLIVAR_AUTOMATION_RECOVERY_FAULTS", "engine-start-failure" },
            { "PLIVAR_AUTOMATION_ROUTE_STEPS", "/dashboard" },
            { "PLIVAR_AUTOMATION_STRESS_ITERATIONS", "1" },
            { "PLIVAR_CONFIG_DIR", temp.filePath("config") },
        };
    };
    {
        PlivarAppProcess killed(variables("recovery-chaos", "killed.json"), temp.filePath("killed.txt"));
        ASSERT_TRUE(killed.started());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (std::filesystem::exists(project + "/package.json") && killed.running()
            && std::chrono::steady_clock::now() < deadline)
            g_usleep(20 * 1000);
        ASSERT_FALSE(std::filesystem::exists(project + "/package.json"))
            << readTextFileIfPresent(temp.filePath("killed.txt")).value_or("");
        // Leaving the scope kills it with SIGKILL, mid-fault.
    }

    PlivarAppProcess next(variables("mode-switch-load", "next.json"), temp.filePath("next.txt"));
    ASSERT_TRUE(next.started());
    const auto status = next.waitForExit(std::chrono::seconds(600));
    const auto output = readTextFileIfPresent(temp.filePath("next.txt")).value_or("");
    ASSERT_TRUE(status) << output;
    EXPECT_EQ(*status, 0) << output;
    const auto report = parseJsonText(readTextFile(temp.filePath("next.json")));
    EXPECT_EQ(report.at("notes").at(0), "Restored files left by an interrupted run: next.config.ts, package.json")
        << report.dump(2);
    EXPECT_EQ(manifest(project), before) << "the second run left project files changed";
    EXPECT_FALSE(std::filesystem::exists(project + "/.plivar/automation-journal"));
    for (const auto& process : testing_support::processesLeftIn(project, std::chrono::seconds(60)))
        ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
}

} // namespace
} // namespace plivar
