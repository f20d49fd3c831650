/*
 * Checks helpers around a name-to-value map of environment variables: trimming blanks, looking
 * values up, copying the real process environment and deriving the map handed to child processes.
 * The trimming, lookup and child-process tests use fixed inputs, so their results do not depend on
 * the machine; the getenv comparison reads the real environment.
 */
#include "PlivarAutomationSupport/Environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace plivar {
namespace {

TEST(Environment, TrimsAsciiAndUnicodeBlanksAtBothEnds)
{
    // Trimming has to work on whole UTF-8 sequences, not single bytes. In
    // "\xC2\xA0/path\xE2\x80\xA8" two bytes go at the front and three at the back, leaving
    // "/path", while inner blanks as in "a b" stay.
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "   ", "" },
        { " \t\r\n\v\f/path\n", "/path" },
        { "a b", "a b" },
        { "\xC2\xA0/path\xE2\x80\xA8", "/path" }, // no-break space, line separator
        { "\xE3\x80\x80x\xE2\x80\x83", "x" }, // ideographic space, em space
        { "\xC2\x85x\xE2\x80\x8B", "x\xE2\x80\x8B" }, // next line is trimmed; zero-width space is not white space
        { "caf\xC3\xA9 ", "caf\xC3\xA9" },
        { "x\xE2\x80", "x\xE2\x80" }, // a cut-off sequence is kept as it is
        { "\xA0x\xA0", "\xA0x\xA0" }, // a lone continuation byte is not a no-break space
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(trimWhitespaceAndNewlines(input), expected) << '"' << input << '"';
}

TEST(Environment, LooksUpPlainAndTrimmedValues)
{
    const Environment environment { { "SET", " value\n" }, { "BLANK", " \n" }, { "EMPTY", "" } };
    // Plain lookup returns the value untouched and tells an empty value from an absent one.
    // Trimmed lookup treats empty, blank and absent alike, as no value.
    EXPECT_EQ(environmentValue(environment, "SET"), " value\n");
    EXPECT_EQ(environmentValue(environment, "EMPTY"), "");
    EXPECT_FALSE(environmentValue(environment, "MISSING"));
    EXPECT_EQ(trimmedEnvironmentValue(environment, "SET"), "value");
    EXPECT_FALSE(trimmedEnvironmentValue(environment, "BLANK"));
    EXPECT_FALSE(trimmedEnvironmentValue(environment, "EMPTY"));
    EXPECT_FALSE(trimmedEnvironmentValue(environment, "MISSING"));
}

TEST(Environment, ProcessEnvironmentMatchesGetenv)
{
    const auto environment = processEnvironment();
    // With an empty map the loop below would pass without comparing anything.
    ASSERT_FALSE(environment.empty());
    for (const auto& [name, value] : environment) {
        const char* expected = std::getenv(name.c_str());
        ASSERT_NE(expected, nullptr) << name;
        EXPECT_EQ(value, expected) << name;
    }
}

TEST(Environment, ChildProcessesGetNeitherTestPasswordsNorTheBridgePaths)
{
    // Ten entries go in and six come out. Dropped are the two PLIVAR_ names ending in PASSWORD and
    // the two bridge paths; the bare PASSWORD, the email, the project and the log path stay.
    const Environment environment {
        { "PATH", "/usr/bin" },
        { "HOME", "/home/tester" },
        { "PASSWORD", "kept: not one of ours" },
        { "PLIVAR_AUTOMATION_AUTH_EMAIL", "tester@example.com" },
        { "PLIVAR_AUTOMATION_AUTH_PASSWORD", "secret" },
        { "PLIVAR_UI_TEST_AUTH_PASSWORD", "secret" },
        { "PLIVAR_UI_TEST_PROJECT", "/work/project" },
        { "PLIVAR_UI_TEST_BRIDGE_REQUEST", "/tmp/request.json" },
        { "PLIVAR_UI_TEST_BRIDGE_RESPONSE", "/tmp/response.json" },
        { "PLIVAR_UI_TEST_APP_LOG", "/tmp/app.log" },
    };
    EXPECT_EQ(childProcessEnvironment(environment),
        (Environment {
            { "PATH", "/usr/bin" },
            { "HOME", "/home/tester" },
            { "PASSWORD", "kept: not one of ours" },
            { "PLIVAR_AUTOMATION_AUTH_EMAIL", "tester@example.com" },
            { "PLIVAR_UI_TEST_PROJECT", "/work/project" },
            { "PLIVAR_UI_TEST_APP_LOG", "/tmp/app.log" },
        }));
    // This name is not in the map above, so the rule reaches beyond the variables listed there.
    EXPECT_TRUE(isWithheldFromChildProcesses("PLIVAR_E2E_PASSWORD"));
    EXPECT_FALSE(isWithheldFromChildProcesses("plivar_ui_test_auth_password")) << "variable names are case-sensitive";
}

} // namespace
} // namespace plivar
