#include "Fakes/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace plivar::testing_support {

namespace {

// Turns "every test skipped, none failed" into the exit code CTest reads as
// a skip. googletest itself would exit 0, which CTest counts as a pass.
class AllSkippedExit final : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& run) override
    {
        if (run.successful_test_count() == 0 && run.failed_test_count() == 0 && run.skipped_test_count() > 0) {
            std::fflush(nullptr);
            std::_Exit(skippedExitCode);
        }
    }
};

} // namespace

bool testEnvironmentRequired()
{
    const auto set = [](const char* name, std::string_view value) {
        const char* found = std::getenv(name);
        return found && std::string_view(found) == value;
    };
    return set("CI", "true") || set("PLIVAR_TESTS_REQUIRE_ENVIRONMENT", "1");
}

std::string missingEnvironment(std::string reason)
{
    if (testEnvironmentRequired()) {
        // Fatal, so that a test body whose set-up stopped here does not run.
        [&] {
            FAIL() << "This test cannot run here: " << reason
                   << ". CI and scripts/test need every test to run; set up the machine with scripts/setup "
                      "and run gui and e2e tests through scripts/with-xvfb.";
        }();
        return reason;
    }
    static const bool listening = [] {
        testing::UnitTest::GetInstance()->listeners().Append(new AllSkippedExit);
        return true;
    }();
    (void)listening;
    return reason;
}

} // namespace plivar::testing_support
