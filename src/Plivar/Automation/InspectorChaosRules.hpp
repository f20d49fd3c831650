#pragma once
// The rules of the inspector-chaos scenario, apart from the application: what
// the runner captured about one target, which targets are poor ones, which
// edits a target is offered and how each edit's class string is built, how
// the rendered style proves it, and the budgets it is held to.
//
// Every random choice draws from the run's one `SeededGenerator`, in the
// order the functions below are called and only where they say; a function
// that gives up before its draw leaves the generator as it was, so a seed
// replays. Class strings are always rebuilt from the engine's token list
// (`parsedClasses.raw`) through `replaceClass`, never from the rendered class
// attribute, and joined with single spaces.
//
// All functions are pure. A style check throws the harness's unexpectedState
// error saying what the page rendered instead.

#include "Plivar/Automation/Phase3ScenarioReport.hpp"
#include "Plivar/Automation/SeededGenerator.hpp"
#include "Plivar/Models/ClassEditTarget.hpp"
#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/IconEditTarget.hpp"
#include "Plivar/Models/ImageEditTarget.hpp"
#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Models/SelectedElementInfo.hpp"
#include "Plivar/Models/TextEditTarget.hpp"
#include "PlivarAutomationSupport/LaunchAutomationConfig.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plivar {

// What the runner knew about one chaos target once its selection settled.
// Copies only: nothing refers back to the stores.
struct InspectorChaosContext {
    LaunchAutomationConfig::ProjectNavigatorRouteStep routeStep;
    // As re-read from the element tree just before it was selected.
    DomTreeNode node;
    // The file the inspector edits: the selection's source target's, else the element's.
    std::string sourceFile;
    SelectedElementInfo selectedElement;
    ParsedTailwindClasses parsedClasses;
    // Present once the inspector resolved it.
    std::optional<ClassEditTarget> classEditTarget;
    // The rendered style before any edit; absent when the page had none.
    std::optional<CanvasComputedStyleSnapshot> computedStyle;
    // Absent when the engine could not answer.
    std::optional<TextEditTarget> textTarget;
    std::optional<IconEditTarget> iconTarget;
    std::optional<ImageEditTarget> imageTarget;
};

// The two marks of a poor target, worked out by the runner (the first needs
// the element tree and the source file).
struct InspectorChaosTraits {
    // The element's source line does not name it alone.
    bool ambiguousRepeatedLine = false;
    // A plain layout wrapper near the top of a page file.
    bool lowSignalLayoutWrapper = false;
};

// The name a target's applied kinds are recorded under:
// "<sourceFile>#L<max(1, line)>:<component>". Renderings of one source line
// and component share it.
std::string inspectorChaosTargetKey(const InspectorChaosContext& context);

// A node's component name, else the friendly name of its tag.
std::string inspectorChaosNodeLabel(const DomTreeNode& node);

// Whether the element's source line is ambiguous: another node of `tree`
// has the same file, line, column and tag, or (asked only then) the trimmed
// text of its line occurs again in `sourceText`. A node without a line above
// 0, an unreadable file (`readSource` gives none) or a line past the end
// count as unambiguous.
bool inspectorChaosHasRepeatedSourceLine(const DomTreeNode& node, const std::vector<const DomTreeNode*>& tree,
    const std::function<std::optional<std::string>()>& readSource);

// A "Container" or wrapper-tag node at line 24 or above of a file under
// src/app/ whose classes lay out (flex, grid, gap-, p-) and draw nothing
// (no border, shadow, bg- or ring-).
bool inspectorChaosIsLowSignalLayoutWrapper(const InspectorChaosContext& context);

// -- Picking a target

struct InspectorChaosCandidateRank {
    // Offered kinds not yet applied at the candidate's target key.
    std::size_t freshCount = 0;
    bool ambiguousRepeatedLine = false;
    bool lowSignalLayoutWrapper = false;
    bool previouslyTargeted = false;
};

// The number of fresh kinds a target must offer to be taken at once: the
// mutations per node, at most 3.
std::size_t inspectorChaosWantedFreshCount(std::int64_t mutationsPerNode);

// Taken at once: enough fresh kinds and none of the three marks.
bool inspectorChaosCandidateAcceptable(const InspectorChaosCandidateRank& rank, std::size_t wanted);

// Whether `candidate` takes the place of the held fallback: it must offer a
// fresh kind, and then wins when nothing is held; when it is fresh and the
// held one was targeted; when, equally targeted, it is no layout wrapper and
// the held one is; when, equally a wrapper or not, it is on an unambiguous
// line and the held one is not (targeted or not); or with all marks equal by
// more fresh kinds. Among equals the earlier candidate stays.
bool inspectorChaosCandidateReplacesFallback(const InspectorChaosCandidateRank& candidate,
    const std::optional<InspectorChaosCandidateRank>& held);

// The report note of a pick that ended on its fallback.
std::string inspectorChaosFallbackNote(const std::string& expectedPath, const DomTreeNode& node,
    const InspectorChaosCandidateRank& rank);

// The index (into `kinds`) of the kind to apply next: the kinds used on the
// target in this iteration and those recorded at its key are dropped, then
// one draw picks among the rest. None, without drawing, when nothing is left.
std::optional<std::size_t> chooseInspectorChaosMutation(const std::vector<std::string>& kinds,
    const std::set<std::string>& usedOnTarget, const std::set<std::string>& usedAtKey, SeededGenerator& generator);

// -- Class edits

// Given the style captured before the edit (absent when none was) and a
// fresh one, the detail of a rendering that shows the edit; throws otherwise.
using InspectorChaosStyleCheck = std::function<std::string(const std::optional<CanvasComputedStyleSnapshot>& baseline,
    const CanvasComputedStyleSnapshot& current)>;

// One change of a target's class string, offered by a maker.
struct InspectorChaosClassChange {
    std::string kind;
    std::string label;
    std::string newClassName;
    InspectorChaosStyleCheck verify;
};

// Trimmed and lower-cased; blank text is absent.
std::optional<std::string> normalizedStyleValue(const std::optional<std::string>& value);

// The gate before every class kind: no component outside the pass-through
// set, no component instance without a class string, no layout wrapper, no svg.
bool inspectorChaosSupportsGenericClassMutations(const InspectorChaosContext& context,
    const InspectorChaosTraits& traits);
bool inspectorChaosSupportsOpacityMutation(const InspectorChaosContext& context);
bool inspectorChaosSupportsTypographyMutations(const InspectorChaosContext& context);
bool inspectorChaosSupportsFontSizeMutation(const InspectorChaosContext& context, const InspectorChaosTraits& traits);
bool inspectorChaosSupportsFontWeightMutation(const InspectorChaosContext& context,
    const InspectorChaosTraits& traits);
bool inspectorChaosSupportsShadowMutation(const InspectorChaosContext& context);
bool inspectorChaosSupportsRadiusMutation(const InspectorChaosContext& context, const InspectorChaosTraits& traits);
bool inspectorChaosSupportsRingWidthMutation(const InspectorChaosContext& context);

// The makers, one per class kind. Each draws once when it reaches its pick
// (the background maker three times, shuffling the palette) and offers
// nothing when a gate inside it fails.
std::optional<InspectorChaosClassChange> inspectorChaosOpacityChange(const InspectorChaosContext& context,
    SeededGenerator& generator);
std::optional<InspectorChaosClassChange> inspectorChaosFontSizeChange(const InspectorChaosContext& context,
    SeededGenerator& generator);
std::optional<InspectorChaosClassChange> inspectorChaosFontWeightChange(const InspectorChaosContext& context,
    SeededGenerator& generator);
std::optional<InspectorChaosClassChange> inspectorChaosShadowChange(const InspectorChaosContext& context,
    SeededGenerator& generator);
std::optional<InspectorChaosClassChange> inspectorChaosRadiusChange(const InspectorChaosContext& context,
    SeededGenerator& generator);
std::optional<InspectorChaosClassChange> inspectorChaosGapChange(const InspectorChaosContext& context,
    SeededGenerator& generator);
std::optional<InspectorChaosClassChange> inspectorChaosDirectionChange(const InspectorChaosContext& context,
    SeededGenerator& generator);
std::optional<InspectorChaosClassChange> inspectorChaosBackgroundChange(const InspectorChaosContext& context,
    SeededGenerator& generator);
std::optional<InspectorChaosClassChange> inspectorChaosRingWidthChange(const InspectorChaosContext& context,
    SeededGenerator& generator);

// The class kinds a target is offered, in their fixed order, each maker
// asked only when the gate and its own test hold. A change the editable
// source literal cannot carry is dropped after its maker drew: one that
// removes a utility the literal does not hold (a component's own class), or
// one that leaves the literal as it is. `onOffer` sees each change as it is
// made, before the next maker draws; what it throws ends the list.
std::vector<InspectorChaosClassChange> inspectorChaosClassChanges(const InspectorChaosContext& context,
    const InspectorChaosTraits& traits, SeededGenerator& generator,
    const std::function<void(const InspectorChaosClassChange&)>& onOffer);

// -- Content edits

// "Chaos <n>" with one draw below 10000, for an element whose text the
// engine can rewrite and that reads as text (a text component, a typography
// tag or a typography class); none when the draw repeats the current text.
std::optional<std::string> inspectorChaosNewText(const InspectorChaosContext& context, SeededGenerator& generator);
// Whether the element's icon can be swapped, so the catalogue is worth asking for.
bool inspectorChaosOffersIcon(const InspectorChaosContext& context);
// Another icon of `catalogue` (unique names in ascending order), one draw.
std::optional<std::string> inspectorChaosNewIcon(const InspectorChaosContext& context,
    const std::vector<std::string>& catalogue, SeededGenerator& generator);
// The fixture asset the image is swapped for, one draw among those whose
// file name the current path does not already hold.
std::optional<std::string> inspectorChaosNewImage(const InspectorChaosContext& context, SeededGenerator& generator);
const std::vector<std::string>& inspectorChaosImageFallbacks();

// -- Budgets and windows

using RouteBudgetProfile = LaunchAutomationConfig::RouteBudgetProfile;

// "inspectorChaosMutationDuration": class kinds warn above 1800 ms (shadow
// 2050), text above 1900, icon and image above 2100, plus 0, 600 or 150 ms
// for the standard, large-fixture and post-large-fixture profiles.
double inspectorChaosWarningThreshold(const std::string& kind, RouteBudgetProfile profile);
// 3200 ms for class kinds, 3400 for text, 3800 for icon and image.
double inspectorChaosFailureThreshold(const std::string& kind);
// How long a rendering may take to show an edit: 4, 8 or 6 s.
double inspectorChaosVerificationWindowSeconds(RouteBudgetProfile profile);

// The text of an idle wait that ran out: what was still pending, by the
// history labels of the queued actions.
std::string inspectorChaosIdleTimeoutText(const std::string& waitText, const std::vector<std::string>& pendingLabels,
    bool pendingMoves, const std::optional<std::string>& editError);

// The scenario's routes: the configured ones, else the fixture's five.
std::vector<LaunchAutomationConfig::ProjectNavigatorRouteStep> inspectorChaosRoutes(
    const LaunchAutomationConfig& config);

} // namespace plivar
