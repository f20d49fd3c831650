#include "Fakes/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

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

// Whether a value of CI or PLIVAR_TESTS_REQUIRE_ENVIRONMENT (null: unset) asks for everything.
bool asksForEnvironment(const char* value)
{
    if (!value)
        return false;
    std::string lowered(value);
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered != "" && lowered != "0" && lowered != "false";
}

} // namespace

bool testEnvironmentRequired()
{
    return asksForEnvironment(std::getenv("CI")) || asksForEnvironment(std::getenv("PLIVAR_TESTS_REQUIRE_ENVIRONMENT"));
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
