/*
 * Pins the output of the Phase 3 automation report code as exact values: the report's JSON text,
 * its timestamps and its error messages, plus the decoding of page probe answers. The cases share
 * no state and can run in any order. Expected strings are compared whole, so a renamed key,
 * changed default or reworded message fails here.
 */
#include "Plivar/Automation/Phase3ScenarioReport.hpp"

#include "Plivar/Models/EnumRoundTrip.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using Status = Phase3StepReport::Status;

TEST(Phase3ScenarioReport, EncodesWithSortedKeysAndLeavesAbsentOptionalsOut)
{
    test_support::expectEnumRoundTrips<Status>();
    // Designated initializers must follow the declaration order of the members, so reordering the
    // struct's fields breaks this build.
    Phase3ScenarioReport report {
        .scenario = "phase3-fixture-workspace",
        .projectPath = "/p",
        .startedAt = "2025-03-14T09:26:53Z",
        .completedAt = "2025-03-14T09:27:00Z",
        .notes = { "n" },
        .steps = {
            { .name = "a",
                .status = Status::warning,
                .durationMs = 12.5,
                .detail = "d",
                .metrics = { { "z", 1 }, { "b", 2.5 } },
                .budgets = { Phase3BudgetReport::milliseconds("routeDuration", 1500, 1400, 2300),
                    { .name = "bare", .value = 3 } } },
        },
        .budgetWarningCount = 1,
    };
    // The 1500 ms budget lies between its limits of 1400 and 2300, which yields "warning"; the
    // bare one falls back to "passed" and "ms" and omits both thresholds. Metrics go in as z, b
    // and come out as b, z. The unset previewPath has no key, while the unset success and
    // budgetFailureCount are still written.
    EXPECT_EQ(toJson(report).dump(2), R"({
  "budgetFailureCount": 0,
  "budgetWarningCount": 1,
  "completedAt": "2025-03-14T09:27:00Z",
  "notes": [
    "n"
  ],
  "projectPath": "/p",
  "scenario": "phase3-fixture-workspace",
  "startedAt": "2025-03-14T09:26:53Z",
  "steps": [
    {
      "budgets": [
        {
          "failureThreshold": 2300.0,
          "name": "routeDuration",
          "status": "warning",
          "unit": "ms",
          "value": 1500.0,
          "warningThreshold": 1400.0
        },
        {
          "name": "bare",
          "status": "passed",
          "unit": "ms",
          "value": 3.0
        }
      ],
      "detail": "d",
      "durationMs": 12.5,
      "metrics": {
        "b": 2.5,
        "z": 1.0
      },
      "name": "a",
      "status": "warning"
    }
  ],
  "success": false
})");

    // An empty step list still encodes as an array, unlike an absent optional, whose key is
    // dropped.
    const auto empty = toJson(Phase3ScenarioReport { .scenario = "s", .projectPath = "/p", .startedAt = "t" });
    EXPECT_FALSE(empty.contains("previewPath"));
    EXPECT_FALSE(empty.contains("completedAt"));
    EXPECT_EQ(empty.at("steps"), Json::array());
    EXPECT_EQ(toJson(Phase3ScenarioReport { .previewPath = "/orders" }).at("previewPath"), "/orders");
}

TEST(Phase3ScenarioReport, TimesAreWholeSecondsInUTC)
{
    // The 589 ms remainder is cut off, not rounded: rounding would give 09:26:54.
    const auto time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1741944413589));
    EXPECT_EQ(Phase3ScenarioReport::timestamp(time), "2025-03-14T09:26:53Z");
}

TEST(Phase3ScenarioReport, ErrorDescriptions)
{
    EXPECT_STREQ(Phase3AutomationError::timedOut("preview load").what(), "Timed out waiting for preview load");
    EXPECT_STREQ(Phase3AutomationError::missingNode("same-file singular move candidate").what(),
        "Could not find same-file singular move candidate");
    // Unlike the two factories above, this one adds no prefix to the text.
    const auto state = Phase3AutomationError::unexpectedState("as it stands");
    EXPECT_STREQ(state.what(), "as it stands");
    EXPECT_EQ(state.kind(), Phase3AutomationError::Kind::unexpectedState);
    EXPECT_EQ(automationErrorDescription(std::make_exception_ptr(std::runtime_error("disk full"))), "disk full");
}

TEST(Phase3ScenarioReport, ProbeAnswersDecode)
{
    // The page probe's record is the UI test's; its flags are required.
    EXPECT_THROW(decodeJsonText<CanvasPageSnapshot>(R"({"hasEmailInput":false,"hasPasswordInput":false})"),
        DecodingError);
    // A null title decodes to an empty optional once all three flags are present.
    const auto page = decodeJsonText<CanvasPageSnapshot>(
        R"({"title":null,"hasEmailInput":false,"hasPasswordInput":false,"hasLoginSubmit":true})");
    EXPECT_FALSE(page.title);

    EXPECT_EQ(decodeJsonText<CanvasComputedStyleSnapshot>("{}"), CanvasComputedStyleSnapshot {});
    // The json delimiter is needed because the rgb value contains a parenthesis followed by a
    // quote, which would end a plain raw string early. Null width and boxShadow compare equal to
    // fields never set.
    const auto style = decodeJsonText<CanvasComputedStyleSnapshot>(
        R"json({"opacity":0.5,"width":null,"backgroundColor":"rgb(1, 2, 3)","boxShadow":null})json");
    EXPECT_EQ(style, (CanvasComputedStyleSnapshot { .opacity = 0.5, .backgroundColor = "rgb(1, 2, 3)" }));
}

} // namespace
} // namespace plivar
