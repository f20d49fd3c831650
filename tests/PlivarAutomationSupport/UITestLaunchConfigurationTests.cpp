/*
 * Checks how a UI test's launch settings are read from environment variables. A project path is
 * required; without one there is no configuration, whatever else is set. The other values are
 * trimmed and optional, and sign-in and bridge settings count as present only when both halves are
 * there.
 */
#include "PlivarAutomationSupport/UITestLaunchConfiguration.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

// Adds the project the reader insists on, so a test lists just the variables it is about. If
// reading fails, the expectation reports it and the default value lets the test go on without
// touching an empty optional.
UITestLaunchConfiguration readWith(Environment extra)
{
    extra.emplace("PLIVAR_UI_TEST_PROJECT", "/work/project");
    const auto configuration = UITestLaunchConfiguration::fromEnvironment(extra);
    EXPECT_TRUE(configuration);
    return configuration.value_or(UITestLaunchConfiguration {});
}

TEST(UITestLaunchConfiguration, NeedsANonBlankProject)
{
    EXPECT_FALSE(UITestLaunchConfiguration::fromEnvironment({}));
    EXPECT_FALSE(UITestLaunchConfiguration::fromEnvironment({ { "PLIVAR_UI_TEST_PROJECT", "" } }));
    EXPECT_FALSE(UITestLaunchConfiguration::fromEnvironment(
        { { "PLIVAR_UI_TEST_PROJECT", "  \n" }, { "PLIVAR_UI_TEST_AUTH_EMAIL", "a@b" } }));

    const auto configuration = UITestLaunchConfiguration::fromEnvironment({ { "PLIVAR_UI_TEST_PROJECT", " /work/project\n" } });
    ASSERT_TRUE(configuration);
    // Only the project is given, so this also checks that the remaining fields keep their
    // defaults.
    EXPECT_EQ(*configuration, (UITestLaunchConfiguration { "/work/project" }));
    EXPECT_FALSE(configuration->hasPasswordAuthentication());
    EXPECT_FALSE(configuration->hasBridgeConfiguration());
}

TEST(UITestLaunchConfiguration, TrimsEveryValueAndDropsBlankOnes)
{
    const auto configuration = readWith({
        { "PLIVAR_UI_TEST_AUTH_EMAIL", " tester@example.com\n" },
        { "PLIVAR_UI_TEST_AUTH_PASSWORD", "\tsecret " },
        { "PLIVAR_UI_TEST_BRIDGE_REQUEST", " /tmp/request.json" },
        { "PLIVAR_UI_TEST_BRIDGE_RESPONSE", "/tmp/response.json\r\n" },
    });
    // Positional values again; the nullopt is the sign-in path, which was not supplied.
    EXPECT_EQ(configuration,
        (UITestLaunchConfiguration { "/work/project", "tester@example.com", "secret", std::nullopt, "/tmp/request.json",
            "/tmp/response.json" }));
    EXPECT_TRUE(configuration.hasPasswordAuthentication());
    EXPECT_TRUE(configuration.hasBridgeConfiguration());

    // The last two cases give both variables but leave one blank, which must count the same as
    // leaving it out.
    const Environment halves[] = {
        { { "PLIVAR_UI_TEST_AUTH_EMAIL", "a@b" } },
        { { "PLIVAR_UI_TEST_AUTH_PASSWORD", "secret" } },
        { { "PLIVAR_UI_TEST_AUTH_EMAIL", "a@b" }, { "PLIVAR_UI_TEST_AUTH_PASSWORD", "  " } },
        { { "PLIVAR_UI_TEST_AUTH_EMAIL", " \n" }, { "PLIVAR_UI_TEST_AUTH_PASSWORD", "secret" } },
    };
    for (const auto& environment : halves)
        EXPECT_FALSE(readWith(environment).hasPasswordAuthentication());

    EXPECT_FALSE(readWith({ { "PLIVAR_UI_TEST_BRIDGE_REQUEST", "/tmp/request.json" } }).hasBridgeConfiguration());
    EXPECT_FALSE(readWith({ { "PLIVAR_UI_TEST_BRIDGE_REQUEST", "/tmp/request.json" }, { "PLIVAR_UI_TEST_BRIDGE_RESPONSE", " " } })
                     .hasBridgeConfiguration());
}

// A full URL is cut down to its path without the query, and to "/" when it has no path. A bare
// name gains a leading slash, so "signin" becomes "/signin".
TEST(UITestLaunchConfiguration, ReadsTheSignInPath)
{
    const std::pair<const char*, const char*> cases[] = {
        { "   ", "/login" },
        { "", "/login" },
        { "signin", "/signin" },
        { " /auth/login\n", "/auth/login" },
        { "https://app.example.com/account/login?next=%2F", "/account/login" },
        { "https://app.example.com", "/" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readWith({ { "PLIVAR_UI_TEST_AUTH_LOGIN_PATH", text } }).authLoginPath, expected) << '"' << text << '"';
    // An absent variable leaves the path unset, whereas one that is present but blank gives
    // "/login" above. Callers can tell the two apart.
    EXPECT_FALSE(readWith({}).authLoginPath);
}

} // namespace
} // namespace plivar
