// The inspector-chaos scenario: route by route, a target is picked with the
// run's seeded generator, given seeded inspector edits that are each saved
// and proved, and at the end the whole history is undone, redone and undone
// again, the files compared with the bytes preserved before the first edit.
#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Automation/ProfilingTreeLookups.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Models/UserCharacters.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/Inspector/ReplaceClass.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Support/Strings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace plivar {

namespace {

using StepResult = std::pair<Phase3StepReport::Status, std::string>;

constexpr const char* kAnalyticsPage = editing_fixture::analyticsPage;
constexpr const char* kProbe = "targeted opacity probe";
// The value the opacity-35 class has to show on the page. With the tolerance below, anything from
// about 0.27 to 0.43 is accepted.
constexpr double kProbeOpacity = 0.35;
constexpr double kOpacityTolerance = 0.08;
// A pick looks at no more candidates than this.
constexpr std::size_t kCandidateLimit = 200;
// Limits the settling after each jump, not the jump itself, which is awaited for as long as it
// takes.
constexpr double kSweepTimeoutSeconds = 30;

// Formats an opacity for step details and error messages: 0.349 becomes 0.35, and a missing value
// becomes n/a, so callers can pass an absent style straight through.
std::string twoDecimals(std::optional<double> value)
{
    if (!value)
        return "n/a";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", *value);
    return buffer;
}

// Converted to a signed number because callers subtract two cursors, and a cursor that moved back
// must give a negative difference rather than a huge unsigned one.
std::int64_t cursorOf(AutomatedApplication& app)
{
    return static_cast<std::int64_t>(app.editingStore().sessionHistory().cursor());
}

} // namespace

// Runs the probe first, then one target per iteration with up to the configured number of edits on
// it, and ends with the history sweep. Each edit adds its cursor movement to the committed total,
// and the sweep later holds that total against the whole distance the history has moved since the
// baseline.
Task<void> Phase3ProfilingAutomationRunner::runInspectorChaosScenario()
{
    auto opening = openScenario();
    co_await std::move(opening);
    const auto routes = inspectorChaosRoutes(config_);
    const std::int64_t iterations = config_.stressIterations;
    const std::int64_t mutationsPerNode = config_.chaosMutationsPerNode;
    // One generator serves the whole run and is passed on by reference, so every draw shifts the
    // ones after it. Adding, removing or reordering a draw anywhere changes the later targets and
    // edits for the same seed.
    SeededGenerator generator(config_.chaosSeed);
    std::int64_t committed = 0;
    // Lasts for the whole run and is keyed by target, so a later visit to the same target can
    // prefer kinds it has not yet seen. The set inside the loop covers a single visit only.
    UsedMutationKinds usedMutationKindsByTarget;
    // Taken after the scenario has opened but before the probe, so that the probe's own history
    // entry is part of what the final sweep undoes.
    const std::int64_t baseline = cursorOf(app_);

    const std::string parameters = "seed=" + std::to_string(config_.chaosSeed) + " iterations="
        + std::to_string(iterations) + " mutationsPerNode=" + std::to_string(mutationsPerNode);
    report_.notes.push_back("Inspector chaos " + parameters);
    std::vector<std::string> descriptions;
    for (const auto& route : routes)
        descriptions.push_back(route.description());
    // A coroutine lambda reads its captures from the function object, not from its own frame. The
    // object handed to recordStep must therefore outlive the task it returns; this holds for the
    // other coroutine lambdas here too.
    auto setup = recordStep("inspector-chaos-setup",
        std::function<Task<StepResult>()>([detail = parameters + " routes=" + joined(descriptions, ", ")]() -> Task<StepResult> {
            co_return StepResult { Status::passed, detail };
        }));
    co_await std::move(setup);
    auto probing = recordStep("inspector-chaos-targeted-opacity-probe",
        std::function<Task<Phase3StepOutcome>()>([this, &committed]() -> Task<Phase3StepOutcome> {
            // The cursor is read inside the step, directly before the edit, and compared directly
            // after it. An edit that leaves no history entry thus fails this step rather than
            // surfacing only in the sweep.
            const std::int64_t before = cursorOf(app_);
            auto probe = runInspectorChaosTargetedOpacityProbe();
            auto outcome = co_await std::move(probe);
            committed += requireInspectorChaosCommittedHistoryDelta(before, kProbe);
            co_return outcome;
        }));
    co_await std::move(probing);

    for (std::int64_t iteration = 1; iteration <= iterations; ++iteration) {
        // Iterations count from 1, hence the subtraction: with three routes, iteration 4 gives (4
        // - 1) % 3 = 0 and returns to the first. The list of routes must not be empty.
        const auto route = routes[static_cast<std::size_t>(iteration - 1) % routes.size()];
        const std::string prefix = "inspector-chaos " + std::to_string(iteration);
        auto navigating = recordStep(prefix + " navigate " + route.description(),
            std::function<Task<Phase3StepOutcome>()>([this, route] { return navigateProjectRoute(route); }));
        co_await std::move(navigating);
        // Iterations 2, 4, 6 and so on flip the mode. It happens before the pick, so the target is
        // looked up on a canvas that has already been through interactive mode and back.
        if (iteration % 2 == 0) {
            auto flipping = recordStep(prefix + " mode flip",
                std::function<Task<StepResult>()>([this]() -> Task<StepResult> {
                    auto cycling = cycleCanvasMode();
                    co_await std::move(cycling);
                    co_return StepResult { Status::passed, "interactive->edit completed before mutation cycle" };
                }));
            co_await std::move(flipping);
        }
        auto picking = pickInspectorChaosCandidate(route, generator, usedMutationKindsByTarget);
        const InspectorChaosContext target = co_await std::move(picking);
        const std::string rendered = trimmedWhitespaceAndNewlines(target.selectedElement.className.value_or(""));
        // The target was already selected while it was being picked; this step only puts the
        // result into the report. A failure to find a target therefore leaves the scenario from
        // the pick above, not from this step.
        auto selecting = recordStep(prefix + " select node",
            std::function<Task<StepResult>()>([detail = "route=" + route.expectedPath + " oid=" + target.node.oid
                + " node=" + inspectorChaosNodeLabel(target.node) + " file=" + target.sourceFile + " rendered="
                + (rendered.empty() ? std::string("no source className") : rendered)]() -> Task<StepResult> {
                co_return StepResult { Status::passed, detail };
            }));
        co_await std::move(selecting);

        std::set<std::string> usedOnTarget;
        for (std::int64_t number = 1; number <= mutationsPerNode; ++number) {
            // Captured afresh for each edit, because the one before has changed the element's
            // classes or content. An edit built on the old context would start from a class string
            // that is no longer there.
            auto capturing = inspectorChaosContext(target.node, route);
            const InspectorChaosContext context = co_await std::move(capturing);
            auto listing = availableInspectorChaosMutations(context, generator);
            const auto mutations = co_await std::move(listing);
            const std::string where = inspectorChaosNodeLabel(context.node) + " (" + context.node.oid + ") on "
                + route.expectedPath + " after " + std::to_string(number - 1) + " edits";
            if (mutations.empty()) {
                report_.notes.push_back("Inspector chaos exhausted mutations for " + where);
                // Ends the edits on this target only; the next iteration goes on with its own
                // route and pick.
                break;
            }
            // Built in the same order as the mutations, since the choice below is an index into
            // this list that is then used on the other one.
            std::vector<std::string> kinds;
            for (const auto& mutation : mutations)
                kinds.push_back(mutation.kind);
            const std::string key = inspectorChaosTargetKey(context);
            const auto recorded = usedMutationKindsByTarget.find(key);
            const auto choice = chooseInspectorChaosMutation(kinds, usedOnTarget,
                recorded == usedMutationKindsByTarget.end() ? std::set<std::string> {} : recorded->second, generator);
            if (!choice) {
                report_.notes.push_back("Inspector chaos exhausted global mutation kinds for " + where);
                break;
            }
            const InspectorChaosMutation& mutation = mutations[*choice];
            // Both records are made before the edit is applied, so a kind counts as used even when
            // applying it fails.
            usedOnTarget.insert(mutation.kind);
            usedMutationKindsByTarget[key].insert(mutation.kind);
            const std::string name = prefix + "." + std::to_string(number) + " " + mutation.kind;
            // Applies the chosen edit and, as with the probe, requires that the history cursor has
            // moved forward before the outcome is returned.
            auto applying = recordStep(name,
                std::function<Task<Phase3StepOutcome>()>(
                    [this, &committed, name, apply = mutation.apply]() -> Task<Phase3StepOutcome> {
                        const std::int64_t before = cursorOf(app_);
                        auto applied = apply();
                        auto outcome = co_await std::move(applied);
                        committed += requireInspectorChaosCommittedHistoryDelta(before, name);
                        co_return outcome;
                    }));
            co_await std::move(applying);
        }
    }

    auto sweeping = sweepInspectorChaosHistory(baseline, cursorOf(app_), committed);
    co_await std::move(sweeping);
}

// Jumps to the baseline, to the end and to the baseline again. With a baseline of 4 and an end of
// 16 the span is 12, and each of the three jumps has to report 12 steps. Afterwards the preserved
// files must match their baseline, or after the redo at least one must differ.
Task<void> Phase3ProfilingAutomationRunner::sweepInspectorChaosHistory(std::int64_t baseline, std::int64_t end,
    std::int64_t committed)
{
    // A cursor that ended below the baseline counts as a span of 0, which the next check rejects
    // as soon as any edit was counted. A span larger than the committed total is accepted, because
    // entries can also arrive outside the measured steps.
    const std::int64_t span = std::max<std::int64_t>(0, end - baseline);
    if (span < committed)
        throw Phase3AutomationError::unexpectedState("Inspector chaos recorded " + std::to_string(committed)
            + " committed mutation deltas, but history span was only " + std::to_string(span));
    struct Sweep {
        const char* name;
        std::int64_t cursor;
        std::string mismatch;
        bool backToBaseline;
        std::string detail;
    };
    const std::string count = std::to_string(span);
    const Sweep sweeps[] = {
        { "inspector-chaos undo-all", baseline, "Expected " + count + " undo steps, got ", true,
            "undid " + count + " hostile edits back to baseline" },
        { "inspector-chaos redo-all", end, "Expected " + count + " redo steps, got ", false,
            "redid " + count + " hostile edits forward" },
        { "inspector-chaos final-undo", baseline, "Expected final undo count " + count + ", got ", true,
            "returned project to baseline after final undo sweep" },
    };
    for (const auto& sweep : sweeps) {
        // The sweep is captured by reference into an array of this frame; that works because each
        // recording is awaited before the loop moves on.
        auto recording = recordStep(sweep.name, std::function<Task<StepResult>()>([this, &sweep, span]() -> Task<StepResult> {
            auto jumping = jumpHistoryCursor(sweep.cursor, kSweepTimeoutSeconds);
            const std::int64_t steps = co_await std::move(jumping);
            if (steps != span)
                throw Phase3AutomationError::unexpectedState(sweep.mismatch + std::to_string(steps));
            // The files are read only after the jump has settled without an edit error, so the
            // comparison does not meet a save that is still running.
            if (sweep.backToBaseline)
                assertPreservedFilesMatchBaseline();
            else
                assertAtLeastOnePreservedFileDiffersFromBaseline();
            co_return StepResult { Status::passed, sweep.detail };
        }));
        co_await std::move(recording);
    }
}

// Expects a cursor read before the edit and returns how far it has moved since. One edit may add
// several entries, so 5 to 7 returns 2 and is fine; 5 to 5 means nothing was committed and throws.
std::int64_t Phase3ProfilingAutomationRunner::requireInspectorChaosCommittedHistoryDelta(std::int64_t cursor,
    const std::string& context) const
{
    const std::int64_t delta = cursorOf(app_) - cursor;
    if (delta <= 0)
        throw Phase3AutomationError::unexpectedState("Inspector chaos did not commit a history entry for " + context);
    return delta;
}

// Moves the history to the given position and returns the number of entries crossed, in either
// direction. It returns only when the cursor is really there, the interaction has settled and no
// edit error is set.
Task<std::int64_t> Phase3ProfilingAutomationRunner::jumpHistoryCursor(std::int64_t cursor, double timeoutSeconds)
{
    auto& editing = app_.editingStore();
    const std::int64_t start = cursorOf(app_);
    const auto count = static_cast<std::int64_t>(editing.sessionHistory().entries().size());
    // A position outside the history is moved to its nearest end: asking for 20 with 16 entries
    // goes to 16. The caller notices this through the smaller step count, not through an error
    // here.
    const std::int64_t target = std::clamp<std::int64_t>(cursor, 0, count);
    // Nothing to move, so the settling and the error check below are skipped too.
    if (target == start)
        co_return 0;
    // Awaited rather than polled: the jump's own failure is the step's, and
    // no history operation of the user's can start between its entries.
    try {
        auto jumping = editing.performHistoryJump(target);
        co_await std::move(jumping);
    } catch (const TaskCancelled&) {
        // Cancellation has to pass unchanged; caught by the next handler it would be reported as
        // an unexpected state instead of stopping the run. The other places that catch errors
        // around an await keep the same order of handlers.
        throw;
    } catch (const std::exception&) {
        throw Phase3AutomationError::unexpectedState(automationErrorDescription(std::current_exception()));
    }
    // A jump can end without throwing and still stop short, so its end position is checked as
    // well.
    if (cursorOf(app_) != target)
        throw Phase3AutomationError::unexpectedState("History cursor jump to " + std::to_string(target)
            + " stopped at " + std::to_string(cursorOf(app_)));
    auto settling = waitForInteractionIdle(timeoutSeconds, 500);
    co_await std::move(settling);
    // Looked at only after the settling, so that an error set by work which finishes late is still
    // counted against this jump.
    if (editing.editError())
        throw Phase3AutomationError::unexpectedState(*editing.editError());
    co_return std::abs(start - target);
}

// -- The probe ----------------------------------------------------------------------------------

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::runInspectorChaosTargetedOpacityProbe()
{
    const std::string file = kAnalyticsPage;
    const RouteStep route("/analytics", "/analytics");
    // Preserved before anything is selected or edited, so the sweep at the end can also hold this
    // file against its original bytes.
    preservedProjectFiles_.preserve(file);
    auto navigating = navigateProjectRoute(route);
    co_await std::move(navigating);
    // The checks below expect this Card to have no className of its own, so that the edit has to
    // add the whole attribute rather than change an existing one.
    auto finding = runtimeNode(file, "Card", 0, 0, 20.0);
    const DomTreeNode node = co_await std::move(finding);
    auto capturing = inspectorChaosContext(node, route);
    const InspectorChaosContext context = co_await std::move(capturing);
    const std::string before = readProjectFile(file);
    const auto& opacity = context.parsedClasses.visibility.opacity;
    // An opacity class that is already there is replaced: a value of 50 makes opacity-50 the class
    // to take out. Without one, nothing is named for removal and opacity-35 is simply added.
    const std::string newClassName = joinedClassName(replaceClass(context.parsedClasses.raw,
        opacity ? std::optional<std::string>("opacity-" + *opacity) : std::nullopt, "opacity-35"));
    const std::string oid = context.node.oid;

    const auto started = currentClock().now();
    // Has to be read before the edit, because the wait below tells the new history entry from the
    // older ones by comparing with this id.
    const auto historyBefore = newestHistoryEntryId();
    app_.applyInspectorEdit(newClassName);
    auto queueing = waitForQueuedClassEdit(kProbe, historyBefore);
    co_await std::move(queueing);
    // The file is read only after the save and after the selection has come back, so the text
    // compared below is the saved result and not the state before the edit was written.
    auto saving = performInspectorChaosAutoSave(kProbe, context);
    co_await std::move(saving);
    auto restoring = waitForSelectionRestored(oid, file, kProbe);
    co_await std::move(restoring);
    const std::string after = readProjectFile(file);
    if (after == before)
        throw Phase3AutomationError::unexpectedState("Targeted opacity probe did not change " + file);
    // Looks for the attribute with exactly this one class. A className that carried other classes
    // beside it would not match, even if the opacity were right.
    if (after.find("className=\"opacity-35\"") == std::string::npos)
        throw Phase3AutomationError::unexpectedState(
            "Targeted opacity probe did not persist a new className prop in " + file);
    // The page takes the new utility's rule when the engine has compiled it,
    // which on a loaded machine can be seconds after the save: the rendering
    // is checked within the route's window, as a class mutation's is.
    auto verifying = verifyInspectorChaosClassMutation(context, "opacity",
        [](const std::optional<CanvasComputedStyleSnapshot>&, const CanvasComputedStyleSnapshot& style) {
            // A missing opacity fails just like a wrong one and shows as n/a in the message. For
            // instance, 0.40 is 0.05 away and passes, while 0.50 is 0.15 away and throws.
            if (!style.opacity || std::fabs(*style.opacity - kProbeOpacity) > kOpacityTolerance)
                throw Phase3AutomationError::unexpectedState(
                    "Targeted opacity probe rendered opacity " + twoDecimals(style.opacity) + " instead of ~0.35");
            return twoDecimals(style.opacity);
        });
    const std::string rendered = co_await std::move(verifying);
    // Covers everything from applying the edit to the verified rendering, including queueing,
    // saving and restoring the selection; the navigation and the first selection are left out.
    const double duration = millisecondsSince(started);
    co_return Phase3StepOutcome {
        .detail = "route=/analytics oid=" + oid + " file=" + file
            + " inserted className on classless Card and changed opacity "
            + twoDecimals(context.computedStyle ? context.computedStyle->opacity : std::nullopt) + " -> " + rendered,
        .metrics = { { "targetedOpacityProbeDurationMs", duration } },
        .budgets = { Phase3BudgetReport::milliseconds("targetedOpacityProbeDuration", duration, 1800, 3200) },
    };
}

// -- Targets ------------------------------------------------------------------------------------

Task<InspectorChaosContext> Phase3ProfilingAutomationRunner::pickInspectorChaosCandidate(RouteStep route,
    SeededGenerator& generator, const UsedMutationKinds& usedMutationKindsByTarget)
{
    // Holds copies instead of pointers into the tree, since each candidate is selected with awaits
    // in between and the tree need not stay in place meanwhile.
    std::vector<DomTreeNode> candidates;
    if (const auto& tree = app_.treeState().domTree()) {
        for (const DomTreeNode* node : flattenedTree(*tree)) {
            // Nodes without a source file offer nothing to edit, and the html and body elements
            // are left out as targets.
            if (!node->file || node->tag == "html" || node->tag == "body")
                continue;
            DomTreeNode copy = *node;
            copy.children.clear(); // a large page's subtrees would be copied once per ancestor
            candidates.push_back(std::move(copy));
        }
    }
    // The order comes from the run's generator, so the same seed with the same tree and the same
    // earlier draws tries the candidates in the same order.
    candidates = generator.shuffled(std::move(candidates));
    if (candidates.empty())
        throw Phase3AutomationError::missingNode("inspector-chaos candidate on " + route.expectedPath);

    const std::size_t wanted = inspectorChaosWantedFreshCount(config_.chaosMutationsPerNode);
    const std::size_t limit = std::min(candidates.size(), kCandidateLimit);
    // The best candidate so far that was not good enough to be taken at once, kept together with
    // its rank for comparison with later ones.
    std::optional<std::pair<InspectorChaosContext, InspectorChaosCandidateRank>> fallback;
    std::string lastReason;
    for (std::size_t index = 0; index < limit; ++index) {
        const DomTreeNode& candidate = candidates[index];
        std::optional<InspectorChaosContext> context;
        std::vector<InspectorChaosMutation> mutations;
        try {
            auto capturing = inspectorChaosContext(candidate, route);
            context = co_await std::move(capturing);
            // Listing the edits draws from the generator as well, so rejected candidates also
            // influence what is chosen later. Nothing is applied here; the edits are only counted
            // for the rank.
            auto listing = availableInspectorChaosMutations(*context, generator);
            mutations = co_await std::move(listing);
        } catch (const TaskCancelled&) {
            throw;
        } catch (const std::exception&) {
            // A candidate that cannot be selected or read does not end the pick. Its reason is
            // kept for the final error, in case none of the others works either.
            lastReason = automationErrorDescription(std::current_exception());
            continue;
        }
        const auto recorded = usedMutationKindsByTarget.find(inspectorChaosTargetKey(*context));
        // Must be known before the count below: for a target without recorded kinds the iterator
        // may be the end of the map, and the count then avoids it by taking every edit as fresh.
        // With five edits on offer and two of their kinds recorded, three are fresh.
        const bool targeted = recorded != usedMutationKindsByTarget.end() && !recorded->second.empty();
        const auto traits = inspectorChaosTraits(*context);
        const InspectorChaosCandidateRank rank {
            .freshCount = static_cast<std::size_t>(std::count_if(mutations.begin(), mutations.end(),
                [&](const InspectorChaosMutation& mutation) { return !targeted || recorded->second.count(mutation.kind) == 0; })),
            .ambiguousRepeatedLine = traits.ambiguousRepeatedLine,
            .lowSignalLayoutWrapper = traits.lowSignalLayoutWrapper,
            .previouslyTargeted = targeted,
        };
        // The first acceptable candidate wins without a look at the rest, so the pick usually
        // selects far fewer nodes than the limit allows.
        if (inspectorChaosCandidateAcceptable(rank, wanted))
            co_return std::move(*context);
        // The context is moved away here, so nothing after this line in the loop may use it; the
        // reason below is built from the candidate and the rank alone.
        if (inspectorChaosCandidateReplacesFallback(rank,
                fallback ? std::optional(fallback->second) : std::optional<InspectorChaosCandidateRank>()))
            fallback.emplace(std::move(*context), rank);
        if (rank.freshCount == 0)
            lastReason = "no supported mutations for " + inspectorChaosNodeLabel(candidate) + " (" + candidate.oid + ")";
    }
    // Better a weaker target than a failed run, but the note in the report shows that the pick had
    // to settle for it.
    if (fallback) {
        report_.notes.push_back(inspectorChaosFallbackNote(route.expectedPath, fallback->first.node, fallback->second));
        co_return std::move(fallback->first);
    }
    throw Phase3AutomationError::unexpectedState(
        "Could not find an editable inspector-chaos candidate on " + route.expectedPath + ": " + lastReason);
}

// Selects the node, waits until the inspector has resolved its classes and edit target, and
// gathers what the edits need into one value. Each call really changes the selection, so a pick
// leaves its last candidate selected, and an edit captures its target again first.
Task<InspectorChaosContext> Phase3ProfilingAutomationRunner::inspectorChaosContext(DomTreeNode node, RouteStep route)
{
    // With the class string the page shows now, as a click sends it: a
    // component instance renders its own classes beside the call site's, and
    // an edit is worked out against what is rendered.
    auto selecting = selectNode(node, true);
    const DomTreeNode current = (co_await std::move(selecting)).node;
    const auto& selection = app_.selectionStore();
    const auto& inspector = selection.inspectorStore();
    auto settling = waitFor("selection context for " + node.oid, 10.0, [&] {
        const auto& snapshot = inspector.snapshot();
        // This is a pointer to an optional: a null pointer means the classes are not resolved yet,
        // an empty optional means they resolved to nothing. Both have to be ruled out before the
        // double dereference further down.
        const auto* parsed = snapshot.parsedClassesState.resolvedValue();
        return inspectsElementOf(current) && selection.selectedElement() && !selection.selectedElement()->file.empty()
            && snapshot.classEditTargetState.isResolved() && parsed && parsed->has_value();
    });
    co_await std::move(settling);
    // Read again because the pointer inside the wait was local to it, and checked again because
    // the selection may have changed between the last poll and this line.
    const auto* parsed = inspector.snapshot().parsedClassesState.resolvedValue();
    if (!selection.selectedElement() || !parsed || !*parsed)
        throw Phase3AutomationError::unexpectedState("Missing selection context for " + node.oid);
    // Copied, so the awaits below go on with this element even if the selection moves.
    const SelectedElementInfo element = *selection.selectedElement();
    const auto sourceTarget = selection.currentSourceTarget();
    const auto* classEditTarget = inspector.snapshot().classEditTargetState.resolvedValue();
    // The element's id now, should the page have remounted it meanwhile.
    DomTreeNode target = current;
    target.domId = selection.selectedDomId().value_or(current.domId);
    // The file of the source target takes precedence over the element's own file. All later reads
    // and comparisons of the source go through this field, so they look at the file the edit is
    // aimed at.
    InspectorChaosContext context {
        .routeStep = std::move(route),
        .node = std::move(target),
        .sourceFile = sourceTarget ? sourceTarget->file : element.file,
        .selectedElement = element,
        .parsedClasses = **parsed,
        .classEditTarget = classEditTarget ? std::optional(*classEditTarget) : std::nullopt,
    };
    try {
        auto asking = app_.engineService().textEditTarget(element.oid);
        context.textTarget = co_await std::move(asking);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        context.textTarget = std::nullopt; // the element's text is simply not offered
    }
    auto probing = canvasComputedStyleSnapshot(current.oid);
    context.computedStyle = co_await std::move(probing);
    context.iconTarget = inspector.snapshot().iconEditTarget;
    context.imageTarget = inspector.snapshot().imageEditTarget;
    co_return context;
}

// Gathers the two traits that make a target less desirable. The ranking of candidates and the
// choice of class changes both ask here, so they judge an element alike; without a tree the list
// of nodes is simply empty.
InspectorChaosTraits Phase3ProfilingAutomationRunner::inspectorChaosTraits(const InspectorChaosContext& context) const
{
    std::vector<const DomTreeNode*> nodes;
    if (const auto& tree = app_.treeState().domTree())
        nodes = flattenedTree(*tree);
    return InspectorChaosTraits {
        .ambiguousRepeatedLine = inspectorChaosHasRepeatedSourceLine(context.node, nodes,
            [&]() -> std::optional<std::string> {
                try {
                    return readProjectFile(context.sourceFile);
                } catch (const std::exception&) {
                    return std::nullopt; // unreadable or outside the project: not known to repeat
                }
            }),
        .lowSignalLayoutWrapper = inspectorChaosIsLowSignalLayoutWrapper(context),
    };
}

// Lists the edits possible on this element in a fixed order: classes, text, icon, image. Nothing
// is changed until the apply function of one of them is called. The order matters, because the
// generator is drawn from along the way and the later choice is an index into the list.
Task<std::vector<InspectorChaosMutation>> Phase3ProfilingAutomationRunner::availableInspectorChaosMutations(
    InspectorChaosContext context, SeededGenerator& generator)
{
    std::vector<InspectorChaosMutation> mutations;
    // Without an editable class target nothing at all is offered, not even text, icon or image
    // edits.
    if (!context.classEditTarget || !context.classEditTarget->editable)
        co_return mutations;
    // What each edit's saved file is compared with; read when the first one is offered.
    std::optional<std::string> sourceBefore;
    // Reads the file once and hands the same text to all edits of this list, so they are compared
    // with the same state. If nothing is offered the file is not read at all.
    const auto source = [&]() -> const std::string& {
        if (!sourceBefore)
            sourceBefore = readProjectFile(context.sourceFile);
        return *sourceBefore;
    };
    auto changes = inspectorChaosClassChanges(context, inspectorChaosTraits(context), generator,
        [&](const InspectorChaosClassChange&) { source(); });
    // Each edit takes over its change and is given the context and the source from before it,
    // which is what it later needs to prove its result.
    for (auto& change : changes)
        mutations.push_back(makeInspectorChaosClassMutation(context, std::move(change), source()));

    // The text target and its value are dereferenced without a check, so a new text may be
    // returned only when both are present. The icon and image branches below rely on the same rule
    // for their current name and path.
    if (auto text = inspectorChaosNewText(context, generator)) {
        mutations.push_back(makeInspectorChaosContentMutation(context, ChaosContent::text,
            trimmedWhitespaceAndNewlines(*context.textTarget->value), std::move(*text), source()));
    }
    if (inspectorChaosOffersIcon(context)) {
        // Loaded only when the element offers an icon, so a run that never meets one does not need
        // the catalogue.
        auto loading = cachedIconCatalog(IconProvider::lucideReact);
        const IconCatalog catalogue = co_await std::move(loading);
        if (auto icon = inspectorChaosNewIcon(context, catalogue.icons, generator)) {
            mutations.push_back(makeInspectorChaosContentMutation(context, ChaosContent::icon,
                *context.iconTarget->currentIconName, std::move(*icon), source()));
        }
    }
    if (auto image = inspectorChaosNewImage(context, generator)) {
        mutations.push_back(makeInspectorChaosContentMutation(context, ChaosContent::image,
            *context.imageTarget->currentAssetPath, std::move(*image), source()));
    }
    co_return mutations;
}

// Loads each provider's catalogue on first use and returns a copy from the map afterwards. A
// failed load throws before anything is stored, so the next call tries again.
Task<IconCatalog> Phase3ProfilingAutomationRunner::cachedIconCatalog(IconProvider provider)
{
    if (const auto cached = cachedIconCatalogs_.find(provider); cached != cachedIconCatalogs_.end())
        co_return cached->second;
    auto loading = app_.loadIconCatalog(provider);
    IconCatalog catalogue = co_await std::move(loading);
    // Another call may have stored the same provider while this one was waiting; assigning over it
    // makes that harmless.
    cachedIconCatalogs_.insert_or_assign(provider, catalogue);
    co_return catalogue;
}

} // namespace plivar
