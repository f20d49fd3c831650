// The session's enumerations and the records the preferences store keeps.
#include "Plivar/Models/ParameterizedRoutePreset.hpp"
#include "Plivar/Models/PreviewCompletion.hpp"
#include "Plivar/Models/PreviewNavigationMode.hpp"
#include "Plivar/Models/SavedProjectView.hpp"
#include "Plivar/Models/SavedScenarioPreset.hpp"
#include "Plivar/Models/SidebarSection.hpp"

#include "DecodeExpectations.hpp"
#include "EnumRoundTrip.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test_support::RejectedChange;

// Besides the table round trips, fixes the text forms that could be mistaken for enumerator names.
// The JSON text for hardLoadFallback is hyphenated, so parsing the C++ spelling must give nothing,
// and "Project" with a capital is not matched either.
TEST(SessionRecords, EnumerationTablesRoundTrip)
{
    test_support::expectEnumRoundTrips<PreviewNavigationMode>();
    test_support::expectEnumRoundTrips<PreviewRenderStrategy>();
    test_support::expectEnumRoundTrips<PreviewCompletion::Path>();
    test_support::expectEnumRoundTrips<SidebarSection>();
    EXPECT_EQ(toString(PreviewCompletion::Path::hardLoadFallback), "hard-load-fallback");
    EXPECT_EQ(parseEnum<PreviewCompletion::Path>("hardLoadFallback"), std::nullopt);
    EXPECT_EQ(parseEnum<SidebarSection>("Project"), std::nullopt);
}

TEST(SessionRecords, SavedProjectViewNeedsEveryKey)
{
    // A brace list whose entries are all pairs starting with a string becomes a JSON object, not
    // an array. The "extra" key must be ignored on decoding.
    const Json base = {{"id", "A"}, {"title", "Home"}, {"relativeURL", "/?a=1#b"}, {"createdAt", 7.5}, {"extra", 1}};
    EXPECT_EQ(decodeJson<SavedProjectView>(base), (SavedProjectView {"A", "Home", "/?a=1#b", 7.5}));
    test_support::expectRoundTrips(SavedProjectView {"A", "Home", "/", 0});
    for (const RejectedChange& change : {
             // std::nullopt removes the key, whereas an empty Json() replaces the value with null;
             // both must fail for a required key. The creation date is a plain number, so date
             // text is refused.
             RejectedChange {"missing id", "/id", std::nullopt, "id"},
             RejectedChange {"missing url", "/relativeURL", std::nullopt, "relativeURL"},
             RejectedChange {"date as text", "/createdAt", Json("2026-03-01"), "createdAt"},
             RejectedChange {"null title", "/title", Json(), "title"},
         })
        test_support::expectRejected<SavedProjectView>(base, change);
}

TEST(SessionRecords, ParameterizedRoutePresetNeedsEveryKey)
{
    // The integer 1 for createdAt must be accepted and read as 1.0. The inner double braces make
    // parameterValues an object with one entry, keyed by the route segment with its brackets.
    const Json base = {{"id", "P"},
                       {"title", "Hello"},
                       {"resolvedPath", "/blog/hello"},
                       {"parameterValues", {{"[slug]", "hello"}}},
                       {"createdAt", 1}};
    EXPECT_EQ(decodeJson<ParameterizedRoutePreset>(base),
              (ParameterizedRoutePreset {"P", "Hello", "/blog/hello", {{"[slug]", "hello"}}, 1.0}));
    test_support::expectRoundTrips(ParameterizedRoutePreset {"P", "T", "/a", {}, 2.25});
    // A bad value inside the map is reported by its key after a dot, as in parameterValues.id,
    // rather than by an index. The map itself may be empty, as the round trip above shows, but not
    // missing.
    for (const RejectedChange& change : {
             RejectedChange {"missing values", "/parameterValues", std::nullopt, "parameterValues"},
             RejectedChange {"number value", "/parameterValues", Json {{"id", 3}}, "parameterValues.id"},
             RejectedChange {"missing date", "/createdAt", std::nullopt, "createdAt"},
         })
        test_support::expectRejected<ParameterizedRoutePreset>(base, change);
}

TEST(SessionRecords, SavedScenarioPresetHasAnOptionalRoute)
{
    // There is no extra key here, because the encoded preset is compared with this object as a
    // whole. That proves an absent route is left out of the output instead of being written as
    // null.
    const Json base = {{"id", "S"}, {"title", "Empty"}, {"baseScenarioID", "inbox.empty"}, {"createdAt", 3.5}};
    EXPECT_EQ(decodeJson<SavedScenarioPreset>(base), (SavedScenarioPreset {"S", "Empty", "inbox.empty", std::nullopt, 3.5}));
    EXPECT_EQ(encodeJson(SavedScenarioPreset {"S", "Empty", "inbox.empty", std::nullopt, 3.5}), base);
    test_support::expectRoundTrips(SavedScenarioPreset {"S", "Empty", "inbox.empty", "/inbox", 3.5});
    test_support::expectRejected<SavedScenarioPreset>(
        base, RejectedChange {"missing base", "/baseScenarioID", std::nullopt, "baseScenarioID"});
}

} // namespace
} // namespace plivar
