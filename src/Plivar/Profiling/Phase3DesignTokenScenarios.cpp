// The design-token scenarios: a colour edit promoted from an element to the
// token its utility names, and the design-system tab's colour and Google Font
// edits. Each edit goes through the operation the sidebar or the inspector
// uses and is checked in the manifest, the history, the canvas and the files.
#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Automation/EditingScenarioChecks.hpp"
#include "Plivar/Automation/EditingScenarioPlans.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Theme/DesignTokenColorValue.hpp"
#include "Plivar/Theme/ProjectDesignTokenColorSupport.hpp"
#include "Plivar/Theme/SelectionPromotionSupport.hpp"
#include "Plivar/Theme/TailwindColorMap.hpp"

#include <algorithm>

namespace plivar {

namespace {

constexpr const char* kLaboratory = editing_fixture::laboratory;
constexpr const char* kStylesheet = editing_fixture::stylesheet;
constexpr const char* kLayout = editing_fixture::layout;
// Passed to laboratoryCanaryClass after each promotion to read the canary's class back from the
// source, so both promotions check the same element.
constexpr const char* kCanaryLabel = "Named utility background";

// One row describes one promotion from target to report. The strings are literals, so a row owns
// nothing and can be referred to for the whole run.
struct Promotion {
    const char* step;
    const char* property;
    // Chooses which parsed utility, which computed colour and which lower-case noun the helpers
    // below use. It has to agree with property, which is passed separately to the token lookup.
    bool border;
    const char* family;
    int shade;
    // Opens the success text and ends in a space because the old colour is appended directly: old
    // A and new B give "backgroundColor A -> B".
    const char* label;
    // Utility that must still be on the canary after the edit. It names the token, so losing it
    // would mean the element changed rather than the shared value.
    const char* keptClass;
    // Utility a purely local edit would have left behind. It spells out family and shade, so blue
    // and 500 go with bg-blue-500; change the three together.
    const char* forbiddenClass;
    const char* targetWait;
    const char* beforeSnapshot;
    const char* saveWait;
    const char* budget;
    // The capitalised property in the failure texts.
    const char* noun;
};

// runEditPromotionScenario runs these rows in order and passes each row's position to
// promoteCanaryColor, so a new row becomes a new step without further code.
const Promotion kPromotions[] = {
    { "edit-promotion-background-token", "background", false, "blue", 500, "backgroundColor ", "bg-card",
        "bg-blue-500", "background promotion target", "background promotion before", "background token save",
        "editPromotionBackgroundDuration", "Background" },
    { "edit-promotion-border-token", "border", true, "amber", 400, "borderColor ", "border-border",
        "border-amber-400", "border promotion target", "border promotion before", "border token save",
        "editPromotionBorderDuration", "Border" },
};

std::string lowercasedNoun(const Promotion& promotion)
{
    return promotion.border ? "border" : "background";
}

// The parsed utility value the promotion starts from, when the canary still
// carries the utility that refers to a token.
std::optional<std::optional<std::string>> promotableValue(const Promotion& promotion,
    const ParsedTailwindClasses& parsed)
{
    // The two layers of optional mean different things. An empty outer one says the canary no
    // longer has the expected utility; a filled outer one with an empty inner one says the utility
    // is there but has no parsed value, which promotionToken accepts as input.
    if (promotion.border) {
        if (parsed.borders.color != "border")
            return std::nullopt;
        return std::optional<std::optional<std::string>>(std::in_place, parsed.borders.color);
    }
    const auto& background = parsed.colors.backgroundInfo;
    if (background.fullClass != "bg-card")
        return std::nullopt;
    // Building in place fills the outer optional even when the value itself is empty, so that case
    // isn't mistaken for a missing utility.
    return std::optional<std::optional<std::string>>(std::in_place, background.value);
}

std::optional<std::string> renderedColor(const Promotion& promotion, const CanvasComputedStyleSnapshot& style)
{
    return promotion.border ? style.borderColor : style.backgroundColor;
}

// The stylesheet check in designSystemColorTokenEdit repeats this text as a literal, so a new
// value has to be changed in both places, spacing included.
constexpr const char* kColorTokenValue = "oklch(0.78 0.12 245)";
constexpr const char* kFontFamily = "Inter";
// Value the font token holds once saved. It differs from the draft, which is the plain family
// name: the stylesheet refers to a variable that the layout supplies.
constexpr const char* kRuntimeFontValue = "var(--font-sans-runtime)";

} // namespace

// -- Shared pieces ------------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::waitForDesignSystemReady(double timeoutSeconds)
{
    const auto& navigation = app_.navigationStore();
    const auto& session = app_.projectSessionStore();
    // A loaded phase alone isn't enough: the manifest must be present and the preview must have
    // finished loading, since later steps read tokens from the one and colours from the other.
    auto waiting = waitFor("design system manifest", timeoutSeconds, [&] {
        return navigation.designSystemState().phase == NavigationStore::LoadState::Phase::loaded
            && navigation.designSystemManifest() && !session.isPreviewLoading();
    });
    co_await std::move(waiting);
}

std::optional<DesignToken> Phase3ProfilingAutomationRunner::promotionToken(const std::string& propertyID,
    const std::optional<std::string>& rawTokenValue) const
{
    const auto& snapshot = app_.selectionStore().inspectorStore().snapshot();
    const auto& manifest = app_.navigationStore().designSystemManifest();
    // The snapshot and the manifest are read afresh on each call, which lets the inspector wait
    // poll this while the selection settles. An absent context or manifest is passed on as null.
    return SelectionPromotionSupport::promotionToken(propertyID, rawTokenValue,
        snapshot.promotionContext ? &*snapshot.promotionContext : nullptr, manifest ? &*manifest : nullptr);
}

bool Phase3ProfilingAutomationRunner::designTokenSaveSettled(const DesignToken& token,
    const std::string& expectedValue) const
{
    const auto& navigation = app_.navigationStore();
    const auto& states = navigation.designTokenSaveStates();
    // A token without an entry counts as idle. Any other phase keeps the wait going, so a save
    // that never returns to idle ends in the caller's timeout.
    if (const auto state = states.find(token.id); state != states.end()
        && state->second.phase != NavigationStore::DesignTokenSaveState::Phase::idle)
        return false;
    const auto saved = navigation.designToken(token.id);
    // The comparison is on exact text, so callers must pass the value in the form the manifest
    // will hold, as the font step does with its variable reference.
    return saved && saved->value == expectedValue;
}

std::optional<DesignToken> Phase3ProfilingAutomationRunner::designToken(const std::string& name, DesignTokenKind kind,
    const std::optional<std::string>& preferredScopeTitle) const
{
    const auto& manifest = app_.navigationStore().designSystemManifest();
    return editableDesignToken(manifest ? &*manifest : nullptr, name, kind, preferredScopeTitle);
}

std::string Phase3ProfilingAutomationRunner::promotedColorValue(const DesignToken& token, const RGBA& color) const
{
    const auto& manifest = app_.navigationStore().designSystemManifest();
    // The token keeps the notation its value is written in.
    DesignTokenColorFormat format;
    // The value resolved through the manifest comes first, and the token's own text is parsed only
    // when that gives nothing. If neither yields a colour, the default format stands.
    if (const auto resolved
        = ProjectDesignTokenColorSupport::resolvedColorValue(token, manifest ? &*manifest : nullptr))
        format = resolved->format;
    else if (const auto parsed = DesignTokenColorValue::parse(token.value))
        format = parsed->format;
    return DesignTokenColorValue { .color = color, .format = format }.formattedString(color);
}

// -- Edit promotion -----------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::runEditPromotionScenario()
{
    auto navigatorReady = waitForProjectNavigatorReady(30.0);
    co_await std::move(navigatorReady);
    auto designReady = waitForDesignSystemReady(30.0);
    co_await std::move(designReady);
    auto opening = openEditingScenarioRoute("edit-promotion-route", RouteStep("/laboratory", "/laboratory"),
        { kLaboratory, kStylesheet });
    co_await std::move(opening);
    for (std::size_t index = 0; index < std::size(kPromotions); ++index) {
        // The index is captured by value, so the stored callable doesn't depend on the loop
        // variable. Each step is awaited before the next begins, because both edit the same
        // stylesheet and select the same canary.
        auto promoting = recordStep(kPromotions[index].step,
            std::function<Task<Phase3StepOutcome>()>([this, index] { return promoteCanaryColor(index); }));
        co_await std::move(promoting);
    }
}

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::promoteCanaryColor(std::size_t member)
{
    const Promotion& promotion = kPromotions[member];
    auto selecting = selectLaboratoryCanary(1);
    const DomTreeNode canary = co_await std::move(selecting);
    // Empty while the inspector has no parsed classes, the canary lacks the expected utility, or
    // no token matches. It works everything out again on each call, so the wait below sees the
    // inspector catch up.
    const auto offered = [&]() -> std::optional<DesignToken> {
        const auto* parsed = inspectedClasses();
        if (!parsed)
            return std::nullopt;
        const auto value = promotableValue(promotion, *parsed);
        if (!value)
            return std::nullopt;
        return promotionToken(promotion.property, *value);
    };
    auto targeting = waitForInspector(promotion.targetWait, 10.0, [&] { return offered().has_value(); });
    co_await std::move(targeting);
    // The wait only reports that a token was offered, so it is looked up once more here and
    // checked again before use.
    const auto token = offered();
    if (!token)
        throw Phase3AutomationError::unexpectedState(std::string(promotion.noun) + " promotion token was unavailable for the laboratory canary");
    auto probing = requireCanvasComputedStyleSnapshot(canary.oid, promotion.beforeSnapshot);
    // Must be read before the edit is applied; afterwards there would be no old colour to tell a
    // repaint from a canvas that hasn't changed yet.
    const auto before = renderedColor(promotion, co_await std::move(probing));
    const RGBA color = TailwindColorMap::color(promotion.family, promotion.shade).value_or(RGBA {});
    // This one string is applied, awaited in the manifest and searched for in the stylesheet, so
    // all three agree on notation and spacing.
    const std::string value = promotedColorValue(*token, color);

    // The clock starts after selection and the first colour reading, so the reported time covers
    // the save, the repaint and the source checks only.
    const auto started = currentClock().now();
    app_.applyPromotedColorEdit(token->id, value);
    auto saving = waitFor(promotion.saveWait, 20.0, [&] { return designTokenSaveSettled(*token, value); });
    co_await std::move(saving);

    const std::string noun = lowercasedNoun(promotion);
    std::optional<std::string> lastError;
    std::optional<std::string> verification;
    // A separate allowance that begins once the save has settled, so a slow save doesn't use up
    // the time for the canvas to follow.
    const auto deadline = currentClock().now() + std::chrono::seconds(20);
    while (!verification && currentClock().now() < deadline) {
        auto looking = canvasComputedStyleSnapshot(canary.oid);
        // A poll without a snapshot leaves lastError as it was, so a timeout reports the last
        // colour actually seen.
        if (const auto style = co_await std::move(looking)) {
            const auto after = renderedColor(promotion, *style);
            // Optionals are compared, so a colour that appears or disappears also counts as a
            // change. The exact new value is checked in the stylesheet instead.
            if (after != before)
                verification = promotion.label + before.value_or("missing") + " -> " + after.value_or("missing");
            else
                lastError = "Promoted " + noun + " token did not change the rendered " + noun + " color (still "
                    + after.value_or("missing") + ")";
        }
        // Sleeps only when another look is needed, so a successful poll adds no idle interval to
        // the measured time.
        if (!verification)
            co_await sleepFor(textPollInterval);
    }
    if (!verification) {
        // Whether the page or the source is behind: a stylesheet that holds the
        // new value leaves only the development server's update to arrive.
        const bool written = containsText(readProjectFile(kStylesheet), "--" + token->name + ": " + value + ";");
        throw Phase3AutomationError::unexpectedState(
            lastError.value_or("Timed out waiting for " + noun + " token promotion verification") + "; "
            + std::string(kStylesheet) + (written ? " holds " : " does not hold ") + "--" + token->name + ": "
            + value);
    }

    // Needed even after the canvas has changed, because a new rendered colour doesn't show that
    // the value was written to the source.
    if (!containsText(readProjectFile(kStylesheet), "--" + token->name + ": " + value + ";"))
        throw Phase3AutomationError::unexpectedState(
            "Promoted " + noun + " token did not persist to " + std::string(kStylesheet));
    const auto canaryClass = laboratoryCanaryClass(kCanaryLabel);
    // For the background row, the class must still contain bg-card and must not contain
    // bg-blue-500. This separates a shared token edit from one written onto the element.
    if (!canaryClass || !containsText(*canaryClass, promotion.keptClass)
        || containsText(*canaryClass, promotion.forbiddenClass))
        throw Phase3AutomationError::unexpectedState(std::string(promotion.noun) + " promotion drifted the local class in "
            + kLaboratory + "; class=" + canaryClass.value_or("missing"));
    const double duration = millisecondsSince(started);
    co_return timedEditOutcome("updated shared " + token->name + " token in " + oneDecimal(duration) + "ms; " + *verification,
        promotion.budget, 3200, 5500, duration);
}

// -- Design-system tab --------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::runDesignSystemEditScenario()
{
    auto navigatorReady = waitForProjectNavigatorReady(30.0);
    co_await std::move(navigatorReady);
    auto designReady = waitForDesignSystemReady(30.0);
    co_await std::move(designReady);
    // Both files are registered ahead of the first edit: the two steps change the stylesheet, and
    // the font step also changes the layout.
    preservedProjectFiles_.preserve(kStylesheet);
    preservedProjectFiles_.preserve(kLayout);
    auto coloring = recordStep("design-system-color-token-edit",
        std::function<Task<Phase3StepOutcome>()>([this] { return designSystemColorTokenEdit(); }));
    co_await std::move(coloring);
    auto fonting = recordStep("design-system-google-font-edit",
        std::function<Task<Phase3StepOutcome>()>([this] { return designSystemGoogleFontEdit(); }));
    co_await std::move(fonting);
}

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::designSystemColorTokenEdit()
{
    const auto token = designToken("background", DesignTokenKind::color, "Light");
    if (!token)
        throw Phase3AutomationError::unexpectedState("Could not locate the editable Light background token");
    const auto& history = app_.editingStore().sessionHistory();
    // Copied before the edit, because the history check compares this position with the cursor
    // after the save to find the entry this edit added.
    const std::size_t cursorBefore = history.cursor();

    const auto started = currentClock().now();
    // The draft has to be set first: the update call receives the token with its old value, so the
    // new one travels through the store.
    app_.navigationStore().setDesignTokenDraft(kColorTokenValue, *token);
    app_.updateDesignToken(*token);
    auto saving
        = waitFor("color token save", 20.0, [&] { return designTokenSaveSettled(*token, kColorTokenValue); });
    co_await std::move(saving);
    std::vector<EditActionKind> kinds;
    for (const auto& entry : history.entries())
        kinds.push_back(entry.kind);
    if (!committedOwnDesignTokenUpdate(kinds, cursorBefore, history.cursor()))
        throw Phase3AutomationError::unexpectedState("Color token edit did not produce a committed history entry");
    if (!containsText(readProjectFile(kStylesheet), "--background: oklch(0.78 0.12 245);"))
        throw Phase3AutomationError::unexpectedState(
            "Color token edit did not persist oklch(0.78 0.12 245) to " + std::string(kStylesheet));
    const double duration = millisecondsSince(started);
    co_return timedEditOutcome("updated the shared background token in " + oneDecimal(duration)
            + "ms and persisted to source",
        "designSystemColorTokenEditDuration", 1800, 3200, duration);
}

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::designSystemGoogleFontEdit()
{
    // Waits again because the colour step ends once its token has settled and its source is
    // written, without checking that the preview is idle.
    auto designReady = waitForDesignSystemReady(30.0);
    co_await std::move(designReady);
    const auto token = designToken("font-sans", DesignTokenKind::fontFamily, "Base");
    if (!token)
        throw Phase3AutomationError::unexpectedState("Could not locate the editable font-sans token");
    auto listing = app_.engineService().googleFontCatalog(token->id);
    const GoogleFontCatalog catalog = co_await std::move(listing);
    // Checked before the clock starts and before anything is edited, so a catalogue without the
    // family fails here rather than as a save timeout.
    if (std::none_of(catalog.fonts.begin(), catalog.fonts.end(),
            [](const GoogleFontOption& font) { return font.family == kFontFamily; }))
        throw Phase3AutomationError::unexpectedState("Google Font catalog did not include Inter");

    const auto started = currentClock().now();
    app_.navigationStore().setDesignTokenDraft(kFontFamily, *token);
    app_.updateDesignToken(*token);
    // Waits for the variable reference, not the drafted family name; waiting for "Inter" would
    // look for a value the saved token isn't expected to hold.
    auto saving = waitFor(
        "google font token save", 20.0, [&] { return designTokenSaveSettled(*token, kRuntimeFontValue); });
    co_await std::move(saving);
    const auto refreshed = app_.navigationStore().designToken(token->id);
    if (!refreshed)
        throw Phase3AutomationError::unexpectedState("Google Font token was unavailable after save");
    auto relisting = app_.engineService().googleFontCatalog(refreshed->id);
    const GoogleFontCatalog after = co_await std::move(relisting);
    // The saved token no longer names the family, so the catalogue is asked again to confirm that
    // the variable still leads back to Inter.
    if (after.currentFamily != kFontFamily)
        throw Phase3AutomationError::unexpectedState("Google Font token did not resolve back to Inter after save");
    if (!containsText(readProjectFile(kStylesheet), "--font-sans: var(--font-sans-runtime);"))
        throw Phase3AutomationError::unexpectedState(
            "Google Font edit did not persist the runtime font token to " + std::string(kStylesheet));
    const std::string layout = readProjectFile(kLayout);
    // The four fragments form one chain: import the font, create it, name its CSS variable, and
    // apply the class that defines it. Without any of them, the stylesheet's
    // var(--font-sans-runtime) would have nothing to refer to.
    for (const char* wiring : { "import { Inter } from \"next/font/google\";", "const plivarFontSansRuntime = Inter({",
             "variable: \"--font-sans-runtime\"", "${plivarFontSansRuntime.variable}" }) {
        if (!containsText(layout, wiring))
            throw Phase3AutomationError::unexpectedState(
                "Google Font edit did not persist the expected layout wiring to " + std::string(kLayout));
    }
    const double duration = millisecondsSince(started);
    auto outcome = timedEditOutcome("rewired font-sans to Inter in " + oneDecimal(duration)
            + "ms and persisted both globals.css and layout.tsx",
        "designSystemGoogleFontEditDuration", 2200, 4000, duration);
    // Counts the catalogue fetched before the edit, the same list that was searched for the
    // family.
    outcome.metrics["googleFontCatalogCount"] = static_cast<double>(catalog.fonts.size());
    co_return outcome;
}

} // namespace plivar
