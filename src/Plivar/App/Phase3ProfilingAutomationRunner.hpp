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
// Scenarios drive the application only through the root object's operations
// that a click reaches, and the stores they observe. Every wait polls every
// 50 ms on the async clock and throws the harness's error at its deadline; a
// timeout of zero or less fails without looking. Outside values (oids, file
// names, labels) enter page scripts only as string literals.
//
// Main loop only. The root object must outlive the runner's task; the
// root object's configured launch creates one runner per process.

#include "Plivar/Automation/Phase3ScenarioReport.hpp"
#include "Plivar/Automation/Phase3StepRecorder.hpp"
#include "Plivar/Automation/PreservedProjectFiles.hpp"
#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Stores/MoveLatencyReport.hpp"
#include "PlivarAutomationSupport/LaunchAutomationConfig.hpp"
#include "Support/Async.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class AppState;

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
    };

    static constexpr std::chrono::milliseconds pollInterval {50};
    // Each text poll runs a script in the page.
    static constexpr std::chrono::milliseconds textPollInterval {100};
    static constexpr std::chrono::seconds previewReadyTimeout {120};
    // How long the restore waits for a running save or history step.
    static constexpr std::chrono::seconds quiesceLimit {10};

    Phase3ProfilingAutomationRunner(AppState& appState, LaunchAutomationConfig config, Options options = {});

    // The whole run; never throws. With `terminateOnFinish` it ends in the
    // process's exit, started outside this task so that the close that
    // cancels the automation task cannot stop it.
    Task<void> run();
    Task<void> waitForPreviewReady();
    // Quiesces the edit pipeline, then writes every preserved file back.
    Task<void> restorePreservedProjectFiles();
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
    Task<DomTreeNode> runtimeNode(std::string file, std::string component, std::int64_t sourceOccurrence,
        std::int64_t runtimeOccurrence, double timeoutSeconds);
    Task<std::optional<DomTreeNode>> runtimeNodeFromCanvasDOM(std::string file, std::string component,
        std::int64_t occurrence);
    static DomTreeNode runtimeChild(const DomTreeNode& parent, const std::string& tag, std::int64_t occurrence);
    // Milliseconds from the call until the selection resolved.
    Task<double> selectNode(DomTreeNode node, bool includeClassName);
    // Until the inspector knows whether the selected `node`'s classes can be
    // edited (the engine answers that after the selection resolved): a class
    // edit made before then is refused as a person's would be, since the
    // inspector offers no class field until it knows.
    Task<void> waitForClassEditTarget(DomTreeNode node, double timeoutSeconds);
    Task<void> waitForTemplateScope(std::string oid, double timeoutSeconds);
    Task<MoveLatencyReport> waitForMoveCompletion(std::optional<std::string> previousTraceId, double timeoutSeconds);
    Task<void> waitForElementCount(std::string file, std::string component, std::int64_t minimumCount,
        double timeoutSeconds);
    Task<void> waitForElementCountExact(std::string file, std::string component, std::int64_t expectedCount,
        double timeoutSeconds);
    Task<void> waitForInteractionIdle(double timeoutSeconds, std::uint64_t settleMs);
    // Until the element carrying `oid` renders exactly `expected` (trimmed);
    // returns it. At the deadline: "Text mutation rendered <last text or
    // nil> instead of <expected>".
    Task<std::string> waitForCanvasTextContent(std::string oid, std::string expected, double timeoutSeconds);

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

    // -- The fixture scenario's pieces
    // The fixture scenario's files, which it preserves and checks are pristine first.
    static const std::vector<std::string>& fixtureScenarioFiles();
    // Copies the named files from the pristine fixture into the project;
    // only in the fixture scenario. The first failure is thrown.
    void restoreProfilingWorkspaceFiles(const std::vector<std::string>& relativePaths);

private:
    Task<void> runScenarioBody();
    Task<void> runFixtureWorkspaceScenario();
    void clearBanner();
    void recordAutosaveRequested();
    std::string pristineFixtureDirectory() const;
    // Polls `condition` until it holds or the deadline passes; false then.
    Task<bool> pollUntil(double timeoutSeconds, std::function<Task<bool>()> condition);
    Task<bool> pollUntil(double timeoutSeconds, std::function<bool()> condition);

    AppState& appState_;
    LaunchAutomationConfig config_;
    Options options_;
    Phase3ScenarioReport report_;
    Phase3StepRecorder recorder_;
    PreservedProjectFiles preservedProjectFiles_;
};

// The root object's configured launch: one runner for the configuration,
// alive as long as its run.
Task<void> runProfilingAutomation(AppState& appState, LaunchAutomationConfig config);

} // namespace plivar
