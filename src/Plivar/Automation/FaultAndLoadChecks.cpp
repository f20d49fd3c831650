/*
 * Rewrites page text for the injected faults and turns signals and timings into verdicts. Page
 * rewrites go through replacedAll after a check that the text to replace is there, so a page that
 * has drifted from the fixture is reported instead of passing through unchanged. The outcome
 * builders take measured values and pair each one with a metric and a budget under fixed names.
 * The functions share only the constants at the top and keep no state, so they can be called in
 * any order.
 */
#include "Plivar/Automation/FaultAndLoadChecks.hpp"

#include "Plivar/Automation/RouteNavigationReport.hpp"
#include "Support/Json.hpp"
#include "Support/Strings.hpp"

#include <algorithm>

namespace plivar {

namespace {

using Fault = LaunchAutomationConfig::RecoveryFault;
using Status = Phase3StepReport::Status;

// The sentence is matched byte for byte, so rewording it on the fixture page makes
// externallyChangedAnalyticsPage return none.
constexpr std::string_view kMarkerSentence
    = "A richer reporting page that reuses shared components and mixes charts with summary cards.";
constexpr std::string_view kReplacementSentence
    = "A richer reporting page that was updated externally during recovery testing.";
// The leading newline puts the broken statement on a line of its own even when the page does not
// end with one.
constexpr std::string_view kSyntaxBreak = "\nexport const __plivarSyntaxError = ;\n";
constexpr std::string_view kAnalyticsDeclaration = "export default function AnalyticsPage() {";
// Ends just inside the opened function body, as the declaration it replaces does, so the rest of
// the page follows unchanged. The await needs the async keyword added here.
constexpr std::string_view kSlowDeclaration = "export const dynamic = \"force-dynamic\";\n"
                                              "\n"
                                              "export default async function AnalyticsPage() {\n"
                                              "  await new Promise((resolve) => setTimeout(resolve, 1500));";
constexpr std::string_view kHeadingMarker = ">Analytics<";
constexpr std::string_view kProbeHeadingMarker = ">Analytics Slow HMR Probe<";
// This lies 300 ms under the 1500 ms the rewritten page waits, so a settle time at or below it is
// too short to have included that wait.
constexpr double kSlowHmrSanityMs = 1200;
constexpr std::int64_t kMaximumModeFlips = 8;

// `text` with every `from` replaced by `to`.
std::string replacedAll(std::string_view text, std::string_view from, std::string_view to)
{
    // The search resumes behind each match in the source text, so replacement text is not searched
    // again. `from` must not be empty: an empty match would never move the search forward.
    std::string result;
    std::size_t start = 0;
    for (auto found = text.find(from); found != std::string_view::npos; found = text.find(from, start)) {
        result.append(text.substr(start, found - start)).append(to);
        start = found + from.size();
    }
    result.append(text.substr(start));
    return result;
}

bool endsWithPath(std::string_view path, std::string_view file)
{
    // The character before the suffix must be a slash: "/work/src/a.tsx" matches "src/a.tsx", but
    // "/work/mysrc/a.tsx" does not. The equality test comes first, so that index is only computed
    // when the path is longer than the file.
    return path == file || (path.ends_with(file) && path[path.size() - file.size() - 1] == '/');
}

} // namespace

std::string recoveryFaultStepName(Fault fault)
{
    switch (fault) {
    case Fault::externalFileChange:
        return "recovery external file change";
    case Fault::devServerCrash:
        return "recovery dev server crash";
    case Fault::engineCrash:
        return "recovery engine crash";
    case Fault::syntaxError:
        return "recovery syntax error";
    case Fault::slowHmr:
        return "recovery slow hmr";
    case Fault::engineStartFailure:
        return "recovery engine start failure";
    }
    // Reached only by a value outside the enumeration. Leaving out a default case lets compilers
    // warn when a new fault has no name.
    return "recovery";
}

std::string recoveryChaosSetupDetail(const std::vector<Fault>& faults)
{
    std::vector<std::string> names;
    for (const auto fault : faults)
        names.emplace_back(toString(fault));
    return "faults=" + joined(names, ", ");
}

std::optional<std::string> externallyChangedAnalyticsPage(std::string_view page)
{
    // Without this check a page lacking the sentence would come back unchanged and look like a
    // successful rewrite.
    if (page.find(kMarkerSentence) == std::string_view::npos)
        return std::nullopt;
    return replacedAll(page, kMarkerSentence, kReplacementSentence);
}

std::string syntaxBrokenPage(std::string_view page)
{
    return std::string(page) + std::string(kSyntaxBreak);
}

bool syntaxFaultObserved(const SyntaxFaultSignals& signals, std::string_view file)
{
    // Issue paths may be longer than `file`, so they are matched by whole trailing path
    // components. The log is searched for the plain text of `file`, which must therefore not be
    // empty.
    const bool issueForFile = std::any_of(signals.syntaxIssues.begin(), signals.syntaxIssues.end(),
        [&](const SyntaxIssue& issue) { return endsWithPath(issue.file, file); });
    return issueForFile || signals.newLogText.find(file) != std::string::npos || signals.engineExit
        || signals.startupError;
}

std::string slowHmrAnalyticsPage(std::string_view page)
{
    // Both markers are checked before anything is replaced, so there is no half-rewritten result.
    // A page already rewritten fails here too, because its declaration now reads "async function".
    if (page.find(kAnalyticsDeclaration) == std::string_view::npos)
        throw Phase3AutomationError::unexpectedState("Could not find analytics page declaration for slow-hmr fault");
    if (page.find(kHeadingMarker) == std::string_view::npos)
        throw Phase3AutomationError::unexpectedState("Could not find analytics heading for slow-hmr fault");
    return replacedAll(replacedAll(page, kAnalyticsDeclaration, kSlowDeclaration), kHeadingMarker, kProbeHeadingMarker);
}

Phase3StepOutcome slowHmrOutcome(double settledMs, int attempts)
{
    // The bound itself still warns: 1200.0 ms is a warning and 1200.1 ms passes. The budget judges
    // the opposite end, a settle that takes too long.
    return {
        .status = settledMs <= kSlowHmrSanityMs ? Status::warning : Status::passed,
        .detail = "route settled with delayed analytics heading in " + oneDecimal(settledMs) + "ms after "
            + std::to_string(attempts) + " attempt(s)",
        .metrics = {{"slowHmrSettledMs", settledMs}},
        .budgets = {Phase3BudgetReport::milliseconds("slowHmrSettledDuration", settledMs, 6200, 7800)},
    };
}

std::optional<MoveCandidate> analyticsMoveCandidate(const DomTreeNode& parent, const DomTreeNode& firstCard,
    const DomTreeNode& thirdCard)
{
    // Only direct children count, compared by oid. A card nested one level deeper is rejected even
    // though it lies inside the parent.
    const auto isChild = [&](const DomTreeNode& node) {
        return std::any_of(parent.children.begin(), parent.children.end(),
            [&](const DomTreeNode& child) { return child.oid == node.oid; });
    };
    if (firstCard.oid == thirdCard.oid || !isChild(firstCard) || !isChild(thirdCard))
        return std::nullopt;
    return MoveCandidate {.parent = parent, .source = firstCard, .insertBefore = thirdCard};
}

Phase3StepOutcome moveStressOutcome(std::optional<double> optimisticMs, std::optional<double> refreshMs)
{
    // A timing that was not measured shows up in the detail text only. It gets no metric or budget
    // entry, so it cannot be mistaken for 0 ms.
    Phase3StepOutcome outcome {
        .detail = "optimistic=" + formattedMilliseconds(optimisticMs) + " refresh=" + formattedMilliseconds(refreshMs),
    };
    if (optimisticMs) {
        outcome.metrics["moveOptimisticFeedbackMs"] = *optimisticMs;
        outcome.budgets.push_back(Phase3BudgetReport::milliseconds("moveOptimisticFeedback", *optimisticMs, 50, 150));
    }
    if (refreshMs) {
        outcome.metrics["moveDomRefreshMs"] = *refreshMs;
        outcome.budgets.push_back(Phase3BudgetReport::milliseconds("moveDomRefresh", *refreshMs, 100, 250));
    }
    return outcome;
}

std::vector<LaunchAutomationConfig::ProjectNavigatorRouteStep> modeSwitchRoutes(const LaunchAutomationConfig& config)
{
    if (!config.projectNavigatorRouteSteps.empty())
        return config.projectNavigatorRouteSteps;
    std::vector<LaunchAutomationConfig::ProjectNavigatorRouteStep> routes;
    for (const char* path : {"/laboratory", "/analytics", "/customers", "/dashboard"})
        routes.emplace_back(path, path);
    return routes;
}

std::int64_t modeSwitchFlipCount(const LaunchAutomationConfig& config)
{
    // Values outside the range are pulled in: 0 gives 1 flip, 5 gives 5 and 20 gives 8.
    return std::clamp<std::int64_t>(config.stressIterations, 1, kMaximumModeFlips);
}

Phase3StepOutcome modeSwitchOutcome(const std::string& startPath, const std::string& finalPath, double durationMs,
    std::int64_t flips, const std::optional<PreviewNavigationDiagnostics>& diagnostics)
{
    // No status is set here, so the outcome keeps the type's default and the budget entry carries
    // the judgement of the duration.
    return {
        .detail = "started " + startPath + ", finished " + finalPath + " in " + oneDecimal(durationMs) + "ms with "
            + std::to_string(flips) + " mode flips; " + navigationBreakdown(diagnostics),
        .metrics = navigationMetrics(durationMs, diagnostics),
        .budgets = {Phase3BudgetReport::milliseconds("modeSwitchRouteDuration", durationMs, 2200, 3500)},
    };
}

Phase3StepReport::Status largeFixtureSelectionStatus(double selectionMs)
{
    // Exactly 250 ms still passes.
    return selectionMs > 250 ? Status::warning : Status::passed;
}

} // namespace plivar
