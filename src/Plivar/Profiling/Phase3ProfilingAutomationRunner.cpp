/*
 * Runs one profiling scenario against the live application and reports on it. run() recovers files
 * left changed by a killed run, opens the project, waits for the preview, awaits the scenario's
 * body, puts preserved files back, writes the report and may then end the process. The helpers
 * below serve the scenario bodies: they look up elements through the engine and the reported tree,
 * select them, poll the stores until an edit has settled, and probe the canvas page with scripts.
 * report_ gathers notes and steps along the way, and lastSelection_ lets a node kept from an
 * earlier selection be found again after a remount.
 */
#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Automation/ProfilingTreeLookups.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/Deadline.hpp"
#include "Support/Paths.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace plivar {

namespace {

// The default for printLine. std::endl flushes after each line, so progress shows at once even
// when the output goes to a pipe.
void printToStandardOutput(const std::string& line)
{
    std::cout << line << std::endl;
}

// Creates the folder that is to hold the path, with the folders above it: for /tmp/a/r.json that
// is /tmp/a. A folder that exists already counts as success, and a bare file name gives ".", so
// callers need no check of their own.
void makeParentFolder(const std::string& path)
{
    // GLib allocates the returned name, so it has to go back through g_free; the smart pointer
    // does that on the throwing path too.
    std::unique_ptr<char, decltype(&g_free)> parent(g_path_get_dirname(path.c_str()), &g_free);
    if (g_mkdir_with_parents(parent.get(), 0755) != 0)
        throw std::system_error(errno, std::generic_category(), "Could not create " + std::string(parent.get()));
}

// The exit of a finished run: the close cancels the automation task, so this
// runs as a task of its own; nothing may stop it between the close and the exit.
Task<void> closeProjectThenExit(AutomatedApplication& app, int status)
{
    // A close that fails is only logged, so the engine is still shut down and the process still
    // ends with the status of the run.
    try {
        auto closing = app.closeProject(true);
        co_await std::move(closing);
    } catch (const std::exception& error) {
        std::cerr << "[automation] Close failed: " << error.what() << std::endl;
    }
    // _exit runs no destructors and no exit handlers, so what must happen before the end is done
    // by hand here: the engine is shut down first, then the C++ streams and the C buffers are
    // flushed. Without the flushes the last lines of output could be lost.
    app.engineProcess().shutDown();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(status);
}

// How long the page may take to report a tree holding an element it shows:
// on a loaded machine its report follows a re-render by seconds.
constexpr double kTreeReportSeconds = 60;

// How much longer than its window a text check waits while the canvas loads
// pages.
constexpr double kPageLoadsAllowanceSeconds = 60;

// The tail of a function whose head canvasComputedStyleSnapshot puts in front: the head opens the
// function and defines oid, and the last line here closes and calls it. The first element with
// that oid is read, also when several share it. The result is a JSON string, or null without a
// match. Blank texts and numbers that are not finite become null, and width and height come from
// the bounding box, so they are measured numbers and not CSS texts.
constexpr const char* kComputedStyleScript = R"JS(
  const text = (value) => {
    if (typeof value !== "string") return null;
    const trimmed = value.trim();
    return trimmed.length > 0 ? trimmed : null;
  };
  const number = (value) => (Number.isFinite(value) ? value : null);
  const target = Array.from(document.querySelectorAll("[data-oid]")).find((element) => element.getAttribute("data-oid") === oid);
  if (!target) return null;
  const style = window.getComputedStyle(target);
  const box = target.getBoundingClientRect();
  return JSON.stringify({
    opacity: number(Number.parseFloat(style.opacity)),
    backgroundColor: text(style.backgroundColor),
    backgroundImage: text(style.backgroundImage),
    borderColor: text(style.borderColor),
    textColor: text(style.color),
    fontSize: text(style.fontSize),
    fontWeight: text(style.fontWeight),
    display: text(style.display),
    flexDirection: text(style.flexDirection),
    gap: text(style.gap),
    width: number(box.width),
    height: number(box.height),
    borderRadius: text(style.borderRadius),
    boxShadow: text(style.boxShadow),
  });
})())JS";

// The tail of a function that needs file, component and occurrence from its head. An element that
// names its component must match it exactly; one without a name matches by tag in lower case, so
// "Button" also finds a plain button element. The occurrence counts from 0 while instanceIndex
// counts from 1: occurrence 0 of 3 matches gives index 1 and count 3, and a single match gives
// null for both. An occurrence out of range gives null. The children are left empty, so the result
// describes the element alone.
constexpr const char* kRuntimeNodeScript = R"JS(
  const wanted = component.toLowerCase();
  const integer = (value) => {
    if (typeof value !== "string" || value.length === 0) return null;
    const parsed = Number.parseInt(value, 10);
    return Number.isNaN(parsed) ? null : parsed;
  };
  const matches = Array.from(document.querySelectorAll("[data-oid]")).filter((element) => {
    if (element.getAttribute("data-file") !== file) return false;
    const named = element.getAttribute("data-component");
    if (typeof named === "string" && named.length > 0) return named === component;
    return element.tagName.toLowerCase() === wanted;
  });
  if (occurrence < 0 || occurrence >= matches.length) return null;
  const element = matches[occurrence];
  const runtimeId = element.__plivarDomId;
  const repeated = matches.length > 1;
  return JSON.stringify({
    domId: typeof runtimeId === "string" && runtimeId.length > 0 ? runtimeId : element.getAttribute("data-oid"),
    oid: element.getAttribute("data-oid"),
    tag: element.tagName.toLowerCase(),
    component: element.getAttribute("data-component"),
    file: element.getAttribute("data-file"),
    line: integer(element.getAttribute("data-line")),
    col: integer(element.getAttribute("data-col")),
    instanceIndex: repeated ? occurrence + 1 : null,
    instanceCount: repeated ? matches.length : null,
    children: [],
  });
})())JS";

// Expects oid from the head put in front of it. The text is that of the element with its
// descendants, trimmed at both ends. A missing element and a blank one both give null, so the
// caller cannot tell them apart.
constexpr const char* kTextContentScript = R"JS(
  const text = (value) => {
    if (typeof value !== "string") return null;
    const trimmed = value.trim();
    return trimmed.length > 0 ? trimmed : null;
  };
  const target = Array.from(document.querySelectorAll("[data-oid]")).find((element) => element.getAttribute("data-oid") === oid);
  return target ? text(target.textContent) : null;
})())JS";

// The runtime's inline editor commits on Enter without Shift.
constexpr const char* kCommitTextEditScript = R"JS(
  const editor = document.getElementById("plivar-text-editor");
  if (!(editor instanceof HTMLTextAreaElement) || editor.style.display === "none") return false;
  editor.focus();
  editor.value = value;
  editor.dispatchEvent(new Event("input", { bubbles: true }));
  editor.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  return true;
})())JS";

// Turns a script's answer into a value, where no answer and an answer that does not decode both
// come out empty. Callers that poll take this as "not there yet" and look again.
template <class T>
std::optional<T> decodeQuietly(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    try {
        return decodeJsonText<T>(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// Members are initialised in the order of their declaration, not of this list, and report_,
// recorder_ and preservedProjectFiles_ read config_, so config_ has to be declared ahead of them.
// They read the member because the parameter of the same purpose has been moved from by then. The
// application is held by reference and must outlive the runner.
Phase3ProfilingAutomationRunner::Phase3ProfilingAutomationRunner(AutomatedApplication& app, LaunchAutomationConfig config,
    Options options)
    : app_(app)
    , config_(std::move(config))
    , options_(std::move(options))
    , report_ {
        .scenario = std::string(toString(config_.scenario)),
        .projectPath = config_.projectPath,
        .previewPath = config_.previewPath,
        .startedAt = Phase3ScenarioReport::timestamp(std::chrono::system_clock::now()),
    }
    , recorder_(report_, config_.budgetsMode, options_.printLine ? options_.printLine : printToStandardOutput)
    , preservedProjectFiles_(config_.projectPath)
    , signIn_(app.previewSignIn())
{
    // Hooks the caller left empty get their defaults here, so the rest of the class calls them
    // without checking. The recorder was built before this line runs, which is why the initialiser
    // list makes the same choice of printer for it.
    if (!options_.printLine)
        options_.printLine = printToStandardOutput;
    if (!options_.openProject)
        options_.openProject = [&app](const std::string& path) { app.openProject(path); };
    if (!options_.finishProcess)
        options_.finishProcess = [&app](int status) { spawn(closeProjectThenExit(app, status)); };
}

// The coroutine owns the runner and awaits its run, so the runner lives exactly as long as the run
// that uses it.
Task<void> runProfilingAutomation(AutomatedApplication& app, LaunchAutomationConfig config)
{
    auto runner = std::make_unique<Phase3ProfilingAutomationRunner>(app, std::move(config));
    auto running = runner->run();
    co_await std::move(running);
}

// -- The run ----------------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::run()
{
    // A run that was killed may have left files changed; they come back
    // before this run reads or edits anything.
    for (auto& note : PreservedProjectFiles::recoverInterruptedRun(config_.projectPath))
        report_.notes.push_back(std::move(note));

    options_.printLine("[automation] Opening " + config_.projectPath);
    options_.openProject(config_.projectPath);

    // co_await is not allowed inside a catch handler, so the failure is kept here and dealt with
    // afterwards. The catch takes everything, a cancellation included, because the files must be
    // put back and the report written however the body ended.
    std::exception_ptr failure;
    try {
        auto waiting = waitForPreviewReady();
        co_await std::move(waiting);
        auto body = runScenarioBody();
        co_await std::move(body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::string description = automationErrorDescription(failure);
        report_.notes.push_back("Scenario failed: " + description);
        // The failure goes in as a step as well as a note, so a reader who looks at the steps
        // alone still sees that the scenario broke off.
        report_.steps.push_back({ .name = "scenario", .status = Status::failed, .durationMs = 0, .detail = description });
        // The whole navigation story, not only the failure's excerpt: a race
        // between the page and the application shows in what came before.
        options_.printLine("[automation] Preview events up to the failure:");
        for (const auto& event : app_.projectSessionStore().previewEventLog())
            options_.printLine("[automation]   " + event);
        options_.printLine("[automation] Scenario failed: " + description);
    } else {
        // Success means that both the wait for the preview and the body ended without an
        // exception. The exit status at the end follows from it: 0 for success, 1 otherwise.
        report_.success = true;
        options_.printLine("[automation] Scenario " + report_.scenario + " completed");
    }

    // A cancelled run still puts the files back; its task must not stop that.
    try {
        auto restoring = restorePreservedProjectFiles();
        co_await std::move(restoring);
    } catch (...) {
        // This path awaits nothing, so a cancelled task can still complete it. The price is that
        // it does not wait for edits in progress to settle first.
        for (auto& note : preservedProjectFiles_.restore())
            report_.notes.push_back(std::move(note));
    }
    // The end is stamped and the report written after the restore, so that the notes of the
    // restore are part of the report.
    report_.completedAt = Phase3ScenarioReport::timestamp(std::chrono::system_clock::now());
    writeReport();
    // Without this setting the application stays open with the project loaded, and the result is
    // found in the report and the printed lines alone.
    if (!config_.terminateOnFinish)
        co_return;
    options_.finishProcess(report_.success ? 0 : 1);
}

const std::map<LaunchAutomationConfig::Scenario, Phase3ProfilingAutomationRunner::Body>&
Phase3ProfilingAutomationRunner::builtInBodies()
{
    // Built once, on the first call. A new scenario needs its entry here: hasBuiltInBody and
    // runScenarioBody both go by this table, and a scenario that is in neither this table nor the
    // replacements ends in an error.
    static const std::map<Scenario, Body> bodies {
        {Scenario::phase3FixtureWorkspace, &Phase3ProfilingAutomationRunner::runFixtureWorkspaceScenario},
        {Scenario::phase3RealWorld, &Phase3ProfilingAutomationRunner::runRealWorldScenario},
        {Scenario::projectNavigatorRoutes, &Phase3ProfilingAutomationRunner::runProjectNavigatorRoutesScenario},
        {Scenario::routeProfile, &Phase3ProfilingAutomationRunner::runRouteProfileScenario},
        {Scenario::scenarioLab, &Phase3ProfilingAutomationRunner::runScenarioLabScenario},
        {Scenario::recoveryChaos, &Phase3ProfilingAutomationRunner::runRecoveryChaosScenario},
        {Scenario::moveStress, &Phase3ProfilingAutomationRunner::runMoveStressScenario},
        {Scenario::modeSwitchLoad, &Phase3ProfilingAutomationRunner::runModeSwitchLoadScenario},
        {Scenario::largeFixture, &Phase3ProfilingAutomationRunner::runLargeFixtureScenario},
        {Scenario::editPromotion, &Phase3ProfilingAutomationRunner::runEditPromotionScenario},
        {Scenario::designSystemEdit, &Phase3ProfilingAutomationRunner::runDesignSystemEditScenario},
        {Scenario::canvasTextEdit, &Phase3ProfilingAutomationRunner::runCanvasTextEditScenario},
        {Scenario::canvasBackgroundEdit, &Phase3ProfilingAutomationRunner::runCanvasBackgroundEditScenario},
        {Scenario::canvasRingEdit, &Phase3ProfilingAutomationRunner::runCanvasRingEditScenario},
        {Scenario::canvasIconEdit, &Phase3ProfilingAutomationRunner::runCanvasIconEditScenario},
        {Scenario::canvasImageEdit, &Phase3ProfilingAutomationRunner::runCanvasImageEditScenario},
        {Scenario::sessionSoak, &Phase3ProfilingAutomationRunner::runSessionSoakScenario},
        {Scenario::undoMarathon, &Phase3ProfilingAutomationRunner::runUndoMarathonScenario},
        {Scenario::inspectorChaos, &Phase3ProfilingAutomationRunner::runInspectorChaosScenario},
    };
    return bodies;
}

bool Phase3ProfilingAutomationRunner::hasBuiltInBody(Scenario scenario)
{
    return builtInBodies().contains(scenario);
}

Task<void> Phase3ProfilingAutomationRunner::runScenarioBody()
{
    // A replacement given in the options wins over the built-in body of the same scenario, and can
    // also supply a body for a scenario that has none. It is handed this runner, so it can use the
    // same helpers.
    if (const auto replaced = options_.scenarioBodies.find(config_.scenario); replaced != options_.scenarioBodies.end()) {
        auto body = replaced->second(*this);
        co_await std::move(body);
        co_return;
    }
    const auto built = builtInBodies().find(config_.scenario);
    if (built == builtInBodies().end())
        throw Phase3AutomationError::unexpectedState("Scenario " + report_.scenario + " is not built yet");
    auto body = (this->*built->second)();
    co_await std::move(body);
}

Task<void> Phase3ProfilingAutomationRunner::waitForPreviewReady()
{
    auto& session = app_.projectSessionStore();
    // All four must hold in the same look: an address, no phase in the session, no load in
    // progress, and a reported tree. The tree is asked for because the lookups by runtime node
    // find nothing without one.
    const auto ready = [&] {
        return app_.previewURL() && !session.phase() && !session.isPreviewLoading()
            && app_.treeState().domTree().has_value();
    };
    // The count is handed on as seconds, so the constant's unit has to be seconds.
    auto polling = pollUntil(static_cast<double>(previewReadyTimeout.count()), std::function<bool()>(ready));
    if (!co_await std::move(polling))
        throw Phase3AutomationError::timedOut("preview load");
}

// Puts back the files preserved during the run and adds what the restore reports to the notes.
// With keepJournal the journal stays in place after the restore; run() calls this without an
// argument, at the end.
Task<void> Phase3ProfilingAutomationRunner::restorePreservedProjectFiles(bool keepJournal)
{
    // With no file preserved there is nothing to put back, so the editing store is not made to
    // settle either.
    if (preservedProjectFiles_.files().empty())
        co_return;
    // Nothing queued, debounced or still running may write after the restore.
    auto quiescing = app_.editingStore().quiesceForExternalRestore(quiesceLimit);
    co_await std::move(quiescing);
    for (auto& note : keepJournal ? preservedProjectFiles_.restoreKeepingJournal() : preservedProjectFiles_.restore())
        report_.notes.push_back(std::move(note));
}

// A report that cannot be written is printed as a failure and does not throw, so run() still
// reaches the end of the process with the scenario's own status.
void Phase3ProfilingAutomationRunner::writeReport()
{
    if (!config_.reportPath)
        return;
    try {
        std::string path = *config_.reportPath;
        // A relative path is taken from the current folder of the process, not from the project:
        // out/r.json started in /work becomes /work/out/r.json.
        if (!g_path_is_absolute(path.c_str())) {
            std::unique_ptr<char, decltype(&g_free)> current(g_get_current_dir(), &g_free);
            path = std::string(current.get()) + "/" + path;
        }
        makeParentFolder(path);
        writeFileAtomically(path, toJson(report_).dump(2) + "\n");
    } catch (const std::exception& error) {
        options_.printLine(std::string("[automation] Failed to write report: ") + error.what());
    }
}

// -- Steps ------------------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::recordStep(std::string name,
    std::function<Task<Phase3StepOutcome>()> operation)
{
    // Both overloads hand the operation to the recorder and differ only in what it returns: an
    // outcome object, or a status paired with its detail text.
    auto recording = recorder_.recordStep(std::move(name), std::move(operation));
    co_await std::move(recording);
}

Task<void> Phase3ProfilingAutomationRunner::recordStep(std::string name,
    std::function<Task<std::pair<Status, std::string>>()> operation)
{
    auto recording = recorder_.recordStep(std::move(name), std::move(operation));
    co_await std::move(recording);
}

// -- Waits ------------------------------------------------------------------------------------

Task<bool> Phase3ProfilingAutomationRunner::pollUntil(double timeoutSeconds, std::function<Task<bool>()> condition)
{
    // The deadline is checked between looks only. A condition that is slow to answer can overrun
    // it and still succeed, and a time-out of 0 returns false without a single look. Conditions
    // may capture the caller's locals by reference, because the caller stays suspended on this
    // task while they are used.
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (currentClock().now() < deadline) {
        auto checking = condition();
        if (co_await std::move(checking))
            co_return true;
        co_await sleepFor(pollInterval);
    }
    co_return false;
}

Task<bool> Phase3ProfilingAutomationRunner::pollUntil(double timeoutSeconds, std::function<bool()> condition)
{
    // The same loop for conditions that can be answered without awaiting. Callers wrap their
    // lambda in the std::function type they mean, which selects the overload. Nothing else runs
    // between a condition that holds and the return, but the caller may resume later, which is why
    // some callers check the state again.
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (currentClock().now() < deadline) {
        if (condition())
            co_return true;
        co_await sleepFor(pollInterval);
    }
    co_return false;
}

// Counts what the engine lists for the file, not what the page renders, with the component name
// matched exactly. An error from the engine passes through; waitForElementCount and its exact twin
// turn it into another look.
Task<std::int64_t> Phase3ProfilingAutomationRunner::elementCount(std::string file, std::string component)
{
    auto fetching = app_.engineService().elements(file);
    const auto elements = co_await std::move(fetching);
    co_return static_cast<std::int64_t>(std::count_if(elements.begin(), elements.end(),
        [&](const ElementInfo& element) { return element.component == component; }));
}

// Collects copies of the nodes that share an oid, in the order of the flattened tree. There can be
// more than one, since an element may be rendered several times. Copies stay valid when the page
// reports a new tree; without a tree the result is empty.
std::vector<DomTreeNode> Phase3ProfilingAutomationRunner::runtimeNodes(const std::string& oid) const
{
    std::vector<DomTreeNode> nodes;
    if (const auto& tree = app_.treeState().domTree()) {
        for (const DomTreeNode* node : flattenedTree(*tree)) {
            if (node->oid == oid)
                nodes.push_back(*node);
        }
    }
    return nodes;
}

// Finds a rendered element in two steps: the source occurrence picks an element of the component
// from the engine's list, and the runtime occurrence picks one of the nodes that carry its oid.
// Both count from 0, so 1 and 2 mean the third rendered node of the second source element. Engine
// and tree are both read afresh on each look, as either may lag behind an edit. An index that
// stays out of range ends in a missing node error when the time is up.
Task<DomTreeNode> Phase3ProfilingAutomationRunner::runtimeNode(std::string file, std::string component,
    std::int64_t sourceOccurrence, std::int64_t runtimeOccurrence, double timeoutSeconds)
{
    const std::string sourceDescription
        = component + " occurrence " + std::to_string(sourceOccurrence) + " in " + file;
    // Holds what the latest look failed to find, so the final error tells a source element the
    // engine did not list from a rendered one the tree did not hold.
    std::string description = sourceDescription;
    int asked = 0;
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (currentClock().now() < deadline) {
        auto fetching = app_.engineService().elements(file);
        // An error from the engine is not caught here: it ends the search at once, where the waits
        // on element counts would look again.
        const auto elements = co_await std::move(fetching);
        std::vector<const ElementInfo*> sources;
        for (const auto& element : elements) {
            if (element.component == component)
                sources.push_back(&element);
        }
        const bool sourceListed = sourceOccurrence >= 0 && sourceOccurrence < static_cast<std::int64_t>(sources.size());
        if (sourceListed) {
            const auto oid = sources[static_cast<std::size_t>(sourceOccurrence)]->oid;
            const auto nodes = runtimeNodes(oid);
            if (runtimeOccurrence >= 0 && runtimeOccurrence < static_cast<std::int64_t>(nodes.size()))
                co_return nodes[static_cast<std::size_t>(runtimeOccurrence)];
            // The tree may not have caught up with the page; ask for a fresh
            // one now and then. The page is not asked here: its count runs
            // over every element of the component in the file, so at any
            // other source occurrence it names another element than this one.
            if (asked++ % 10 == 0)
                app_.editingStore().requestDomTree(std::nullopt);
            description = "runtime occurrence " + std::to_string(runtimeOccurrence) + " for " + component + " in " + file;
        } else {
            // The engine does not list the element (yet): the page may show
            // it. Only the first source element can be told by the page's
            // count, and only a node the tree holds is taken, as the tree
            // has it: one read from the page alone could be replaced by the
            // next render before the tree reports it, and the tree would
            // then never hold it.
            if (sourceOccurrence == 0) {
                auto probing = runtimeNodeFromCanvasDOM(file, component, runtimeOccurrence);
                if (auto probed = co_await std::move(probing)) {
                    // The id and the oid must both agree, so an id that the tree holds for some
                    // other element is not taken.
                    const auto* known = app_.treeState().nodeForDomId(probed->domId);
                    if (known && known->oid == probed->oid)
                        co_return *known;
                }
            }
            description = sourceDescription;
        }
        co_await sleepFor(pollInterval);
    }
    throw Phase3AutomationError::missingNode(description);
}

// Asks the page itself, which can be ahead of the reported tree. The result has no children and
// may name an element the tree does not hold yet, so runtimeNode uses it only to look up the
// tree's own node.
Task<std::optional<DomTreeNode>> Phase3ProfilingAutomationRunner::runtimeNodeFromCanvasDOM(std::string file,
    std::string component, std::int64_t occurrence)
{
    // The head defines the three constants that the script's tail reads. The texts go in as string
    // literals, so that a quote or backslash in a path cannot end the script's string early.
    const std::string script = "(() => {\n  const file = " + CanvasCommand::stringLiteral(file)
        + ";\n  const component = " + CanvasCommand::stringLiteral(component)
        + ";\n  const occurrence = " + std::to_string(occurrence) + ";" + kRuntimeNodeScript;
    auto evaluating = app_.evaluateCanvasStringQuietly(script);
    co_return decodeQuietly<DomTreeNode>(co_await std::move(evaluating));
}

// Looks at direct children only, and counts from 0 among those with the tag: in a parent with
// children div, span, div, occurrence 1 of "div" is the third child. It searches the node it was
// given and does not wait, so a stale parent yields a stale child.
DomTreeNode Phase3ProfilingAutomationRunner::runtimeChild(const DomTreeNode& parent, const std::string& tag,
    std::int64_t occurrence)
{
    std::vector<const DomTreeNode*> matching;
    for (const auto& child : parent.children) {
        if (child.tag == tag)
            matching.push_back(&child);
    }
    if (occurrence >= 0 && occurrence < static_cast<std::int64_t>(matching.size()))
        return *matching[static_cast<std::size_t>(occurrence)];
    const std::string label = parent.component ? *parent.component : DomTreeNode::friendlyName(parent.tag);
    throw Phase3AutomationError::missingNode(tag + " child occurrence " + std::to_string(occurrence) + " under " + label);
}

// The place of the node among the elements of its oid. A remount changes ids but leaves this place
// usable, so selectNode notes it and runtimeNodeAt turns it back into a node. Empty when there is
// no tree.
std::optional<std::size_t> Phase3ProfilingAutomationRunner::runtimeOccurrenceOf(const DomTreeNode& node) const
{
    const auto& tree = app_.treeState().domTree();
    return tree ? DomTreeNode::occurrenceOf(*tree, node.domId, node.oid) : std::nullopt;
}

std::optional<DomTreeNode> Phase3ProfilingAutomationRunner::runtimeNodeAt(const std::string& oid,
    std::size_t occurrence) const
{
    const auto& tree = app_.treeState().domTree();
    const DomTreeNode* node = tree ? DomTreeNode::atOccurrence(*tree, oid, occurrence) : nullptr;
    return node ? std::optional<DomTreeNode>(*node) : std::nullopt;
}

// Selects an element the way a click in the canvas would and returns once the selection store
// holds it. Each round waits until the tree holds the node, gathers its class name and colours,
// sends the application a selection message, and waits for the store to agree. If the page
// replaces the element meanwhile, the next round goes on with its successor at the same place. The
// returned node can therefore carry another id than the one passed in, and callers must continue
// with the returned one.
Task<Phase3ProfilingAutomationRunner::SelectedNode> Phase3ProfilingAutomationRunner::selectNode(DomTreeNode node,
    bool includeClassName)
{
    // Times a page may replace the element while it is being selected before
    // the selection gives up: a save's update remounts the page once.
    constexpr int kReplacementsTolerated = 3;
    const auto start = currentClock().now();
    auto& selection = app_.selectionStore();
    // A node picked a while ago (before another selection, a copy, a save)
    // may have been remounted by a hot update since.
    node = refreshedRuntimeNode(node);
    // An element the page replaces (a remount gives every element a new id)
    // has a successor at the same place among the elements of its oid.
    std::optional<std::size_t> occurrence = runtimeOccurrenceOf(node);
    // A node kept from an earlier selection may already be gone: the place
    // noted when it was selected names its successor.
    if (!occurrence && lastSelection_ && lastSelection_->node.domId == node.domId
        && lastSelection_->node.oid == node.oid)
        occurrence = lastSelection_->occurrence;
    // An id missing from the tree is taken as a sign of a remount, because a remounted element
    // comes back under a new id.
    const auto replaced = [&] { return !app_.treeState().nodeForDomId(node.domId); };

    for (int replacements = 0;; ++replacements) {
        // The application takes a selection only of an element its tree
        // holds; a node found in the page itself may be ahead of the tree's
        // report.
        int looks = 0;
        // A look can exchange node for its successor. That is why the code after this wait reads
        // node again and keeps no id from before it.
        const auto inTree = [&] {
            const auto* known = app_.treeState().nodeForDomId(node.domId);
            if (known && known->oid == node.oid)
                return true;
            // Only an id that is gone from the tree is followed to its successor. If the tree
            // holds the id under another oid, the wait goes on.
            if (!known && occurrence) {
                if (auto successor = runtimeNodeAt(node.oid, *occurrence)) {
                    node = std::move(*successor);
                    return true;
                }
            }
            // Ask the page for its tree now and then, not on every look.
            if (looks++ % 20 == 0)
                app_.editingStore().requestDomTree(std::nullopt);
            return false;
        };
        auto reporting = pollUntil(kTreeReportSeconds, std::function<bool()>(inTree));
        if (!co_await std::move(reporting)) {
            // Say what the tree holds instead, which tells a tree never
            // reported from one that shows the element under another number.
            const auto& tree = app_.treeState();
            const auto* byId = tree.nodeForDomId(node.domId);
            const auto* byOid = tree.nodeForOid(node.oid);
            const std::string holds = !tree.domTree()
                ? "no tree was reported"
                : "the tree holds " + node.domId + " as " + (byId ? byId->oid : "nothing") + " and " + node.oid
                    + " as " + (byOid ? byOid->domId : "nothing");
            throw Phase3AutomationError::timedOut("element tree holding " + node.domId + " for " + node.oid + "; "
                + holds);
        }
        // The place was unknown because the tree did not hold the node at the start. Now that it
        // does, the place is noted, so a replacement from here on can be followed.
        if (!occurrence)
            occurrence = runtimeOccurrenceOf(node);

        // Read from the element the tree holds now, as a click reads it.
        std::optional<std::string> className;
        if (includeClassName) {
            try {
                auto reading = app_.canvasBridge().className(node.domId);
                className = co_await std::move(reading);
            } catch (const TaskCancelled&) {
                // The handler below takes every standard exception, so a cancellation is passed on
                // first; otherwise it could be mistaken for a class name that cannot be read, and
                // the selection would carry on.
                throw;
            } catch (const std::exception&) {
                className = std::nullopt;
            }
        } else if (selection.selectedDomId() == node.domId && selection.selectedOid() == node.oid
            && selection.selectedElement()) {
            // The same element is being selected again without reading the page, so the message
            // carries on the class name the selection already has. In any other case the message
            // goes without one.
            className = selection.selectedElement()->className;
        }
        auto probing = canvasComputedStyleSnapshot(node.oid);
        const auto style = co_await std::move(probing);

        BridgeMessage message;
        message.type = "elementSelected";
        message.domId = node.domId;
        message.oid = node.oid;
        message.tagName = node.component ? *node.component : DomTreeNode::friendlyName(node.tag);
        message.className = className;
        // Without a style the colours stay unset and the selection goes ahead all the same; they
        // are not a condition for it.
        if (style) {
            message.computedBackgroundColor = style->backgroundColor;
            message.computedTextColor = style->textColor;
        }
        app_.handleBridgeMessage(message);

        // Ids alone are not enough: the selected element's own record must also belong to this id,
        // or a record left from the previous selection would count as the new one.
        const auto resolved = [&] {
            return selection.selectedDomId() == node.domId && selection.selectedOid() == node.oid
                && selection.selectedElement() && selection.selectedElement()->domId == node.domId;
        };
        // The rounds are numbered from 0, so replacements in rounds 0, 1 and 2 are followed and
        // round 3 is the last, four in all. In that last round, or with no known place, a
        // replacement no longer ends the wait, which then runs until the selection resolves or the
        // 10 seconds are up.
        const bool canRetry = occurrence && replacements < kReplacementsTolerated;
        auto polling = pollUntil(10.0, std::function<bool()>([&] { return resolved() || (canRetry && replaced()); }));
        const bool ended = co_await std::move(polling);
        if (ended && resolved())
            break;
        // Another round is worth starting only if the wait ended early because the element was
        // replaced. A wait that ran out, or an element that is still in the tree, means the
        // selection was not taken, and the error names what is selected instead.
        if (!ended || !replaced()) {
            const auto held = selection.selectedDomId().value_or("nothing");
            throw Phase3AutomationError::timedOut(
                "selection resolve for " + node.oid + " at " + node.domId + " (the selection holds " + held + ")");
        }
        report_.notes.push_back("The page replaced " + node.domId + " (" + node.oid
            + ") while it was being selected; its successor was selected instead");
    }

    // For finding the node again its ids and its place are enough, so the copy is kept without the
    // subtree.
    DomTreeNode selected = node;
    selected.children.clear();
    lastSelection_ = LastSelection { .node = std::move(selected), .occurrence = occurrence,
        .includeClassName = includeClassName };
    // The time covers everything since the call: the wait for the tree, the reads from the page
    // and any repeated rounds.
    co_return SelectedNode { .node = std::move(node),
        .milliseconds = std::chrono::duration<double, std::milli>(currentClock().now() - start).count() };
}

// The oid is compared with the node, but the id only between the selection and the inspector. A
// node whose element was remounted under a new id therefore still counts, as long as the inspector
// shows the same element that is selected.
bool Phase3ProfilingAutomationRunner::inspectsElementOf(const DomTreeNode& node) const
{
    const auto& selection = app_.selectionStore();
    const auto& shown = selection.inspectorStore().snapshot().selection;
    const auto& selectedDomId = selection.selectedDomId();
    return selection.selectedOid() == node.oid && selectedDomId && shown && shown->domId == *selectedDomId;
}

// Waits for the inspector to show the node's element and for its class edit target to be resolved.
// Both are checked in one look, because a resolved target could still belong to the element shown
// before.
Task<void> Phase3ProfilingAutomationRunner::waitForClassEditTarget(DomTreeNode node, double timeoutSeconds)
{
    const auto& inspector = app_.selectionStore().inspectorStore();
    auto polling = pollUntil(timeoutSeconds, std::function<bool()>([&] {
        return inspectsElementOf(node) && inspector.snapshot().classEditTargetState.isResolved();
    }));
    if (!co_await std::move(polling))
        throw Phase3AutomationError::timedOut("class edit target for " + node.oid);
}

// Any kind of scope ends the wait; it matters here only that the tree state has one for the oid.
Task<void> Phase3ProfilingAutomationRunner::waitForTemplateScope(std::string oid, double timeoutSeconds)
{
    auto polling = pollUntil(timeoutSeconds,
        std::function<bool()>([&] { return app_.treeState().templateScopeKind(oid).has_value(); }));
    if (!co_await std::move(polling))
        throw Phase3AutomationError::timedOut("template scope for " + oid);
}

// Polls the page until the element shows exactly the expected text, and returns it. The page's
// text arrives trimmed, with blank text as null, so an expected text that is empty or has spaces
// at its ends can never match. The last text seen goes into the error.
Task<std::string> Phase3ProfilingAutomationRunner::waitForCanvasTextContent(std::string oid, std::string expected,
    double timeoutSeconds)
{
    std::optional<std::string> last;
    auto deadline = deadlineAfter(timeoutSeconds);
    // A page load in flight when the edit was saved shows the file as it was
    // until the dev server has the page load once more; on a loaded machine
    // the two loads take longer than the window. The window is the page's
    // time to show the text once it has loaded, so a load restarts it, up to
    // a bound.
    const auto bound = deadlineAfter(timeoutSeconds + kPageLoadsAllowanceSeconds);
    const auto& session = app_.projectSessionStore();
    while (currentClock().now() < deadline) {
        auto probing = canvasTextContent(oid);
        last = co_await std::move(probing);
        if (last == expected)
            co_return *last;
        // While a page loads, each look moves the deadline to a full window from now. With a
        // window of 10 seconds the wait can thus stretch, but the bound ends it 70 seconds after
        // the start at the latest.
        if (session.isPreviewLoading())
            deadline = std::min(bound, deadlineAfter(timeoutSeconds));
        co_await sleepFor(textPollInterval);
    }
    throw Phase3AutomationError::unexpectedState(
        "Text mutation rendered " + last.value_or("nil") + " instead of " + expected);
}

// Waits for a move made after the one named by previousTraceId. Callers have to take that id
// before they start the move; without one, any report already completed counts as new.
Task<MoveLatencyReport> Phase3ProfilingAutomationRunner::waitForMoveCompletion(
    std::optional<std::string> previousTraceId, double timeoutSeconds)
{
    auto& latency = app_.editingStore().moveLatencyStore();
    const auto isNew = [&] {
        const auto& report = latency.lastCompletedReport();
        return report && (!previousTraceId || report->traceId != *previousTraceId);
    };
    // The report and the tree can finish at different times, so both are waited for: a new
    // completed report, and no move still pending in the tree.
    auto polling = pollUntil(timeoutSeconds,
        std::function<bool()>([&] { return isNew() && app_.treeState().pendingMoveCount() == 0; }));
    if (!co_await std::move(polling)) {
        // Tells a move whose traced tree never came (still pending) from one
        // whose trace ended without a report.
        const auto& last = latency.lastCompletedReport();
        throw Phase3AutomationError::timedOut("move completion; "
            + std::to_string(app_.treeState().pendingMoveCount()) + " tree moves pending, "
            + (last ? "last completed trace " + last->traceId : std::string("no move completed")));
    }
    // The latest report may change between the last look and this point, so it is checked again
    // before it is returned.
    if (!isNew())
        throw Phase3AutomationError::unexpectedState("Move finished without a completed latency report");
    co_return *latency.lastCompletedReport();
}

// Ends as soon as the engine lists at least the minimum, so a surplus counts as success. Use it
// after an insertion; where a surplus would be wrong, the exact form below is the one to use.
Task<void> Phase3ProfilingAutomationRunner::waitForElementCount(std::string file, std::string component,
    std::int64_t minimumCount, double timeoutSeconds)
{
    auto polling = pollUntil(timeoutSeconds, std::function<Task<bool>()>([&]() -> Task<bool> {
        try {
            auto counting = elementCount(file, component);
            co_return co_await std::move(counting) >= minimumCount;
        } catch (const TaskCancelled&) {
            // Cancellation has to leave the loop. Treated like a busy engine, it would only lead
            // to another look.
            throw;
        } catch (const std::exception&) {
            co_return false; // the engine is busy; look again
        }
    }));
    if (!co_await std::move(polling))
        throw Phase3AutomationError::timedOut(component + " count in " + file);
}

// Ends only on the exact count, in either direction: with 3 expected, both 2 and 4 keep it
// waiting. This suits removals and undos, where the count has to come back down.
Task<void> Phase3ProfilingAutomationRunner::waitForElementCountExact(std::string file, std::string component,
    std::int64_t expectedCount, double timeoutSeconds)
{
    auto polling = pollUntil(timeoutSeconds, std::function<Task<bool>()>([&]() -> Task<bool> {
        try {
            auto counting = elementCount(file, component);
            co_return co_await std::move(counting) == expectedCount;
        } catch (const TaskCancelled&) {
            throw;
        } catch (const std::exception&) {
            co_return false;
        }
    }));
    if (!co_await std::move(polling))
        throw Phase3AutomationError::timedOut(component + " exact count in " + file);
}

Task<void> Phase3ProfilingAutomationRunner::waitForInteractionIdle(double timeoutSeconds, std::uint64_t settleMs)
{
    // Idle means that the preview has an address, the session is in no phase, no action is queued
    // and no tree move is pending. They are checked together, since one kind of work can start
    // another.
    const auto idle = [&] {
        return app_.previewURL() && !app_.projectSessionStore().phase()
            && app_.editingStore().actionQueue().pending().empty()
            && app_.treeState().pendingMoveCount() == 0;
    };
    auto polling = pollUntil(timeoutSeconds, std::function<bool()>(idle));
    if (!co_await std::move(polling))
        throw Phase3AutomationError::timedOut("interaction idle");
    // A plain pause after the idle look. The conditions are not checked again, so work that starts
    // during it goes unnoticed here.
    co_await sleepFor(std::chrono::milliseconds(settleMs));
}

// -- Probes -----------------------------------------------------------------------------------

Task<std::pair<Phase3StepReport::Status, std::string>> Phase3ProfilingAutomationRunner::authenticatePreviewSession()
{
    // Signs in with the address, password and login path of the configuration, and hands back a
    // status and detail in the form that recordStep takes.
    auto signingIn = signIn_.authenticatePreviewSession(config_.authEmail, config_.authPassword, config_.authLoginPath);
    co_return co_await std::move(signingIn);
}

Task<std::optional<CanvasPageSnapshot>> Phase3ProfilingAutomationRunner::canvasPageSnapshot()
{
    auto probing = signIn_.canvasPageSnapshot();
    co_return co_await std::move(probing);
}

// Reads the style the page shows for the oid at this moment, without waiting. It is empty when the
// element is not on the page or the answer cannot be decoded; requireCanvasComputedStyleSnapshot
// is the form that waits.
Task<std::optional<CanvasComputedStyleSnapshot>> Phase3ProfilingAutomationRunner::canvasComputedStyleSnapshot(
    std::string oid)
{
    const std::string script = "(() => {\n  const oid = " + CanvasCommand::stringLiteral(oid) + ";" + kComputedStyleScript;
    auto evaluating = app_.evaluateCanvasStringQuietly(script);
    co_return decodeQuietly<CanvasComputedStyleSnapshot>(co_await std::move(evaluating));
}

Task<CanvasComputedStyleSnapshot> Phase3ProfilingAutomationRunner::requireCanvasComputedStyleSnapshot(std::string oid,
    std::string description)
{
    auto appearing = pollUntil(10.0, std::function<Task<bool>()>([&]() -> Task<bool> {
        auto probing = canvasComputedStyleSnapshot(oid);
        co_return (co_await std::move(probing)).has_value();
    }));
    if (!co_await std::move(appearing))
        throw Phase3AutomationError::timedOut(description + " computed style");
    // The wait only answers whether a style was there, so it is read once more for its value. The
    // element can vanish between the two reads, hence the second check.
    auto probing = canvasComputedStyleSnapshot(oid);
    auto snapshot = co_await std::move(probing);
    if (!snapshot)
        throw Phase3AutomationError::unexpectedState("Computed style snapshot stayed unavailable for " + oid);
    co_return std::move(*snapshot);
}

// The script returns the text itself and not JSON, so nothing is decoded. Empty stands for a
// missing element as well as for a blank one.
Task<std::optional<std::string>> Phase3ProfilingAutomationRunner::canvasTextContent(std::string oid)
{
    auto evaluating = app_.evaluateCanvasStringQuietly(
        "(() => {\n  const oid = " + CanvasCommand::stringLiteral(oid) + ";" + kTextContentScript);
    co_return co_await std::move(evaluating);
}

// Puts the text into the page's open inline editor and presses Enter for it. True means the editor
// was open and took the events, not that the edit has reached the file or the page;
// waitForCanvasTextContent checks that.
Task<bool> Phase3ProfilingAutomationRunner::commitCanvasTextEdit(std::string text)
{
    auto evaluating = app_.evaluateCanvasJavaScript(
        "(() => {\n  const value = " + CanvasCommand::stringLiteral(text) + ";" + kCommitTextEditScript);
    const auto value = co_await std::move(evaluating);
    // The answer can be absent or of another type, so it is read as a boolean only after both are
    // ruled out, and anything but true counts as not committed.
    co_return value && value->is_boolean() && value->get<bool>();
}

// A log that does not exist yet or cannot be read has size 0. The form of file_size with an error
// code is used so that this case does not throw.
std::uint64_t Phase3ProfilingAutomationRunner::devServerLogSize() const
{
    std::error_code error;
    const auto size = std::filesystem::file_size(
        std::filesystem::path(config_.projectPath) / ".plivar/engine/dev-server.log", error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// Adds a class unless it is already there as a whole word. "p-4" is added to "p-40 flex", giving
// "p-40 flex p-4", while "flex p-4" comes back unchanged, spacing included. A plain substring
// search would take the "p-4" inside "p-40" for a match.
std::string Phase3ProfilingAutomationRunner::appendingClassToken(const std::string& token, const std::string& classString)
{
    std::size_t index = 0;
    while (index < classString.size()) {
        while (index < classString.size() && g_ascii_isspace(classString[index]))
            ++index;
        std::size_t end = index;
        while (end < classString.size() && !g_ascii_isspace(classString[end]))
            ++end;
        // With trailing spaces the last round finds an empty word; the length check keeps it out
        // of the comparison.
        if (end > index && classString.compare(index, end - index, token) == 0)
            return classString;
        index = end;
    }
    return classString.empty() ? token : classString + " " + token;
}

// -- Fixture helpers --------------------------------------------------------------------------

std::string Phase3ProfilingAutomationRunner::pristineFixtureDirectory() const
{
    // A folder given in the options comes before the one in the resources. The result is empty
    // when neither is available.
    if (!options_.pristineFixtureDirectory.empty())
        return options_.pristineFixtureDirectory;
    // The copy of the fixture's sources shipped with the resources (in the
    // build folder, the fixture itself).
    if (const auto resources = resourcesDirectory())
        return *resources + "/fixture-workspace";
    return {};
}

void Phase3ProfilingAutomationRunner::restoreProfilingWorkspaceFiles(const std::vector<std::string>& relativePaths)
{
    // The pristine files belong to the fixture, so for any other scenario the call does nothing;
    // otherwise it would overwrite a real project's files with the fixture's.
    if (config_.scenario != Scenario::phase3FixtureWorkspace)
        return;
    const std::string pristine = pristineFixtureDirectory();
    for (const auto& relativePath : relativePaths)
        writeProjectFile(relativePath, readTextFile(pristine + "/" + relativePath));
}

// Reading and writing project files both pass through here, so a relative path that does not
// resolve inside the project root is refused with an error before any file is touched.
std::string Phase3ProfilingAutomationRunner::projectFilePath(const std::string& relativePath) const
{
    const auto path = resolvedWithinRoot(config_.projectPath, relativePath);
    if (!path)
        throw Phase3AutomationError::unexpectedState(relativePath + " is outside the project");
    return *path;
}

void Phase3ProfilingAutomationRunner::writeProjectFile(const std::string& relativePath, const std::string& content)
{
    const auto path = projectFilePath(relativePath);
    // A file put back or newly written may lie in a folder that does not exist, so the folder is
    // created first.
    makeParentFolder(path);
    writeFileAtomically(path, content);
}

std::string Phase3ProfilingAutomationRunner::readProjectFile(const std::string& relativePath) const
{
    return readTextFile(projectFilePath(relativePath));
}

void Phase3ProfilingAutomationRunner::clearBanner()
{
    app_.windowUIStore().dismissOperationFeedback();
}

// Writes an entry to the diagnostics log and nothing more; it does not start a save.
void Phase3ProfilingAutomationRunner::recordAutosaveRequested()
{
    ChaosDiagnosticsLogger::shared().record("autosave.requested", "Manual autosave requested");
}

} // namespace plivar
