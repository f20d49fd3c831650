#pragma once
// One automated profiling run: opens the configured project, waits for the
// canvas to show it, runs exactly one built-in scenario whose steps are timed
// against budgets, puts back every project file the scenario changed, writes
// the JSON report and, unless told to stay, closes the project and ends the
// process with 0 when the scenario's body returned and 1 otherwise.
//
// The order of outward effects is fixed: files left by an interrupted run
// restored → project opened → preview ready → scenario → edit pipeline
// quiesced → preserved files restored → report written → project closed →
// process ended. So whenever a report exists, every preserved file holds its
// earlier bytes again, or the report notes why not.
//
// Scenarios drive the application only through AutomatedApplication: the
// root object's operations that a click reaches, and the stores they
// observe. Every wait polls every 50 ms on the async clock and throws the
// harness's error at its deadline; a timeout of zero or less fails without
// looking. Outside values (oids, file
// names, labels) enter page scripts only as string literals.
//
// Main loop only. The root object must outlive the runner's task; the
// entry point installs runProfilingAutomation as the root object's profiling
// run, and its configured launch creates one runner per process.

#include "Plivar/Automation/EditingScenarioPlans.hpp"
#include "Plivar/Automation/InspectorChaosRules.hpp"
#include "Plivar/Automation/Phase3ScenarioReport.hpp"
#include "Plivar/Automation/Phase3StepRecorder.hpp"
#include "Plivar/Automation/PreservedProjectFiles.hpp"
#include "Plivar/Automation/PreviewSignIn.hpp"
#include "Plivar/Automation/ProfilingTreeLookups.hpp"
#include "Plivar/Automation/TrackedPortListeners.hpp"
#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/EditAction.hpp"
#include "Plivar/Models/IconCatalog.hpp"
#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Stores/MoveLatencyReport.hpp"
#include "Plivar/Theme/RGBA.hpp"
#include "PlivarAutomationSupport/LaunchAutomationConfig.hpp"
#include "Support/Async.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plivar {

class AutomatedApplication;

// One seeded edit offered for an inspector-chaos target. `apply` makes the
// edit through the application, saves it and proves it on the page and in
// the file; it preserves the file it changes first.
struct InspectorChaosMutation {
    std::string kind;
    std::string label;
    std::function<Task<Phase3StepOutcome>()> apply;
};

class Phase3ProfilingAutomationRunner {
public:
    using Scenario = LaunchAutomationConfig::Scenario;
    using Status = Phase3StepReport::Status;
    using ScenarioBody = std::function<Task<void>(Phase3ProfilingAutomationRunner&)>;

    struct Options {
        // Standard output unless given.
        std::function<void(const std::string&)> printLine;
        // Closes the project and ends the process with the status; the
        // default closes through the root object, stops the engine, flushes
        // both output streams and exits at once.
        std::function<void(int)> finishProcess;
        // The root object's open unless given.
        std::function<void(const std::string&)> openProject;
        // Where pristine copies of the fixture project's sources lie; the
        // build's fixture when empty.
        std::string pristineFixtureDirectory;
        // Replaces the built-in body of a scenario (tests).
        std::map<Scenario, ScenarioBody> scenarioBodies;
        // Replaces the built-in operation of a recovery fault (tests).
        std::map<LaunchAutomationConfig::RecoveryFault,
            std::function<Task<Phase3StepOutcome>(Phase3ProfilingAutomationRunner&)>>
            recoveryFaultOperations;
        // What the crash faults list and kill processes through; /proc and
        // pidfds unless given.
        ProcessTableAccess processTable;
    };

    static constexpr std::chrono::milliseconds pollInterval {50};
    // Each text poll runs a script in the page.
    static constexpr std::chrono::milliseconds textPollInterval {100};
    static constexpr std::chrono::seconds previewReadyTimeout {120};
    // How long the restore waits for a running save or history step.
    static constexpr std::chrono::seconds quiesceLimit {10};

    Phase3ProfilingAutomationRunner(AutomatedApplication& app, LaunchAutomationConfig config, Options options = {});

    // The whole run; never throws. With `terminateOnFinish` it ends in the
    // process's exit, started outside this task so that the close that
    // cancels the automation task cannot stop it.
    Task<void> run();
    // Whether the scenario has a body of its own; one without fails by name.
    static bool hasBuiltInBody(Scenario scenario);
    Task<void> waitForPreviewReady();
    // Quiesces the edit pipeline, then writes every preserved file back.
    Task<void> restorePreservedProjectFiles(bool keepJournal = false);
    void writeReport();

    const Phase3ScenarioReport& report() const { return report_; }
    Phase3ScenarioReport& report() { return report_; }
    const LaunchAutomationConfig& config() const { return config_; }
    PreservedProjectFiles& preservedProjectFiles() { return preservedProjectFiles_; }

    // -- Steps
    Task<void> recordStep(std::string name, std::function<Task<Phase3StepOutcome>()> operation);
    Task<void> recordStep(std::string name, std::function<Task<std::pair<Status, std::string>>()> operation);

    // -- Lookups, selection and waits
    Task<std::int64_t> elementCount(std::string file, std::string component);
    std::vector<DomTreeNode> runtimeNodes(const std::string& oid) const;
    // The element the engine lists `sourceOccurrence`-th for the component
    // in the file, rendered `runtimeOccurrence`-th, as the tree holds it.
    // While the engine does not list the first such element, the page is
    // read (runtimeNodeFromCanvasDOM) and its element taken once the tree
    // holds it.
    Task<DomTreeNode> runtimeNode(std::string file, std::string component, std::int64_t sourceOccurrence,
        std::int64_t runtimeOccurrence, double timeoutSeconds);
    // The page's `occurrence`-th element (document order) of the file that
    // is the component (its data-component, else its tag in any letter
    // case), with no children; none when there is no such element or the
    // page does not answer.
    Task<std::optional<DomTreeNode>> runtimeNodeFromCanvasDOM(std::string file, std::string component,
        std::int64_t occurrence);
    static DomTreeNode runtimeChild(const DomTreeNode& parent, const std::string& tag, std::int64_t occurrence);
    // The element a selection took and the milliseconds from the call until
    // it resolved.
    struct SelectedNode {
        DomTreeNode node;
        double milliseconds = 0;
    };
    // Selects `node` as a click would. When the page replaces it meanwhile (a
    // save's update may remount the page well after the save), the element
    // now at its place among those of its oid is selected instead, and
    // returned.
    Task<SelectedNode> selectNode(DomTreeNode node, bool includeClassName);
    // Until the inspector knows whether the selected `node`'s classes can be
    // edited (the engine answers that after the selection resolved): a class
    // edit made before then is refused as a person's would be, since the
    // inspector offers no class field until it knows.
    Task<void> waitForClassEditTarget(DomTreeNode node, double timeoutSeconds);
    // Copies the selected element (`source`) into the editing store's
    // clipboard and waits until it holds it, copying again from the element
    // the selection follows to when a page update remounts it meanwhile.
    Task<void> copySelectionToClipboard(DomTreeNode source, double timeoutSeconds);
    Task<void> waitForTemplateScope(std::string oid, double timeoutSeconds);
    Task<MoveLatencyReport> waitForMoveCompletion(std::optional<std::string> previousTraceId, double timeoutSeconds);
    Task<void> waitForElementCount(std::string file, std::string component, std::int64_t minimumCount,
        double timeoutSeconds);
    Task<void> waitForElementCountExact(std::string file, std::string component, std::int64_t expectedCount,
        double timeoutSeconds);
    Task<void> waitForInteractionIdle(double timeoutSeconds, std::uint64_t settleMs);
    // Until the element carrying `oid` renders exactly `expected` (trimmed);
    // returns it. The time runs while the canvas has a page loaded: a page
    // load restarts it (a minute more at most). At the deadline: "Text
    // mutation rendered <last text or nil> instead of <expected>".
    Task<std::string> waitForCanvasTextContent(std::string oid, std::string expected, double timeoutSeconds);

    // -- Scenario lab
    // Until the scenario catalogue is loaded and the preview not loading; a
    // catalogue that failed to load fails at once.
    Task<void> waitForScenarioLabReady(double timeoutSeconds);
    std::string scenarioLabLoadStateDescription() const;
    // Applies the catalogue's scenario `id` through the application's own
    // apply path and times it until it finished on `expectedPath`.
    Task<Phase3StepOutcome> applyScenario(std::string id, std::string expectedPath);
    // Until a visible element's text contains one of the labels as a whole
    // (case and white space aside).
    Task<void> waitForCanvasLabels(std::vector<std::string> labels, double timeoutSeconds);

    // -- Real-world lookups
    Task<DomTreeNode> realWorldRepeatedNode();
    // The first repeated node with a file whose selection carries a class.
    Task<DomTreeNode> firstEditableRepeatedNode();

    // -- Faults and load
    // Recovery chaos: the configured faults one after another, each a step
    // that passes once the project is usable again. Questions the
    // application asks meanwhile are answered no, noted, and fail the step.
    Task<void> runRecoveryChaosScenario();
    // One fault's operation; the slow-HMR fault's outcome carries its budget.
    Task<Phase3StepOutcome> runRecoveryFault(LaunchAutomationConfig::RecoveryFault fault);
    Task<std::pair<Status, std::string>> recoverFromExternalFileChange();
    Task<std::pair<Status, std::string>> recoverFromDevServerCrash();
    Task<std::pair<Status, std::string>> recoverFromEngineCrash();
    Task<std::pair<Status, std::string>> recoverFromSyntaxError();
    // Journals package.json and next.config.ts before removing either.
    Task<std::pair<Status, std::string>> recoverFromEngineStartFailure();
    Task<Phase3StepOutcome> recoverFromSlowHmr();
    // Kills what listens on the port in `.plivar/engine/<name>`, only when it
    // is this project's engine or one of its descendants (see
    // TrackedPortListeners.hpp); the ids killed.
    std::vector<pid_t> killProcessesListedInTrackedPortFile(const std::string& name);
    // Closes (a refused close fails: "Could not close the project before
    // reopening: <edit error>"), opens again, waits for the preview and the
    // navigator, signs in again when configured, notes the reason.
    Task<void> reopenProjectAndAwaitReady(std::string reason);
    // What the development server's log gained past `offset` (at most 1 MiB).
    std::string devServerLogTextSince(std::uint64_t offset) const;
    // Move stress: one analytics element moved `stressIterations` times, then
    // every move undone back to the preserved bytes.
    Task<void> runMoveStressScenario();
    // The first Card in front of the third on the analytics page, else the
    // generic same-file move.
    Task<MoveCandidate> firstAnalyticsMoveCandidate();
    Task<Phase3StepOutcome> moveStressIteration();
    // Moves as a drop on the canvas would (the application names the trace)
    // and waits up to 30 s for the move's latency report.
    Task<MoveLatencyReport> performMove(MoveCandidate move);
    // Mode-switch load: each route opened while the mode flips under it.
    Task<void> runModeSwitchLoadScenario();
    Task<Phase3StepOutcome> navigateProjectRouteWhileThrashingModes(LaunchAutomationConfig::ProjectNavigatorRouteStep route,
        std::int64_t toggleCount);
    // Large fixture: the laboratory's 1000+ nodes, a deep selection, a bounce.
    Task<void> runLargeFixtureScenario();

    // -- Sign-in
    // The "authenticate preview session" step's operation: signs the canvas
    // in with the configured credentials ("authentication not configured"
    // without both).
    Task<std::pair<Status, std::string>> authenticatePreviewSession();

    // -- Probes
    Task<std::optional<CanvasPageSnapshot>> canvasPageSnapshot();
    Task<std::optional<CanvasComputedStyleSnapshot>> canvasComputedStyleSnapshot(std::string oid);
    // Waits up to 10 s for a snapshot, then probes once more and returns that
    // one; "Timed out waiting for <description> computed style" otherwise.
    Task<CanvasComputedStyleSnapshot> requireCanvasComputedStyleSnapshot(std::string oid, std::string description);
    // The trimmed text of the first element carrying `oid`; none when blank,
    // when no element carries it, or when the page cannot answer.
    Task<std::optional<std::string>> canvasTextContent(std::string oid);
    // Types `text` into the canvas's open inline text editor and commits it
    // as Enter would; false when no editor is open. A script error is thrown.
    Task<bool> commitCanvasTextEdit(std::string text);
    // The size of the development server's log in the project; 0 when there
    // is none yet.
    std::uint64_t devServerLogSize() const;
    static std::string appendingClassToken(const std::string& token, const std::string& classString);

    // -- Route navigation
    using RouteStep = LaunchAutomationConfig::ProjectNavigatorRouteStep;
    // Until the navigator's manifest is loaded and the preview idle on a
    // page with no start-up phase; timedOut("project navigator manifest").
    Task<void> waitForProjectNavigatorReady(double timeoutSeconds);
    // Opens the route through the project navigator as a click would, waits
    // (the configured route timeout) for the canvas to settle on the expected
    // path and returns the route's timings against its budgets. A route that
    // is missing, never settles or ends elsewhere throws unexpectedState.
    Task<Phase3StepOutcome> navigateProjectRoute(RouteStep step);
    // The session's navigation state in one line, for failure texts and notes.
    std::string previewNavigationSnapshot() const;
    // What the page says about its location and router; "unavailable" when
    // it cannot answer.
    Task<std::string> canvasRouteDiagnostics();
    // Starts a preview navigation to `path` without waiting for it.
    void navigatePreviewPath(const std::string& path, const std::string& source);
    // The page's address becomes the session's current preview address.
    void syncPreviewURLToCanvas(const std::optional<CanvasPageSnapshot>& snapshot);

    // -- Design tokens
    // Until the design-system manifest is loaded and the preview idle;
    // timedOut("design system manifest").
    Task<void> waitForDesignSystemReady(double timeoutSeconds);
    // The token an edit of this colour utility of the selection would be
    // promoted to, as the inspector decides it.
    std::optional<DesignToken> promotionToken(const std::string& propertyID,
        const std::optional<std::string>& rawTokenValue) const;
    // The token's save has ended (not saving, not failed) and the manifest
    // holds exactly `expectedValue` for it. A failed save never settles.
    bool designTokenSaveSettled(const DesignToken& token, const std::string& expectedValue) const;
    // The editable token of the manifest with that name and kind, preferring
    // the scope title; never a read-only one.
    std::optional<DesignToken> designToken(const std::string& name, DesignTokenKind kind,
        const std::optional<std::string>& preferredScopeTitle) const;
    // `color` written in the notation of the token's current value (hex
    // when it has none the colour rules read).
    std::string promotedColorValue(const DesignToken& token, const RGBA& color) const;

    // -- Editing-scenario toolkit
    // Committed edits and their history, for the editing scenarios. Each
    // throws the harness's error (or the file system's) and so ends the
    // calling step; nothing is rolled back, the run's restore puts files back.
    enum class HistoryDirection { undo, redo };
    // Whole-file write through a temporary file; missing folders are made.
    void writeProjectFile(const std::string& relativePath, const std::string& content);
    // The project file's bytes; the file system's error when unreadable.
    std::string readProjectFile(const std::string& relativePath) const;
    // The node with the same DOM id in the current element tree; else the
    // tree's only node of its oid (the element remounted under a new id);
    // else `node` itself (its oid may have moved with a reload).
    DomTreeNode refreshedRuntimeNode(const DomTreeNode& node) const;
    // Whether the selection holds `node`'s element and the inspector shows
    // it: a page update may remount the element once it is selected, and the
    // application then follows it to its successor (same oid, new id).
    bool inspectsElementOf(const DomTreeNode& node) const;
    // Selects the refreshed node and waits (10 s) until it is selected with
    // an editable class target; returns the node selected.
    Task<DomTreeNode> ensureEditableSelection(DomTreeNode node);
    // Applies `newClassName` to the selection as the inspector's form takes
    // an edit: only once the engine has answered whether the selection's
    // class literal is editable (the form stays disabled until then; an edit
    // applied before is refused), waiting up to `timeoutSeconds` for it.
    // Fails saying why when the target is not editable or nothing was queued.
    Task<void> applyInspectorClassEdit(std::string newClassName, double timeoutSeconds);
    // Appends `token` to the node's classes through the inspector's edit,
    // waits for the canvas to show it, saves and settles; "edited <oid> with
    // token <token>".
    Task<std::string> performCommittedClassEdit(DomTreeNode node, std::string token);
    // Saves what is queued and settles; one retry when the save found the
    // selection stale; "<context>: <edit error>" when an error remains.
    Task<void> performCommittedClassEditAutoSave(DomTreeNode node, std::string context);
    // Undoes or redoes until the history cannot move; the number of steps.
    // Past `safetyLimit` steps it throws after the call that exceeded it,
    // which the run's quiesce lets finish before the restore.
    Task<std::int64_t> drainHistory(HistoryDirection direction, std::int64_t safetyLimit);
    // Every preserved file holds its preserved bytes again.
    void assertPreservedFilesMatchBaseline() const;
    // Some preserved file differs from its preserved bytes.
    void assertAtLeastOnePreservedFileDiffersFromBaseline() const;
    // Polls `condition` (50 ms) until it holds; timedOut(`what`) at the deadline.
    Task<void> waitFor(std::string what, double timeoutSeconds, std::function<bool()> condition);
    // As waitFor, for an answer the inspector shows; a timeout also says what
    // the inspector held at the deadline. When the application lets the
    // selection go because the page replaced its element, the element now in
    // its place is selected again, as a person would click it again.
    Task<void> waitForInspector(std::string what, double timeoutSeconds, std::function<bool()> condition);
    std::string inspectorStateText() const;

    // -- Editing scenarios
    Task<void> runEditPromotionScenario();
    Task<void> runDesignSystemEditScenario();
    Task<void> runCanvasTextEditScenario();
    Task<void> runCanvasBackgroundEditScenario();
    Task<void> runCanvasRingEditScenario();
    Task<void> runCanvasIconEditScenario();
    Task<void> runCanvasImageEditScenario();
    Task<void> runSessionSoakScenario();
    Task<void> runUndoMarathonScenario();
    // The laboratory, icon and image steps' operations. `member` is the
    // step's place in its scenario: promotion 0 background, 1 border;
    // background 0 named, 1 arbitrary, 2 gradient; ring 0 width, 1 colour.
    Task<Phase3StepOutcome> promoteCanaryColor(std::size_t member);
    Task<Phase3StepOutcome> canvasBackgroundEdit(std::size_t member);
    Task<Phase3StepOutcome> canvasBackgroundImageCheck();
    Task<Phase3StepOutcome> canvasRingEdit(std::size_t member);
    Task<Phase3StepOutcome> canvasRingReadOnlyCheck();
    Task<Phase3StepOutcome> canvasIconEdit(std::string file, std::string component, std::string currentName,
        std::string replacementName);
    Task<Phase3StepOutcome> canvasImageEdit();

    // -- Inspector chaos
    // Seeded inspector edits on targets picked route by route, each saved and
    // proved, then the whole history undone, redone and undone again against
    // the preserved files.
    using UsedMutationKinds = std::map<std::string, std::set<std::string>>;
    Task<void> runInspectorChaosScenario();
    // Gives the analytics page's first Card "opacity-35" through the
    // inspector and proves the new className attribute and the rendering.
    Task<Phase3StepOutcome> runInspectorChaosTargetedOpacityProbe();
    // The next target on the route: the first of the shuffled candidates
    // offering enough fresh kinds without a poor mark, else the best one
    // offering any (with a report note). Leaves the last examined selected.
    Task<InspectorChaosContext> pickInspectorChaosCandidate(RouteStep route, SeededGenerator& generator,
        const UsedMutationKinds& usedMutationKindsByTarget);
    // Selects the node and captures what the inspector and the engine know
    // of it once the selection settled (10 s).
    Task<InspectorChaosContext> inspectorChaosContext(DomTreeNode node, RouteStep route);
    // The edits the target is offered now, in their fixed order; none without
    // an editable class target.
    Task<std::vector<InspectorChaosMutation>> availableInspectorChaosMutations(InspectorChaosContext context,
        SeededGenerator& generator);
    InspectorChaosTraits inspectorChaosTraits(const InspectorChaosContext& context) const;
    // The history entries committed since `cursor`; unexpectedState when none.
    std::int64_t requireInspectorChaosCommittedHistoryDelta(std::int64_t cursor, const std::string& context) const;
    // Jumps the history to `cursor` (clamped to the history) and waits for
    // the page to settle; the number of entries crossed. An edit error ends it.
    Task<std::int64_t> jumpHistoryCursor(std::int64_t cursor, double timeoutSeconds);
    // The engine's catalogue, asked once per provider that answered.
    Task<IconCatalog> cachedIconCatalog(IconProvider provider);
    // Saves the queued edits and settles; once, after a stale selection, the
    // target is selected again and saved again.
    Task<void> performInspectorChaosAutoSave(std::string waitText, InspectorChaosContext context);
    // Until nothing is queued, moving or opening, then `settleMs`; an edit
    // error fails at once with "<waitText>: <error>".
    Task<void> waitForChaosInteractionIdle(std::string waitText, double timeoutSeconds, std::uint64_t settleMs);
    // Until the selection is `oid` of `sourceFile` again (20 s).
    Task<void> waitForSelectionRestored(std::string oid, std::string sourceFile, std::string waitText);
    void assertNoEditError(const std::string& waitText) const;
    // Until the class edit just requested is queued (10 s): the application
    // queues the source literal with the change applied, which is what the
    // inspector's class target holds right after the request, under the
    // selection's durable oid; timedOut(`waitText`) when it refused the edit.
    // `historyBefore` is newestHistoryEntryId() from before the request.
    Task<void> waitForQueuedClassEdit(std::string waitText, std::optional<std::string> historyBefore);
    // Until an action the predicate accepts is queued (10 s); timedOut(`waitText`).
    // The debounced autosave may have taken it off the queue already: the
    // newest history entry, when it is not `historyBefore` (the newest from
    // before the action was requested), counts as queued if it matches.
    Task<void> waitForQueuedAction(std::string waitText, std::function<bool(const EditAction&)> matches,
        std::optional<std::string> historyBefore);
    // The id of the session history's newest entry; none for an empty history.
    std::optional<std::string> newestHistoryEntryId() const;
    // Polls the rendered style until `verify` passes, for one window and,
    // after selecting the target again, one more; its detail.
    Task<std::string> verifyInspectorChaosClassMutation(InspectorChaosContext context, std::string kind,
        InspectorChaosStyleCheck verify);
    // Opens the canvas's inline editor on the target; once more after
    // selecting it again; timedOut("canvas text editor visible").
    Task<void> ensureCanvasTextEditorVisible(InspectorChaosContext context, std::string currentText,
        double timeoutSeconds);
    // Whether the canvas shows its inline text editor.
    Task<bool> canvasTextEditorVisible();

    // -- The fixture scenario's pieces
    // The fixture scenario's files, which it preserves and checks are pristine first.
    static const std::vector<std::string>& fixtureScenarioFiles();
    // Copies the named files from the pristine fixture into the project;
    // only in the fixture scenario. The first failure is thrown.
    void restoreProfilingWorkspaceFiles(const std::vector<std::string>& relativePaths);

private:
    // Where `node` stands among the tree's elements of its oid, in document
    // order; none when the tree does not hold it.
    std::optional<std::size_t> runtimeOccurrenceOf(const DomTreeNode& node) const;
    // The tree's element of `oid` at that place, if there is one.
    std::optional<DomTreeNode> runtimeNodeAt(const std::string& oid, std::size_t occurrence) const;

    using Body = Task<void> (Phase3ProfilingAutomationRunner::*)();
    static const std::map<Scenario, Body>& builtInBodies();
    Task<void> runScenarioBody();
    Task<void> runFixtureWorkspaceScenario();
    Task<void> runRealWorldScenario();
    Task<void> runProjectNavigatorRoutesScenario();
    Task<void> runRouteProfileScenario();
    Task<void> runScenarioLabScenario();
    // Records "authenticate preview session" when sign-in is configured.
    Task<void> authenticateIfConfigured();
    // Where the page ended: the snapshot's path, else the address's.
    std::string finalPagePath(const std::optional<CanvasPageSnapshot>& snapshot) const;
    // Hands the inspector `className` for the selection and returns how long
    // that call took (ms); then waits up to 2 s for the selection to show it,
    // else "Timed out waiting for <what>".
    Task<double> timedInspectorEdit(std::string className, std::string what);
    // "optimistic=… preflight=… refresh=…" of a finished move.
    static std::string moveTimings(const MoveLatencyReport& report);
    using OutcomeStep = std::pair<std::string, std::function<Task<Phase3StepOutcome>()>>;
    // Records the steps in order; the first failure ends them.
    Task<void> recordSteps(std::vector<OutcomeStep> steps);
    // The scenario's opening on /laboratory, then the canary steps in order.
    Task<void> runLaboratoryCanarySteps(std::string routeStepName, std::vector<OutcomeStep> steps);
    // The navigator wait, then the plan's steps: route steps navigate, the
    // others run `operation`.
    Task<void> runPlannedSteps(std::vector<EditingScenarioStep> plan,
        std::function<Task<std::pair<Status, std::string>>(EditingScenarioStep)> operation);
    // The laboratory card at that source occurrence, found and selected as a
    // click with its class string would select it.
    Task<DomTreeNode> selectLaboratoryCanary(std::int64_t sourceOccurrence);
    // The inspector's parsed classes of the selection, once resolved.
    const ParsedTailwindClasses* inspectedClasses() const;
    // Records the manual save, saves the queued edits, waits for idle.
    Task<void> saveAndSettle();
    // The navigator wait, the sign-in step when credentials are configured,
    // the files preserved before the first change, and the scenario's route step.
    Task<void> openEditingScenarioRoute(std::string stepName, RouteStep route, std::vector<std::string> preservedFiles);
    Task<void> waitForAsync(std::string what, double timeoutSeconds, std::function<Task<bool>()> condition);
    static double millisecondsSince(std::chrono::steady_clock::time_point start);
    // An edit step's outcome: its duration as "<budget>Ms" and as the budget.
    static Phase3StepOutcome timedEditOutcome(std::string detail, const std::string& budget, double warning,
        double failure, double durationMs);
    // The class attribute of the laboratory card with `label`, as saved.
    std::optional<std::string> laboratoryCanaryClass(const std::string& label) const;
    Task<Phase3StepOutcome> designSystemColorTokenEdit();
    Task<Phase3StepOutcome> designSystemGoogleFontEdit();
    Task<Phase3StepOutcome> canvasTextEdit();
    Task<std::pair<Status, std::string>> sessionSoakStep(EditingScenarioStep step);
    Task<std::pair<Status, std::string>> undoMarathonStep(EditingScenarioStep step);
    void clearBanner();
    void recordAutosaveRequested();
    // The navigator wait, then the sign-in step when credentials are configured.
    Task<void> openScenario();
    // Interactive mode and back to edit mode, each followed within 5 s.
    Task<void> cycleCanvasMode();
    // Runs the history sweeps of the chaos scenario from `baseline` to `end` and back.
    Task<void> sweepInspectorChaosHistory(std::int64_t baseline, std::int64_t end, std::int64_t committed);
    // `sourceBefore` is the file as the edit was offered; the save must change it.
    InspectorChaosMutation makeInspectorChaosClassMutation(const InspectorChaosContext& context,
        InspectorChaosClassChange change, std::string sourceBefore);
    Task<Phase3StepOutcome> applyInspectorChaosClassMutation(InspectorChaosContext context,
        InspectorChaosClassChange change, std::string sourceBefore);
    enum class ChaosContent { text, icon, image };
    InspectorChaosMutation makeInspectorChaosContentMutation(const InspectorChaosContext& context,
        ChaosContent content, std::string currentValue, std::string newValue, std::string sourceBefore);
    Task<Phase3StepOutcome> applyInspectorChaosContentMutation(InspectorChaosContext context, ChaosContent content,
        std::string currentValue, std::string newValue, std::string sourceBefore);
    // Selects the target again as a click would and waits until it is
    // selected and the page idle.
    Task<void> reselectChaosTarget(InspectorChaosContext context, std::string waitText);
    std::string pristineFixtureDirectory() const;
    // The project file's confined path; unexpectedState when it leaves the project.
    std::string projectFilePath(const std::string& relativePath) const;
    // Polls `condition` until it holds or the deadline passes; false then.
    Task<bool> pollUntil(double timeoutSeconds, std::function<Task<bool>()> condition);
    Task<bool> pollUntil(double timeoutSeconds, std::function<bool()> condition);

    AutomatedApplication& app_;
    LaunchAutomationConfig config_;
    Options options_;
    Phase3ScenarioReport report_;
    Phase3StepRecorder recorder_;
    PreservedProjectFiles preservedProjectFiles_;
    // What selectNode selected last: the element (without its children),
    // its place among the elements of its oid, and whether it was selected
    // with its class string.
    struct LastSelection {
        DomTreeNode node;
        std::optional<std::size_t> occurrence;
        bool includeClassName = false;
    };
    std::optional<LastSelection> lastSelection_;
    PreviewSignIn signIn_;
    std::map<IconProvider, IconCatalog> cachedIconCatalogs_;
};

// The root object's profiling run: one runner for the configuration, alive
// as long as its run.
Task<void> runProfilingAutomation(AutomatedApplication& app, LaunchAutomationConfig config);

} // namespace plivar
