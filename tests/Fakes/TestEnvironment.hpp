#pragma once
// What a test needs from the machine and may not find there: a display, the
// fixture's installed packages, the built engine, Node.js.
//
// A test that cannot run stops with
//     GTEST_SKIP() << testing_support::missingEnvironment("no display; …");
// Where a run must prove the product (under CI, or scripts/test, which sets
// PLIVAR_TESTS_REQUIRE_ENVIRONMENT=1) a missing piece fails the test with its
// cause instead: a broken set-up must never look green. Elsewhere the test is
// skipped, and a test program all of whose tests were skipped this way exits
// with `skippedExitCode`, which CTest reports as skipped rather than passed.

#include <string>

namespace plivar::testing_support {

inline constexpr int skippedExitCode = 77;

// Whether this run must have everything the tests need: CI or
// PLIVAR_TESTS_REQUIRE_ENVIRONMENT set to anything but empty, "0" or "false"
// (CI services set CI=true, others CI=1). The engine's JavaScript tests read
// them the same way.
bool testEnvironmentRequired();

// Records why the current test cannot run (a failure when the environment is
// required) and returns `reason` for the skip message.
std::string missingEnvironment(std::string reason);

} // namespace plivar::testing_support
