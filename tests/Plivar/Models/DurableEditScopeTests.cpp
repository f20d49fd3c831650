/*
 * Fixes the raw strings, the display order and the labels of the two edit scopes.
 */
#include "Plivar/Models/DurableEditScope.hpp"

#include "EnumRoundTrip.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace plivar {
namespace {

TEST(DurableEditScope, RawValuesRoundTrip)
{
    test_support::expectEnumRoundTrips<DurableEditScope>();
    // The trailing underscore is there because `template` is a C++ keyword; the raw text has none.
    EXPECT_EQ(toString(DurableEditScope::template_), "template");
    EXPECT_EQ(toString(DurableEditScope::definition), "definition");
}

TEST(DurableEditScope, OnlyExactRawValuesBuildAScope)
{
    // "Instance" is the picker label of `template_`, not its raw text, so a label must not parse
    // as a scope.
    for (const char* text : { "Instance", "Definition", "Template", "DEFINITION", " template", "definition ", "" })
        EXPECT_FALSE(parseEnum<DurableEditScope>(text)) << '"' << text << '"';
    EXPECT_THROW(decodeJson<DurableEditScope>(Json("Definition")), DecodingError);
}

TEST(DurableEditScope, ListsBothScopesInPickerOrderWithLabels)
{
    ASSERT_EQ(kAllDurableEditScopes.size(), 2u);
    EXPECT_EQ(kAllDurableEditScopes[0], DurableEditScope::template_);
    EXPECT_EQ(kAllDurableEditScopes[1], DurableEditScope::definition);
    EXPECT_EQ(pickerLabel(DurableEditScope::template_), "Instance");
    EXPECT_EQ(pickerLabel(DurableEditScope::definition), "Definition");

    // Inserting both scopes and finding two members shows that they are distinct values.
    const std::unordered_set<DurableEditScope> scopes(kAllDurableEditScopes.begin(), kAllDurableEditScopes.end());
    EXPECT_EQ(scopes.size(), 2u);
}

} // namespace
} // namespace plivar
