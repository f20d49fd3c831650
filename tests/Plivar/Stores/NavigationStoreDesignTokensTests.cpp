// The navigation store's design tokens: the value checks, the values being
// edited and their save states across manifests, and one signal per group.
#include "Plivar/Stores/NavigationStore.hpp"

#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace plivar {
namespace {

using SaveState = NavigationStore::DesignTokenSaveState;

const DesignToken card {.id = "color-card", .name = "--card", .value = "#ffffff", .kind = DesignTokenKind::color};
const DesignToken radius {.id = "radius", .name = "--radius", .value = "0.5rem", .kind = DesignTokenKind::radius};

// Puts all tokens into one group, so their order in the list is the order in which the store meets
// them.
DesignSystemManifest manifestWith(std::vector<DesignToken> tokens)
{
    return DesignSystemManifest {.system = "tailwind", .supportStatus = "supported",
                                 .groups = {DesignTokenGroup {.id = "g", .title = "G", .tokens = std::move(tokens)}}};
}

// A blank value gets the same message for every kind. Otherwise the message depends on the kind,
// and fonts have two: one for semicolons and one for other text that could end the declaration. A
// semicolon is refused even inside quotes, as "a;b" shows.
TEST(NavigationStoreValidationTests, ValuesAreCheckedAgainstTheTokensKind)
{
    using Kind = DesignTokenKind;
    const std::string color = "Use a hex, rgb(), hsl(), or oklch() color value.";
    const std::string font = "Font stacks cannot include semicolons.";
    const std::string fontBreakout = "Font stacks cannot include braces, comments, unbalanced quotes or a trailing backslash.";
    const std::string fontSize = "Use a CSS length like 14px, 0.875rem, or clamp(...).";
    const std::string radius = "Use a CSS length like 12px or 0.75rem.";
    const std::string spacing = "Use a CSS length like 8px, 0.5rem, or clamp(...).";
    struct Case {
        Kind kind;
        std::string value;
        std::optional<std::string> message;
    };
    // Hex colours pass with 3, 6 or 8 digits, with or without the leading sign, but not with 4.
    // Function names are case-sensitive and need arguments, so RGB(0,0,0) and rgb() fail. Outer
    // blanks are ignored, while a line break inside the value is not. Lengths need a unit, apart
    // from 0, and the unit must be lower case and directly after the number: "10 px", "10PX" and
    // "1.rem" fail. Among the comparison functions clamp, min and max are taken, but calc is not.
    const std::vector<Case> cases {
        {Kind::color, "", "A value is required."},
        {Kind::spacing, " \n\t", "A value is required."},
        {Kind::color, "#abc", std::nullopt},
        {Kind::color, "0F172A", std::nullopt},
        {Kind::color, "#0f172aff", std::nullopt},
        {Kind::color, "##abc", std::nullopt},
        {Kind::color, " rgb(1,2,3) ", std::nullopt},
        {Kind::color, "hsla(0,0%,0%,1)", std::nullopt},
        {Kind::color, "oklch(0.7 0.1 200)", std::nullopt},
        {Kind::color, "#abcd", color},
        {Kind::color, "#ggg", color},
        {Kind::color, "#+ab", color},
        {Kind::color, "rgb()", color},
        {Kind::color, "RGB(0,0,0)", color},
        {Kind::color, "var(--brand)", color},
        {Kind::color, "rgb(0 0 0) x", color},
        {Kind::fontFamily, "Inter, sans-serif", std::nullopt},
        {Kind::fontFamily, "\"Segoe UI\", 'Noto Sans', sans-serif", std::nullopt},
        {Kind::fontFamily, "Inter; color: red", font},
        {Kind::fontSize, "0.875rem", std::nullopt},
        {Kind::fontSize, "clamp(1rem, 2vw, 2rem)", std::nullopt},
        {Kind::fontSize, "10 px", fontSize},
        {Kind::radius, "-2px", std::nullopt},
        {Kind::radius, "1.rem", radius},
        {Kind::radius, "10PX", radius},
        {Kind::spacing, "50svh", std::nullopt},
        {Kind::spacing, "min(10px,5vw)", std::nullopt},
        // "0" is a length; digits of any script count.
        {Kind::spacing, "0", std::nullopt},
        {Kind::spacing, "\u0663px", std::nullopt},
        {Kind::spacing, "\uFF11px", std::nullopt},
        {Kind::spacing, "1.5", spacing},
        {Kind::spacing, "calc(1px + 2px)", spacing},
        {Kind::spacing, "max()", spacing},
        // A value that could leave its declaration, whatever its kind.
        {Kind::color, "rgb(0 0 0); color: red", color},
        {Kind::color, "oklch(0.7 0.1 200) } body {", color},
        {Kind::color, "rgb(0 0 0 /* x */)", color},
        {Kind::color, "rgb(0\n0 0)", color},
        {Kind::color, "rgb(0 0 0))", color},
        {Kind::spacing, "clamp(1rem, 2vw", spacing},
        {Kind::spacing, "min(1px, \"2px)", spacing},
        {Kind::spacing, "clamp(1px, 2px, 3px)\\", spacing},
        {Kind::radius, "max(1px, 2px) */", radius},
        {Kind::fontFamily, "Inter\", sans-serif", fontBreakout},
        {Kind::fontFamily, "Inter {", fontBreakout},
        {Kind::fontFamily, "\"a{b}\"", fontBreakout},
        {Kind::fontFamily, "Inter /* x */", fontBreakout},
        {Kind::fontFamily, "Inter\\", fontBreakout},
        {Kind::fontFamily, "\"a;b\"", font},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NavigationStore::designTokenValidationMessage(c.kind, c.value), c.message) << c.value;
}

TEST(NavigationStoreValidationTests, HexColoursAnswerTheirDigits)
{
    // Number signs are stripped from both ends, however many there are, and the case of the digits
    // is kept.
    EXPECT_EQ(NavigationStore::parseHexColor("##abc#"), "abc");
    EXPECT_EQ(NavigationStore::parseHexColor("#0F172A"), "0F172A");
    // A lone sign leaves no digits, five digits are no accepted length, and "-ab" has the right
    // length but a character that is no digit. The parser does not trim, so the blank before
    // "#abc" is refused as well.
    for (const char* refused : {"#", "", "#abcde", "#-ab", " #abc"})
        EXPECT_FALSE(NavigationStore::parseHexColor(refused)) << refused;
}

class NavigationStoreTokensTest : public ::testing::Test {
protected:
    // The counters are declared after the store but are initialised before this body runs, so the
    // signals are connected only once there is something to count into.
    NavigationStoreTokensTest()
    {
        connections.push_back(store.designSystemManifestChanged.connect([this] { ++manifestSignals; }));
        connections.push_back(store.designTokensChanged.connect([this] { ++tokenSignals; }));
    }
    ~NavigationStoreTokensTest() override
    {
        // The counters are destroyed before the store, because members go in reverse order of
        // declaration. Disconnecting here, before any member goes, keeps a signal sent during the
        // store's teardown from reaching them; a sigc::connection does not disconnect by itself
        // when destroyed.
        for (auto& connection : connections)
            connection.disconnect();
    }

    // Declared before the store so that the directory exists when the preferences path is built
    // and is removed only after the store is gone.
    TempDirectory temp;
    NavigationStore store {
        std::make_shared<UserDefaultsPreferencesStore>(JsonPreferencesFile(temp.filePath("preferences.json")))};
    int manifestSignals = 0;
    int tokenSignals = 0;
    std::vector<sigc::connection> connections;
};

TEST_F(NavigationStoreTokensTest, ValuesAndSaveStatesFollowTheManifest)
{
    // Before a manifest is set, looking up a token finds nothing.
    EXPECT_FALSE(store.designToken(card.id));
    store.setDesignSystemManifest(manifestWith({card, radius}));

    // A value typed back to the token's own goes, with its failure.
    store.setDesignTokenDraft("blue", card);
    store.setDesignTokenSaveState(card.id, SaveState::failed("bad"));
    // The draft now equals the token's value, so there is nothing to save. Both the draft and the
    // failed state are removed, since the error was about a value no longer there.
    store.setDesignTokenDraft("#ffffff", card);
    EXPECT_TRUE(store.designTokenDrafts().empty());
    EXPECT_TRUE(store.designTokenSaveStates().empty());

    // Blanks around the value: checked as the value, still a change.
    store.setDesignTokenDraft(" #ffffff ", card);
    // The change is judged on the text as typed, " #ffffff " against "#ffffff", while validation
    // trims first. The two checks therefore disagree on purpose in this case.
    EXPECT_TRUE(store.designTokenHasPendingChange(card));
    EXPECT_EQ(store.designTokenValidationMessage(card), std::nullopt);

    store.finishSavingDesignToken(card.id);
    // Finishing leaves a default state under the id and drops the draft. The entry itself stays,
    // so at() finds it.
    EXPECT_EQ(store.designTokenSaveStates().at(card.id), SaveState {});
    EXPECT_FALSE(store.designTokenHasPendingChange(card));

    // A reload: a value the source now holds goes; a missing token loses its
    // value, its finished state and the highlight, but a save under way stays.
    auto saved = card;
    saved.value = "#000000";
    store.setDesignTokenDraft("#000000", card);
    store.setDesignTokenDraft("1rem", radius);
    store.setDesignTokenSaveState(radius.id, SaveState::saving());
    store.highlightDesignToken(radius.id);
    // The new manifest has only the first token, now with the value that was drafted. Its draft
    // goes because it matches the source; the radius draft goes because its token is missing.
    store.setDesignSystemManifest(manifestWith({saved}));
    EXPECT_TRUE(store.designTokenDrafts().empty());
    // The finished state of the first token stays because that token is still present. The radius
    // entry stays because its save has not ended, although its token is gone.
    EXPECT_EQ(store.designTokenSaveStates(),
              (std::map<std::string, SaveState> {{card.id, SaveState {}}, {radius.id, SaveState::saving()}}));
    EXPECT_FALSE(store.highlightedDesignTokenID());

    // The first of two tokens with one id is the token.
    auto twin = radius;
    twin.value = "9rem";
    store.setDesignSystemManifest(manifestWith({radius, twin}));
    EXPECT_EQ(store.designToken(radius.id)->value, "0.5rem");
    // "9rem" is the twin's value but not that of the first token, 0.5rem. If the reload compared
    // drafts with the later duplicate, this one would be taken as saved and dropped.
    store.setDesignTokenDraft("9rem", radius);
    store.setDesignSystemManifest(manifestWith({radius, twin}));
    EXPECT_EQ(store.designTokenDrafts().at(radius.id), "9rem");

    store.highlightDesignToken(radius.id);
    store.clear();
    EXPECT_FALSE(store.designSystemManifest());
    EXPECT_TRUE(store.designTokenDrafts().empty());
    EXPECT_TRUE(store.designTokenSaveStates().empty());
    // Clearing removes the manifest, drafts and save states but leaves the highlight, unlike a
    // reload without the token, which drops it.
    EXPECT_EQ(store.highlightedDesignTokenID(), radius.id);
}

// Manifest changes and token changes are signalled separately, and an operation that changes
// nothing signals neither.
TEST_F(NavigationStoreTokensTest, EachGroupHasItsOwnSignalOncePerRealChange)
{
    struct Step {
        std::string name;
        std::function<void()> operation;
        int manifest;
        int tokens;
    };
    const auto manifest = manifestWith({card});
    // The steps share one store and run in order, so each starts from the state the last one left.
    // Finishing drops the draft and changes the save state in one signal. The reload without the
    // card token removes its finished state and the highlight, again in one signal. That leaves no
    // draft, state or highlight, so the final clear signals only the manifest.
    const std::vector<Step> steps {
        {"begin", [&] { store.beginDesignSystemLoad(); }, 1, 0},
        {"begin again", [&] { store.beginDesignSystemLoad(); }, 0, 0},
        {"manifest", [&] { store.setDesignSystemManifest(manifest); }, 1, 0},
        {"same manifest", [&] { store.setDesignSystemManifest(manifest); }, 0, 0},
        {"fail", [&] { store.failDesignSystemLoad("down"); }, 1, 0},
        {"fail alike", [&] { store.failDesignSystemLoad("down"); }, 0, 0},
        {"draft", [&] { store.setDesignTokenDraft("#000", card); }, 0, 1},
        {"same draft", [&] { store.setDesignTokenDraft("#000", card); }, 0, 0},
        {"saving", [&] { store.setDesignTokenSaveState(card.id, SaveState::saving()); }, 0, 1},
        {"finished", [&] { store.finishSavingDesignToken(card.id); }, 0, 1},
        {"highlight", [&] { store.highlightDesignToken(card.id); }, 0, 1},
        {"highlight again", [&] { store.highlightDesignToken(card.id); }, 0, 0},
        {"clear draft of none", [&] { store.clearDesignTokenDraft(card.id); }, 0, 0},
        {"reload", [&] { store.setDesignSystemManifest(manifestWith({radius})); }, 1, 1},
        {"clear", [&] { store.clear(); }, 1, 0},
    };
    for (const auto& step : steps) {
        // Reset before each step, so the expected numbers are per operation and not running
        // totals.
        manifestSignals = tokenSignals = 0;
        step.operation();
        EXPECT_EQ(manifestSignals, step.manifest) << step.name;
        EXPECT_EQ(tokenSignals, step.tokens) << step.name;
    }
}

} // namespace
} // namespace plivar
