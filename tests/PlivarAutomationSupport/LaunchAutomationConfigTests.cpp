/*
 * Pins down how PLIVAR_AUTOMATION_ variables become a launch configuration. A test passes a map to
 * fromEnvironment, mostly through a helper that supplies the mandatory project, and compares the
 * resulting fields; the route, fault and preview helpers are also called directly. Numbers,
 * enumerations and paths each have their own rule for unreadable input, and the tables list those
 * rules case by case. Many rows therefore expect a default value instead of an error.
 */
#include "PlivarAutomationSupport/LaunchAutomationConfig.hpp"

#include "Plivar/Models/EnumRoundTrip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plivar {
namespace {

using Config = LaunchAutomationConfig;
using Step = Config::ProjectNavigatorRouteStep;
using Profile = Config::RouteBudgetProfile;
using Fault = Config::RecoveryFault;

// Adds the project path without which fromEnvironment returns nothing; emplace leaves a project
// already in the map alone. If no configuration comes back, the expectation records the failure
// and value_or lets the test go on with a bare record instead of reading an empty optional.
Config readWith(Environment extra)
{
    extra.emplace("PLIVAR_AUTOMATION_PROJECT", "/work/project");
    const auto config = Config::fromEnvironment(extra);
    EXPECT_TRUE(config);
    return config.value_or(Config {});
}

TEST(LaunchAutomationConfig, EnumerationTablesRoundTrip)
{
    test_support::expectEnumRoundTrips<Config::Scenario>();
    test_support::expectEnumRoundTrips<Config::RecoveryFault>();
    test_support::expectEnumRoundTrips<Config::RouteBudgetProfile>();
    test_support::expectEnumRoundTrips<Config::BudgetsMode>();
    // Adding a scenario to the table, or removing one, means changing this number as well.
    EXPECT_EQ(EnumStrings<Config::Scenario>::entries.size(), 19u);
    EXPECT_EQ(toString(Profile::postLargeFixture), "postLargeFixture");
}

TEST(LaunchAutomationConfig, ProjectAloneGivesEveryDefault)
{
    const auto config = Config::fromEnvironment({ { "PLIVAR_AUTOMATION_PROJECT", " /work/project " } });
    // A fatal assertion, because the lines below dereference the optional.
    ASSERT_TRUE(config);
    EXPECT_EQ(config->projectPath, " /work/project "); // taken unchanged
    EXPECT_EQ(config->scenario, Config::Scenario::phase3FixtureWorkspace);
    EXPECT_FALSE(config->reportPath);
    EXPECT_FALSE(config->previewPath);
    EXPECT_TRUE(config->projectNavigatorRouteSteps.empty());
    EXPECT_EQ(config->routeTimeoutSeconds, 20);
    EXPECT_EQ(config->routeWarningThresholdMs, 1400);
    EXPECT_EQ(config->routeFailureThresholdMs, 2300);
    EXPECT_EQ(config->browserStartToCommitWarningThresholdMs, 900);
    EXPECT_EQ(config->browserStartToCommitFailureThresholdMs, 1600);
    EXPECT_EQ(config->browserCommitToFinishWarningThresholdMs, 500);
    EXPECT_EQ(config->browserCommitToFinishFailureThresholdMs, 900);
    EXPECT_EQ(config->profileIterations, 6);
    EXPECT_EQ(config->soakLoops, 3);
    EXPECT_EQ(config->undoActionCount, 24);
    EXPECT_EQ(config->stressIterations, 8);
    EXPECT_EQ(config->chaosSeed, 1337u);
    EXPECT_EQ(config->chaosMutationsPerNode, 4);
    EXPECT_EQ(config->recoveryFaults, (std::vector { Fault::externalFileChange, Fault::devServerCrash, Fault::engineCrash }));
    EXPECT_FALSE(config->authEmail);
    EXPECT_FALSE(config->authPassword);
    EXPECT_FALSE(config->authLoginPath);
    EXPECT_TRUE(config->terminateOnFinish);
    EXPECT_FALSE(config->hasPasswordAuthentication());

    // The defaults of a bare record are the same.
    Config expected;
    // The bare record has no project of its own, so it is copied in before comparing. Comparing
    // whole records also covers fields not named above, such as the budgets mode, and keeps the
    // defaults of the struct and of the environment reader in step.
    expected.projectPath = " /work/project ";
    EXPECT_EQ(*config, expected);
}

TEST(LaunchAutomationConfig, NoProjectNoConfiguration)
{
    const Environment everythingElse {
        { "PLIVAR_AUTOMATION_SCENARIO", "route-profile" },
        { "PLIVAR_AUTOMATION_REPORT", "/tmp/report.json" },
    };
    // Other settings do not switch automation on: without a project there is no configuration, and
    // an empty project counts as none.
    EXPECT_FALSE(Config::fromEnvironment(everythingElse));
    auto emptyProject = everythingElse;
    emptyProject.emplace("PLIVAR_AUTOMATION_PROJECT", "");
    EXPECT_FALSE(Config::fromEnvironment(emptyProject));
}

TEST(LaunchAutomationConfig, ScenarioMatchesRawValuesExactly)
{
    // The text must equal a raw value byte for byte. Different case, a blank at either end or the
    // enumerator's own spelling "routeProfile" all fall back to phase3FixtureWorkspace, without
    // reporting an error.
    const std::pair<const char*, Config::Scenario> cases[] = {
        { "route-profile", Config::Scenario::routeProfile },
        { "large-fixture", Config::Scenario::largeFixture },
        { "phase3-realworld", Config::Scenario::phase3RealWorld },
        { "Route-Profile", Config::Scenario::phase3FixtureWorkspace },
        { " route-profile", Config::Scenario::phase3FixtureWorkspace },
        { "route-profile ", Config::Scenario::phase3FixtureWorkspace },
        { "routeProfile", Config::Scenario::phase3FixtureWorkspace },
        { "", Config::Scenario::phase3FixtureWorkspace },
    };
    for (const auto& [text, scenario] : cases)
        EXPECT_EQ(readWith({ { "PLIVAR_AUTOMATION_SCENARIO", text } }).scenario, scenario) << '"' << text << '"';
}

TEST(LaunchAutomationConfig, CountsAreWholeIntegersRaisedToOne)
{
    // Two steps decide the result: the whole text must parse as a signed 64-bit integer, and the
    // number is then raised to at least 1. So "-5" parses and becomes 1, while "7.0" does not
    // parse and gives the default 6. The smallest 64-bit value still parses and is raised; one
    // above the largest overflows and gives the default. The last entry is a digit outside ASCII,
    // which is not accepted.
    const std::pair<const char*, std::int64_t> cases[] = {
        { "12", 12 }, { "+12", 12 }, { "1", 1 }, { "0", 1 }, { "-5", 1 }, { "-0", 1 },
        { "9223372036854775807", std::numeric_limits<std::int64_t>::max() },
        { "-9223372036854775808", 1 },
        // Unreadable: the default.
        { "9223372036854775808", 6 }, { "abc", 6 }, { " 7", 6 }, { "7 ", 6 }, { "7.0", 6 }, { "7.5", 6 },
        { "1e3", 6 }, { "0x10", 6 }, { "+-3", 6 }, { "+", 6 }, { "-", 6 }, { "", 6 }, { "٣", 6 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readWith({ { "PLIVAR_AUTOMATION_PROFILE_ITERATIONS", text } }).profileIterations, expected)
            << '"' << text << '"';

    // The same rule with other defaults: "0" and "-2" are readable and raised to 1, whereas "x" is
    // unreadable and leaves the stress iterations at 8.
    const auto config = readWith({
        { "PLIVAR_AUTOMATION_SOAK_LOOPS", "0" },
        { "PLIVAR_AUTOMATION_UNDO_ACTIONS", "100" },
        { "PLIVAR_AUTOMATION_STRESS_ITERATIONS", "x" },
        { "PLIVAR_AUTOMATION_CHAOS_MUTATIONS_PER_NODE", "-2" },
    });
    EXPECT_EQ(config.soakLoops, 1);
    EXPECT_EQ(config.undoActionCount, 100);
    EXPECT_EQ(config.stressIterations, 8);
    EXPECT_EQ(config.chaosMutationsPerNode, 1);
}

TEST(LaunchAutomationConfig, SeedIsAWholeUnsignedInteger)
{
    // Unlike the counts, the seed has no lower limit of 1, so 0 stays 0. A minus sign is accepted
    // in front of zeros only: "-0" is 0, but "-1" gives the default 1337 instead of wrapping round
    // to a huge number. One above the 64-bit maximum also gives the default.
    const std::pair<const char*, std::uint64_t> cases[] = {
        { "42", 42 }, { "+42", 42 }, { "0", 0 }, { "-0", 0 }, { "-000", 0 },
        { "18446744073709551615", std::numeric_limits<std::uint64_t>::max() },
        { "18446744073709551616", 1337 }, { "-1", 1337 }, { " 42", 1337 }, { "42x", 1337 }, { "4.2", 1337 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readWith({ { "PLIVAR_AUTOMATION_CHAOS_SEED", text } }).chaosSeed, expected) << '"' << text << '"';
}

TEST(LaunchAutomationConfig, BudgetsAreWholeCLocaleDecimals)
{
    // The whole text must be a decimal number with a point, whatever the locale. Hexadecimal and
    // leading blanks, which strtod would take, are refused, and so is a half-written exponent such
    // as "1e". Readable values are not limited in range: -40 and the infinities pass through
    // unchanged.
    const std::pair<const char*, double> cases[] = {
        { "2.5", 2.5 }, { "-40", -40 }, { "0", 0 }, { "+7", 7 }, { ".5", 0.5 }, { "5.", 5 },
        { "1e3", 1000 }, { "1.5E-1", 0.15 },
        { "inf", std::numeric_limits<double>::infinity() },
        { "-Infinity", -std::numeric_limits<double>::infinity() },
        // Unreadable: the default.
        { "2,5", 1400 }, { " 2.5", 1400 }, { "2.5 ", 1400 }, { "2.5ms", 1400 }, { "0x10", 1400 },
        { "0x1p3", 1400 }, { "", 1400 }, { "+-1", 1400 }, { "--1", 1400 }, { "1e", 1400 }, { "e3", 1400 },
        { "infinite", 1400 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readWith({ { "PLIVAR_AUTOMATION_ROUTE_WARNING_BUDGET_MS", text } }).routeWarningThresholdMs, expected)
            << '"' << text << '"';

    // NaN is unequal to itself, so EXPECT_EQ cannot check it. A budget accepts it, while the route
    // timeout does not.
    EXPECT_TRUE(std::isnan(readWith({ { "PLIVAR_AUTOMATION_ROUTE_FAILURE_BUDGET_MS", "nan" } }).routeFailureThresholdMs));

    // Four different numbers make sure that no two of these similarly named variables are swapped.
    const auto config = readWith({
        { "PLIVAR_AUTOMATION_ROUTE_START_TO_COMMIT_WARNING_BUDGET_MS", "1" },
        { "PLIVAR_AUTOMATION_ROUTE_START_TO_COMMIT_FAILURE_BUDGET_MS", "2" },
        { "PLIVAR_AUTOMATION_ROUTE_COMMIT_TO_FINISH_WARNING_BUDGET_MS", "3" },
        { "PLIVAR_AUTOMATION_ROUTE_COMMIT_TO_FINISH_FAILURE_BUDGET_MS", "4" },
    });
    EXPECT_EQ(config.browserStartToCommitWarningThresholdMs, 1);
    EXPECT_EQ(config.browserStartToCommitFailureThresholdMs, 2);
    EXPECT_EQ(config.browserCommitToFinishWarningThresholdMs, 3);
    EXPECT_EQ(config.browserCommitToFinishFailureThresholdMs, 4);
}

TEST(LaunchAutomationConfig, RouteTimeoutMustBeAFiniteNonNegativeNumber)
{
    // A negative timeout is replaced by the default of 20, not raised to 0 as a count would be
    // raised to its minimum. Zero itself is allowed.
    const std::pair<const char*, double> cases[] = {
        { "2.5", 2.5 }, { "0", 0 }, { "20s", 20 },
        // A timer cannot be armed with these; they fall back to the default.
        { "-3", 20 }, { "nan", 20 }, { "-nan", 20 }, { "inf", 20 }, { "-inf", 20 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readWith({ { "PLIVAR_AUTOMATION_ROUTE_TIMEOUT", text } }).routeTimeoutSeconds, expected)
            << '"' << text << '"';
}

TEST(LaunchAutomationConfig, NormalizesRoutePaths)
{
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        { std::nullopt, std::nullopt },
        { "", std::nullopt },
        { " \n ", std::nullopt },
        { "dashboard", "/dashboard" },
        { "  dashboard/  ", "/dashboard/" },
        { "/", "/" },
        { "/laboratory/", "/laboratory/" },
        { "/a?b#c", "/a?b#c" },
        { "https://example.com/laboratory/?tab=1#top", "/laboratory" },
        { "http://localhost:3000", "/" },
        { "http://localhost:3000/", "/" },
        { "HTTPS://example.com/Caf%C3%A9/x", "/Café/x" },
        { "https://user@example.com:8443/a%20b", "/a b" },
        { "ftp://example.com/file", "/ftp://example.com/file" },
        { "mailto:someone@example.com", "/mailto:someone@example.com" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Config::normalizeRoutePath(input), expected) << (input ? '"' + *input + '"' : "(none)");
}

TEST(LaunchAutomationConfig, ParsesRouteStepsWithBudgetProfiles)
{
    // Commas and line breaks separate the steps, and an arrow splits a step into the route to open
    // and the path expected afterwards. The third step reduces to exactly "/laboratory" and gets
    // the large-fixture budget, which makes the fourth one post-large.
    const auto steps = Config::parseProjectNavigatorRouteSteps(
        "dashboard, /old=>/new\nhttps://example.com/laboratory/?view=grid\n/analytics");
    EXPECT_EQ(steps,
        (std::vector<Step> {
            Step("/dashboard", "/dashboard", Profile::standard),
            Step("/old", "/new", Profile::standard),
            Step("/laboratory", "/laboratory", Profile::largeFixture),
            Step("/analytics", "/analytics", Profile::postLargeFixture),
        }));
    EXPECT_EQ(steps[0].description(), "/dashboard");
    EXPECT_EQ(steps[1].description(), "/old => /new");

    // Through the environment the same list arrives unchanged.
    EXPECT_EQ(readWith({ { "PLIVAR_AUTOMATION_ROUTE_STEPS", "dashboard, /old=>/new\nhttps://example.com/laboratory/?view=grid\n/analytics" } })
                  .projectNavigatorRouteSteps,
        steps);
}

TEST(LaunchAutomationConfig, RouteStepPiecesAndArrows)
{
    struct Case {
        std::optional<std::string> value;
        std::vector<Step> expected;
    };
    // A piece with nothing before its arrow gives no step; one with nothing after it expects the
    // route itself. With two arrows the third part is ignored. In the "/lab" row the dropped
    // "=>/skipped" does not use up the post-large place, so "/after" still gets it. In the last
    // row the second "/laboratory" follows a large step but is large itself, and that takes
    // precedence.
    const Case cases[] = {
        { std::nullopt, {} },
        { "", {} },
        { ",, \n ,", {} },
        { "=>/b", {} },
        { "/a=>", { Step("/a", "/a", Profile::standard) } },
        { "/a=> ", { Step("/a", "/a", Profile::standard) } },
        { "/a=>/b=>/c", { Step("/a", "/b", Profile::standard) } },
        { " a => b ", { Step("/a", "/b", Profile::standard) } },
        { "/x\r\n/y", { Step("/x", "/x", Profile::standard), Step("/y", "/y", Profile::standard) } },
        // Only the exact "/laboratory" counts, and only the step right after it is post-large.
        { "/laboratory/, /next", { Step("/laboratory/", "/laboratory/", Profile::standard), Step("/next", "/next", Profile::standard) } },
        { "/lab=>/laboratory, =>/skipped, /after, /later",
            { Step("/lab", "/laboratory", Profile::largeFixture), Step("/after", "/after", Profile::postLargeFixture),
                Step("/later", "/later", Profile::standard) } },
        { "/laboratory, /laboratory", { Step("/laboratory", "/laboratory", Profile::largeFixture), Step("/laboratory", "/laboratory", Profile::largeFixture) } },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Config::parseProjectNavigatorRouteSteps(testCase.value), testCase.expected)
            << (testCase.value ? '"' + *testCase.value + '"' : "(none)");
}

TEST(LaunchAutomationConfig, RouteStepConstructionAndDefaultProfile)
{
    // With two arguments the profile depends on the expected path, the second one, and not on the
    // route opened. The constructor does not know the step before, so post-large has to be passed
    // explicitly, as in the third check.
    EXPECT_EQ(Step("/x", "/laboratory").budgetProfile, Profile::largeFixture);
    EXPECT_EQ(Step("/laboratory", "/x").budgetProfile, Profile::standard);
    EXPECT_EQ(Step("/x", "/x", Profile::postLargeFixture).budgetProfile, Profile::postLargeFixture);

    // The arguments are the expected path of this step and that of the step before, which is
    // absent for the first step. The own path is tested first, so "/laboratory" after
    // "/laboratory" is large and not post-large. Both comparisons are exact, including case and
    // closing slash.
    EXPECT_EQ(Step::defaultBudgetProfile("/laboratory", "/laboratory"), Profile::largeFixture);
    EXPECT_EQ(Step::defaultBudgetProfile("/a", "/laboratory"), Profile::postLargeFixture);
    EXPECT_EQ(Step::defaultBudgetProfile("/a", "/laboratory/"), Profile::standard);
    EXPECT_EQ(Step::defaultBudgetProfile("/a", std::nullopt), Profile::standard);
    EXPECT_EQ(Step::defaultBudgetProfile("/Laboratory", std::nullopt), Profile::standard);
}

TEST(LaunchAutomationConfig, ParsesRecoveryFaults)
{
    struct Case {
        std::optional<std::string> value;
        std::vector<Fault> expected;
    };
    // The defaults stand in for an absent or empty value only. Once the value has any text, even
    // just " , ", the list is what could be read from it, which may be nothing at all.
    const std::vector<Fault> defaults { Fault::externalFileChange, Fault::devServerCrash, Fault::engineCrash };
    // Unknown names are skipped without an error, and case matters. Order and repeats are kept, so
    // naming engine-crash twice yields it twice.
    const Case cases[] = {
        { std::nullopt, defaults },
        { "", defaults },
        { "engine-crash, not-a-fault\nengine-crash", { Fault::engineCrash, Fault::engineCrash } },
        { "nope, Engine-Crash", {} },
        { " , ", {} },
        { "slow-hmr,syntax-error,engine-start-failure", { Fault::slowHmr, Fault::syntaxError, Fault::engineStartFailure } },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Config::parseRecoveryFaults(testCase.value), testCase.expected)
            << (testCase.value ? '"' + *testCase.value + '"' : "(none)");

    // The same difference seen through the environment: an empty variable gives the three
    // defaults, an unreadable one gives no faults.
    EXPECT_EQ(readWith({ { "PLIVAR_AUTOMATION_RECOVERY_FAULTS", "" } }).recoveryFaults, defaults);
    EXPECT_TRUE(readWith({ { "PLIVAR_AUTOMATION_RECOVERY_FAULTS", "x" } }).recoveryFaults.empty());
}

TEST(LaunchAutomationConfig, ReadsTextsAndCredentials)
{
    // These texts are stored as given, blanks included. The preview path does not get its leading
    // slash here; previewURL adds it when the address is built.
    const auto config = readWith({
        { "PLIVAR_AUTOMATION_REPORT", " /tmp/report.json " },
        { "PLIVAR_AUTOMATION_PREVIEW_PATH", "dashboard" },
        { "PLIVAR_AUTOMATION_AUTH_EMAIL", " tester@example.com" },
    });
    EXPECT_EQ(config.reportPath, " /tmp/report.json ");
    EXPECT_EQ(config.previewPath, "dashboard");
    EXPECT_EQ(config.authEmail, " tester@example.com");
    EXPECT_FALSE(config.hasPasswordAuthentication());

    // Password sign-in needs both the email and the password; either one alone is not enough.
    const auto onlyPassword = readWith({ { "PLIVAR_AUTOMATION_AUTH_PASSWORD", "secret" } });
    EXPECT_FALSE(onlyPassword.hasPasswordAuthentication());
    const auto both = readWith({ { "PLIVAR_AUTOMATION_AUTH_EMAIL", "a@b" }, { "PLIVAR_AUTOMATION_AUTH_PASSWORD", "secret" } });
    EXPECT_TRUE(both.hasPasswordAuthentication());

    // Empty values count as unset, so an empty email and an empty password together do not enable
    // password sign-in.
    const auto empties = readWith({ { "PLIVAR_AUTOMATION_REPORT", "" }, { "PLIVAR_AUTOMATION_PREVIEW_PATH", "" },
        { "PLIVAR_AUTOMATION_AUTH_EMAIL", "" }, { "PLIVAR_AUTOMATION_AUTH_PASSWORD", "" } });
    EXPECT_FALSE(empties.reportPath);
    EXPECT_FALSE(empties.previewPath);
    EXPECT_FALSE(empties.hasPasswordAuthentication());
}

TEST(LaunchAutomationConfig, ReadsTheSignInPath)
{
    // A value of blanks means "use the usual page" and gives "/login", while an empty one gives no
    // path at all. Other values follow the route path rules: "signin" gains a slash, and a full
    // address loses its query and closing slash.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "   ", "/login" },
        { "\n", "/login" },
        { "signin", "/signin" },
        { " /auth/login ", "/auth/login" },
        { "https://app.example.com/account/login/?next=/", "/account/login" },
        { "", std::nullopt }, // an empty value counts as unset
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readWith({ { "PLIVAR_AUTOMATION_AUTH_LOGIN_PATH", text } }).authLoginPath, expected) << '"' << text << '"';
    EXPECT_FALSE(readWith({}).authLoginPath);
}

TEST(LaunchAutomationConfig, OnlyZeroKeepsTheApplicationRunning)
{
    // The value is compared with "0" as text, not as a number or a truth value, so " 0", "00" and
    // "false" still end the application.
    const std::pair<const char*, bool> cases[] = {
        { "0", false }, { "1", true }, { "false", true }, { "no", true }, { "", true }, { " 0", true }, { "00", true },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readWith({ { "PLIVAR_AUTOMATION_EXIT_ON_FINISH", text } }).terminateOnFinish, expected) << '"' << text << '"';
}

TEST(LaunchAutomationConfig, OnlyReportRelaxesTheBudgets)
{
    // A misspelt or differently cased value keeps the budgets enforced, so a typing error cannot
    // quietly relax them.
    const std::pair<const char*, Config::BudgetsMode> cases[] = {
        { "report", Config::BudgetsMode::report },
        { "enforce", Config::BudgetsMode::enforce },
        { "Report", Config::BudgetsMode::enforce },
        { " report", Config::BudgetsMode::enforce },
        { "", Config::BudgetsMode::enforce },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readWith({ { "PLIVAR_AUTOMATION_BUDGETS", text } }).budgetsMode, expected) << '"' << text << '"';
    EXPECT_EQ(readWith({}).budgetsMode, Config::BudgetsMode::enforce);
}

TEST(LaunchAutomationConfig, PreviewAddress)
{
    struct Case {
        std::optional<std::string> previewPath;
        std::optional<std::string> base;
        std::optional<std::string> expected;
    };
    // The preview path replaces the path, query and fragment of the base, while scheme, user, host
    // and port stay. It is taken as a plain path and encoded, so the "?" and "#" in "/a?b#c"
    // become %3F and %23 instead of starting a query or fragment. Without a base there is no
    // address.
    const Case cases[] = {
        { "dashboard", std::nullopt, std::nullopt },
        { "dashboard", "http://localhost:3000/?x=1#frag", "http://localhost:3000/dashboard" },
        { "/reports/q1", "http://localhost:3000", "http://localhost:3000/reports/q1" },
        { "/a?b#c", "http://127.0.0.1:3001/old/path?q=1", "http://127.0.0.1:3001/a%3Fb%23c" },
        { "/100%", "http://localhost:3000/", "http://localhost:3000/100%25" },
        { "/café", "http://localhost:3000/", "http://localhost:3000/caf%C3%A9" },
        { "/x", "https://user:pw@[::1]:8443/y", "https://user:pw@[::1]:8443/x" },
        // Nothing to change: the base comes back whole.
        { "/", "http://localhost:3000/?x=1#frag", "http://localhost:3000/?x=1#frag" },
        { "", "http://localhost:3000/?x=1", "http://localhost:3000/?x=1" },
        { std::nullopt, "http://localhost:3000/?x=1", "http://localhost:3000/?x=1" },
        // A base that does not parse as an address is returned unchanged.
        { "/x", "not an address", "not an address" },
    };
    // The record is filled in directly because the environment reader turns an empty preview path
    // into none, and the empty string is one of the cases here.
    for (const auto& testCase : cases) {
        Config config;
        config.projectPath = "/p";
        config.previewPath = testCase.previewPath;
        EXPECT_EQ(config.previewURL(testCase.base), testCase.expected)
            << (testCase.previewPath ? *testCase.previewPath : "(none)") << " on " << testCase.base.value_or("(none)");
    }
}

} // namespace
} // namespace plivar
