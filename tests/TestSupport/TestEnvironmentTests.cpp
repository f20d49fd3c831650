// Which runs must have everything the tests need: the same reading of CI and
// PLIVAR_TESTS_REQUIRE_ENVIRONMENT as the engine's JavaScript tests'.

#include "Fakes/ScopedEnvironmentVariable.hpp"
#include "Fakes/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <optional>
#include <string>

namespace plivar::testing_support {
namespace {

TEST(TestEnvironmentTest, AnyValueButEmptyZeroOrFalseRequiresTheEnvironment)
{
    struct Case {
        std::optional<std::string> ci;
        std::optional<std::string> require;
        bool required;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {"", std::nullopt, false},
        {"0", std::nullopt, false},
        {"false", std::nullopt, false},
        {"FALSE", std::nullopt, false},
        {"true", std::nullopt, true},
        {"1", std::nullopt, true},
        {"yes", std::nullopt, true},
        {std::nullopt, "1", true},
        {std::nullopt, "true", true},
        {std::nullopt, "0", false},
        {std::nullopt, "false", false},
        {std::nullopt, "", false},
        {"0", "1", true},
        {"1", "0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("CI=" + c.ci.value_or("(unset)") + " PLIVAR_TESTS_REQUIRE_ENVIRONMENT=" + c.require.value_or("(unset)"));
        // Set for the case, then put back as the run had them.
        ScopedEnvironmentVariable ci("CI", "");
        ScopedEnvironmentVariable require("PLIVAR_TESTS_REQUIRE_ENVIRONMENT", "");
        for (const auto& [name, value] : {std::pair {"CI", c.ci}, std::pair {"PLIVAR_TESTS_REQUIRE_ENVIRONMENT", c.require}}) {
            if (value)
                g_setenv(name, value->c_str(), TRUE);
            else
                g_unsetenv(name);
        }
        EXPECT_EQ(testEnvironmentRequired(), c.required);
    }
}

} // namespace
} // namespace plivar::testing_support
