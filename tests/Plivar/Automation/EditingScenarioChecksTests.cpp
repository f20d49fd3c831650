/*
 * Checks four helpers that judge an editing run purely from values passed in: page source, a token
 * manifest, or a list of checkpoint kinds with two counts. The tables carry a name column that is
 * printed on failure, so a broken row can be found without counting. An empty result means
 * "nothing found" from the two lookups but "no problem" from the text-edit check, so the
 * expectations must not be read alike across the tests.
 */
#include "Plivar/Automation/EditingScenarioChecks.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

TEST(EditingScenarioChecks, TheCanaryClassIsTheNearestArticleClassBeforeItsLabel)
{
    // Two openings stand before "Named utility background" and one before "First", so the same
    // source shows that the search runs backwards from the label: a search from the top would
    // answer "a b" for both.
    const std::string source = "<article className=\"a b\">\n<p>First</p></article>\n"
                               "<article className=\"bg-card border\">\n<p>Named utility background</p>";
    // In the last row the opening matches but its quote is never closed, so the label lies inside
    // the attribute; the answer is nullopt, not the rest of the text.
    const struct {
        const char* name;
        std::string text;
        const char* label;
        std::optional<std::string> expected;
    } cases[] = {
        { "nearest opening wins", source, "Named utility background", "bg-card border" },
        { "first card", source, "First", "a b" },
        { "label missing", source, "Arbitrary OKLCH background", std::nullopt },
        { "no opening before the label", "<p>Named utility background</p><article className=\"x\">",
            "Named utility background", std::nullopt },
        { "opening of another tag", "<section className=\"x\"><p>Named utility background</p>",
            "Named utility background", std::nullopt },
        { "unterminated attribute", "<article className=\"bg-card Named utility background", "Named utility background",
            std::nullopt },
    };
    for (const auto& [name, text, label, expected] : cases)
        EXPECT_EQ(canaryClassString(text, label), expected) << name;
}

TEST(EditingScenarioChecks, EditableTokenLookupPrefersTheScopeAndNeverAReadOnlyToken)
{
    // Names and scopes repeat on purpose in the manifest below, so the id is what tells which
    // token the lookup returned.
    const auto token = [](std::string id, std::string name, std::string scope, DesignTokenKind kind, bool editable) {
        return DesignToken { .id = std::move(id), .name = std::move(name), .scopeTitle = std::move(scope),
            .kind = kind, .editable = editable };
    };
    // The order matters. "dark-locked" and "light-locked" stand before their editable twins, and
    // "light" sits in the second group, so a lookup for "Light" has to pass a read-only match and
    // go on into another group. For "Print", which no token has, the first editable colour named
    // "background" is "dark".
    const DesignSystemManifest manifest { .groups = {
        { .id = "colors", .tokens = {
            token("dark-locked", "background", "Dark", DesignTokenKind::color, false),
            token("dark", "background", "Dark", DesignTokenKind::color, true),
            token("light-locked", "background", "Light", DesignTokenKind::color, false),
        } },
        { .id = "more", .tokens = {
            token("light", "background", "Light", DesignTokenKind::color, true),
            token("font", "font-sans", "Base", DesignTokenKind::fontFamily, true),
            token("radius", "background", "Light", DesignTokenKind::radius, true),
        } },
    } };
    const struct {
        const char* name;
        const char* tokenName;
        DesignTokenKind kind;
        std::optional<std::string> scope;
        std::optional<std::string> expectedID;
    } cases[] = {
        { "preferred scope, past a read-only match", "background", DesignTokenKind::color, "Light", "light" },
        { "no token in the scope: first editable", "background", DesignTokenKind::color, "Print", "dark" },
        { "no preference: first editable", "background", DesignTokenKind::color, std::nullopt, "dark" },
        { "kind must match", "font-sans", DesignTokenKind::color, "Base", std::nullopt },
        { "font token", "font-sans", DesignTokenKind::fontFamily, "Base", "font" },
        { "unknown name", "foreground", DesignTokenKind::color, "Light", std::nullopt },
    };
    for (const auto& [name, tokenName, kind, scope, expectedID] : cases) {
        const auto found = editableDesignToken(&manifest, tokenName, kind, scope);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, expectedID) << name;
    }
    // A null manifest gives an empty result, so a caller may ask before one is loaded.
    EXPECT_FALSE(editableDesignToken(nullptr, "background", DesignTokenKind::color, "Light"));
}

TEST(EditingScenarioChecks, ATextEditMustReplaceTheOldSentenceNotStandBesideIt)
{
    const std::string file = "src/app/page.tsx";
    const std::string oldText = "A page that reuses shared components.";
    const std::string newText = "A page that proves text editing.";
    // The last row holds the old sentence and lacks the new one, yet it is reported as not
    // persisted: the missing new text decides before the leftover old text does.
    const struct {
        const char* name;
        std::string source;
        std::optional<std::string> expected;
    } cases[] = {
        { "replaced", "<p>" + newText + "</p>", std::nullopt },
        { "added beside the old one", "<p>" + newText + "</p><p>" + oldText + "</p>",
            "Canvas text edit left the previous text in src/app/page.tsx" },
        { "not written", "<p>" + oldText + "</p>", "Canvas text edit did not persist to src/app/page.tsx" },
    };
    for (const auto& [name, source, expected] : cases)
        EXPECT_EQ(textEditFileProblem(source, file, newText, oldText), expected) << name;
}

TEST(EditingScenarioChecks, ATokenSaveCountsOnlyWithACheckpointOfItsOwn)
{
    using Kind = EditActionKind;
    // The two numbers are the checkpoint counts before and after the save. Here the last kind is a
    // token update, but 2 to 2 means it was there already, so the kind alone proves nothing.
    const std::vector<Kind> olderTokenUpdateLast { Kind::classEdit, Kind::designTokenUpdate };
    EXPECT_FALSE(committedOwnDesignTokenUpdate(olderTokenUpdateLast, 2, 2)) << "the save wrote nothing";
    EXPECT_TRUE(committedOwnDesignTokenUpdate({ Kind::classEdit, Kind::designTokenUpdate, Kind::designTokenUpdate }, 2, 3));
    EXPECT_FALSE(committedOwnDesignTokenUpdate({ Kind::designTokenUpdate, Kind::classEdit }, 1, 2))
        << "the new checkpoint is another kind";
    // Growth from 0 to 2 is refused although both kinds match, since the save has to account for
    // exactly one new checkpoint. In the next line the count grows by one but the list is empty,
    // and that is refused too.
    EXPECT_FALSE(committedOwnDesignTokenUpdate({ Kind::designTokenUpdate, Kind::designTokenUpdate }, 0, 2));
    EXPECT_FALSE(committedOwnDesignTokenUpdate({}, 0, 1));
}

} // namespace
} // namespace plivar
