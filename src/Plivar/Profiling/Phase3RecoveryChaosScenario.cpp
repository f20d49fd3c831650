// The recovery-chaos scenario: faults injected one after another into the
// open project (a page rewritten behind the editor's back, a killed
// development server, a killed engine, a page that stops compiling, a slow
// server render, a project that cannot start), each a step that passes only
// once the application is usable again. Files a fault changes are preserved
// first, so the run's restore puts them back whatever happens.

#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Automation/AnsweringDialogPresenter.hpp"
#include "Plivar/Automation/FaultAndLoadChecks.hpp"
#include "Plivar/Automation/RouteBudgetThresholds.hpp"
#include "Plivar/Automation/TrackedPortListeners.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Support/Deadline.hpp"
#include "Support/Paths.hpp"
#include "Support/ScopedConnection.hpp"
#include "Support/Strings.hpp"

#include <glib.h>

#include <filesystem>
#include <fstream>

namespace plivar {

namespace {

using Fault = LaunchAutomationConfig::RecoveryFault;
using Status = Phase3StepReport::Status;
using StepResult = std::pair<Status, std::string>;
using StepOperation = std::function<Task<StepResult>()>;
using OutcomeOperation = std::function<Task<Phase3StepOutcome>()>;
using RouteStep = LaunchAutomationConfig::ProjectNavigatorRouteStep;

// Three faults rewrite this one page. Each writes the earlier text back before it returns, so the
// next fault starts from a page that compiles.
constexpr const char* kAnalytics = fault_fixture::analyticsPage;
constexpr double kNavigatorReadySeconds = 30;
constexpr double kObservationSeconds = 15;
constexpr double kEngineLossSeconds = 10;
constexpr double kFaultObservationSeconds = 20;
// Applies to each attempt: with two attempts the probe can poll for 30 seconds, besides the
// navigation and pauses between them.
constexpr double kSlowHmrAttemptSeconds = 15;
constexpr int kSlowHmrAttempts = 2;
constexpr auto kReopenPause = std::chrono::milliseconds(300);
constexpr auto kSlowHmrRetryPause = std::chrono::milliseconds(250);

RouteStep route(const char* path)
{
    return RouteStep(path, path);
}

// GLib allocates the string, so it is copied and then released with g_free. Only the letters
// change; digits and hyphens pass through as they are.
std::string uppercaseUUID()
{
    gchar* uuid = g_uuid_string_random();
    std::string text(uuid);
    g_free(uuid);
    for (auto& character : text)
        character = static_cast<char>(g_ascii_toupper(character));
    return text;
}

// Puts the dialogs back when the scenario ends, however it ends.
struct DialogPresenterRestorer {
    AutomatedApplication& app;
    std::shared_ptr<DialogPresenting> previous;
    // The previous presenter is moved out here, which works even for a const object because
    // members are not const inside a destructor. A copy of this struct would put the presenter
    // back a second time, so keep it a single local.
    ~DialogPresenterRestorer() { app.exchangeDialogPresenter(std::move(previous)); }
};

} // namespace

// Runs the configured faults in order as separate recorded steps on one open project. Each fault
// inherits the state the one before left, which is why the operations end by bringing the project
// back and visiting a route.
Task<void> Phase3ProfilingAutomationRunner::runRecoveryChaosScenario()
{
    // Closing with a dead engine asks whether to discard edits, and an undo
    // after an outside change asks whether to overwrite it; nobody answers
    // an automated run, so every question is answered no and fails its step.
    auto dialogs = std::make_shared<AnsweringDialogPresenter>();
    // Installed before the project is opened, so questions asked during opening also go to the
    // answering presenter. The exchange returns the old presenter, which the restorer holds until
    // this coroutine ends.
    const DialogPresenterRestorer restorer {app_, app_.exchangeDialogPresenter(dialogs)};

    auto opening = openScenario();
    co_await std::move(opening);

    const auto faults = config_.recoveryFaults;
    auto setup = recordStep("recovery-chaos-setup", StepOperation([&]() -> Task<StepResult> {
        co_return StepResult {Status::passed, recoveryChaosSetupDetail(faults)};
    }));
    co_await std::move(setup);

    for (const auto fault : faults) {
        const std::string name = recoveryFaultStepName(fault);
        // The fault, its name and the presenter are captured by value, so the stored operation
        // does not depend on the loop's variables.
        auto step = recordStep(name, OutcomeOperation([this, fault, name, dialogs]() -> Task<Phase3StepOutcome> {
            auto running = runRecoveryFault(fault);
            std::optional<Phase3StepOutcome> outcome;
            std::exception_ptr failure;
            try {
                outcome = co_await std::move(running);
            } catch (const TaskCancelled&) {
                throw;
            } catch (...) {
                // Kept instead of thrown at once, because the questions asked during the fault
                // must be noted whether it succeeded or failed. Cancellation skips this and leaves
                // immediately.
                failure = std::current_exception();
            }
            const auto questions = dialogs->takeQuestions();
            for (const auto& question : questions)
                report_.notes.push_back("A dialog asked during " + name + " with nobody to answer: " + question);
            // The fault's own exception wins over a dialog, since it says more about what broke;
            // the questions are already in the notes by then.
            if (failure)
                std::rethrow_exception(failure);
            // A question turns an otherwise successful fault into a failure. The error quotes only
            // the first one, the notes hold them all.
            if (!questions.empty())
                throw Phase3AutomationError::unexpectedState(
                    "A dialog asked \"" + questions.front() + "\"; an automated run cannot answer it");
            // The outcome is set whenever this line is reached: either the await filled it, or an
            // exception was kept and rethrown above.
            co_return *outcome;
        }));
        co_await std::move(step);
    }
}

// Picks the operation for a fault and brings its result into one form. The slow HMR probe builds a
// whole outcome itself, while the other operations return a status and a detail that are wrapped
// at the end.
Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::runRecoveryFault(LaunchAutomationConfig::RecoveryFault fault)
{
    // An operation supplied through the options comes before the built-in ones, for slow HMR as
    // well.
    if (const auto replaced = options_.recoveryFaultOperations.find(fault);
        replaced != options_.recoveryFaultOperations.end()) {
        auto running = replaced->second(*this);
        co_return co_await std::move(running);
    }
    if (fault == Fault::slowHmr) {
        auto probing = recoverFromSlowHmr();
        co_return co_await std::move(probing);
    }
    using Operation = Task<StepResult> (Phase3ProfilingAutomationRunner::*)();
    // A new fault needs an entry here or a branch above. Without one, the call to at() below
    // throws std::out_of_range, unless the options supply an operation.
    static const std::map<Fault, Operation> operations {
        {Fault::externalFileChange, &Phase3ProfilingAutomationRunner::recoverFromExternalFileChange},
        {Fault::devServerCrash, &Phase3ProfilingAutomationRunner::recoverFromDevServerCrash},
        {Fault::engineCrash, &Phase3ProfilingAutomationRunner::recoverFromEngineCrash},
        {Fault::syntaxError, &Phase3ProfilingAutomationRunner::recoverFromSyntaxError},
        {Fault::engineStartFailure, &Phase3ProfilingAutomationRunner::recoverFromEngineStartFailure},
    };
    auto running = (this->*operations.at(fault))();
    const auto [status, detail] = co_await std::move(running);
    co_return Phase3StepOutcome {.status = status, .detail = detail};
}

// Reads the named port file from the project's engine folder and passes its text on with the
// engine's process id. A process table from the options is used if it can list listeners,
// otherwise the system's. Callers only report how many were killed, so an empty result does not
// fail them here.
std::vector<pid_t> Phase3ProfilingAutomationRunner::killProcessesListedInTrackedPortFile(const std::string& name)
{
    const auto text = readProjectFile(".plivar/engine/" + name);
    return killTrackedPortListeners(name, text, app_.engineProcess().processIdentifier(),
        options_.processTable.listeners ? options_.processTable : systemProcessTable());
}

// The common way back for faults that lose the server or engine: close, pause, open, then wait
// until both preview and navigator are ready. It returns only when routes can be visited again, so
// callers navigate straight afterwards.
Task<void> Phase3ProfilingAutomationRunner::reopenProjectAndAwaitReady(std::string reason)
{
    auto closing = app_.closeProject(false);
    // A refused close stops the recovery here, since opening on top of a project that is still
    // open would not show that it can start afresh. The edit error, if there is one, gives the
    // reason.
    if (!co_await std::move(closing))
        throw Phase3AutomationError::unexpectedState("Could not close the project before reopening: "
            + app_.editingStore().editError().value_or("the close was refused"));
    co_await sleepFor(kReopenPause);
    // Nothing is awaited from this call; the two waits below establish that the project has come
    // up.
    options_.openProject(config_.projectPath);
    auto ready = waitForPreviewReady();
    co_await std::move(ready);
    auto navigator = waitForProjectNavigatorReady(kNavigatorReadySeconds);
    co_await std::move(navigator);
    // Done again after each reopen, and only once the preview is ready, because the sign-in works
    // on the preview's session.
    if (config_.hasPasswordAuthentication()) {
        auto signingIn = authenticatePreviewSession();
        co_await std::move(signingIn);
    }
    report_.notes.push_back("Recovered project after " + reason);
}

// Returns what was appended to the log after a byte offset, at most 1 MiB and counted from the
// offset, not from the end. With an offset of 5000 and 3000 bytes written since, the result has
// 3000 characters. A missing log gives an empty string, just like a log with nothing new.
std::string Phase3ProfilingAutomationRunner::devServerLogTextSince(std::uint64_t offset) const
{
    constexpr std::streamsize kLimit = 1 << 20;
    // Opened in binary mode so that the offset counts raw bytes.
    std::ifstream log(std::filesystem::path(config_.projectPath) / ".plivar/engine/dev-server.log", std::ios::binary);
    if (!log || !log.seekg(static_cast<std::streamoff>(offset)))
        return {};
    std::string text(static_cast<std::size_t>(kLimit), '\0');
    log.read(text.data(), kLimit);
    // A read that meets the end of the file sets the stream's fail state but still delivers bytes,
    // so the count, not the state, decides the length.
    text.resize(static_cast<std::size_t>(log.gcount()));
    return text;
}

// -- External file change, crashes -------------------------------------------------------------

Task<std::pair<Phase3StepReport::Status, std::string>> Phase3ProfilingAutomationRunner::recoverFromExternalFileChange()
{
    // The page is opened and its paragraph selected before the write, because the fault is about
    // whether a live selection survives a change made outside the editor.
    auto navigating = navigateProjectRoute(route("/analytics"));
    co_await std::move(navigating);
    auto finding = runtimeNode(kAnalytics, "p", 0, 0, 10);
    const DomTreeNode paragraph = co_await std::move(finding);
    auto selecting = selectNode(paragraph, true);
    co_await std::move(selecting);

    preservedProjectFiles_.preserve(kAnalytics);
    const std::string before = readProjectFile(kAnalytics);
    // Empty when the expected paragraph text is not in the page; the step then fails before
    // anything is written.
    const auto changed = externallyChangedAnalyticsPage(before);
    if (!changed)
        throw Phase3AutomationError::unexpectedState("Could not find analytics paragraph text for external change test");
    // The notice goes by itself once the page shows the change, which may
    // be sooner than a poll looks: it is watched from before the write.
    auto& session = app_.projectSessionStore();
    // Only ever goes from false to true, so a notice that comes and goes between two polls still
    // counts, and later signals cannot undo it. It is declared before the connection so that it
    // outlives the handler that refers to it.
    bool noticed = false;
    const ScopedConnection watching(session.changed.connect([&] {
        noticed = noticed || session.externalChangeFile() == std::optional<std::string>(kAnalytics);
    }));
    writeProjectFile(kAnalytics, *changed);

    auto noticing = waitFor("external file change observation", kObservationSeconds, [&] { return noticed; });
    co_await std::move(noticing);
    const auto& selection = app_.selectionStore();
    // The oid taken before the write is the measure: the selection must name the same element
    // after the change.
    auto reselecting = waitFor("selection refresh after external file change", kObservationSeconds,
        [&] { return selection.selectedOid() == std::optional(paragraph.oid); });
    co_await std::move(reselecting);
    // The notice is dismissed before the original text goes back. That write is an outside change
    // as well, but the wait is over and the flag is already set.
    app_.dismissExternalChange();
    writeProjectFile(kAnalytics, before);
    co_return StepResult {Status::passed, std::string("selection refreshed after external change in ") + kAnalytics};
}

// Passes when the project works after a reopen, whatever happened to the navigation in between.
// The detail keeps the history, for example: killed 1 dev-server process(es); route still settled
// before reopen; recovered after reopen.
Task<std::pair<Phase3StepReport::Status, std::string>> Phase3ProfilingAutomationRunner::recoverFromDevServerCrash()
{
    const auto killed = killProcessesListedInTrackedPortFile("dev-server.port");
    std::string detail = "killed " + std::to_string(killed.size()) + " dev-server process(es)";
    // Either result is acceptable here, as a route may still settle after the kill. A failure is
    // therefore written into the detail instead of ending the step, except for cancellation.
    try {
        auto navigating = navigateProjectRoute(route("/customers"));
        co_await std::move(navigating);
        detail += "; route still settled before reopen";
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        detail += std::string("; post-kill navigation failed as expected: ") + error.what();
    }
    auto reopening = reopenProjectAndAwaitReady("dev-server-crash");
    co_await std::move(reopening);
    auto navigating = navigateProjectRoute(route("/customers"));
    co_await std::move(navigating);
    co_return StepResult {Status::passed, detail + "; recovered after reopen"};
}

Task<std::pair<Phase3StepReport::Status, std::string>> Phase3ProfilingAutomationRunner::recoverFromEngineCrash()
{
    const auto killed = killProcessesListedInTrackedPortFile("engine.port");
    const auto& engine = app_.engineProcess();
    const auto& session = app_.projectSessionStore();
    auto noticing = waitFor("engine crash observation", kEngineLossSeconds, [&] {
        if (engine.unexpectedExit() || session.startupError())
            return true;
        // A stopped engine alone is not enough: the session must have dropped the server address
        // too, otherwise polling goes on until the engine or session reports an error or the time
        // runs out.
        return !engine.isRunning() && !session.devServerURL();
    });
    co_await std::move(noticing);
    // Copied into a string before the reopen, since the engine and session it comes from then
    // start over. The order matches the wait above, with a plain text when neither gave a message.
    const std::string observed = engine.unexpectedExit() ? *engine.unexpectedExit()
        : session.startupError()                       ? session.startupError()->errorDescription()
                                                       : std::string("engine exit observed");
    auto reopening = reopenProjectAndAwaitReady("engine-crash");
    co_await std::move(reopening);
    auto navigating = navigateProjectRoute(route("/settings"));
    co_await std::move(navigating);
    co_return StepResult {Status::passed, "killed " + std::to_string(killed.size()) + " engine process(es); "
            + observed + "; recovered after reopen"};
}

// -- Syntax error, engine start failure ---------------------------------------------------------

Task<std::pair<Phase3StepReport::Status, std::string>> Phase3ProfilingAutomationRunner::recoverFromSyntaxError()
{
    auto opening = navigateProjectRoute(route("/analytics"));
    co_await std::move(opening);
    preservedProjectFiles_.preserve(kAnalytics);
    const std::string before = readProjectFile(kAnalytics);
    // Measured before the broken page is written. Later, it could skip the very lines that report
    // the fault; starting from zero would let old errors in the log pass for this one.
    const auto logBaseline = devServerLogSize();
    writeProjectFile(kAnalytics, syntaxBrokenPage(before));

    const auto& engine = app_.engineProcess();
    const auto& session = app_.projectSessionStore();
    // Collected anew at every poll, with the log read again from the same baseline, so a message
    // written in two parts is seen whole at the next look.
    const auto signals = [&] {
        return SyntaxFaultSignals {
            .syntaxIssues = app_.syntaxIssues(),
            .newLogText = devServerLogTextSince(logBaseline),
            .engineExit = engine.unexpectedExit(),
            .startupError = session.startupError() ? std::optional(session.startupError()->errorDescription())
                                                   : std::nullopt,
        };
    };
    auto observing = waitFor("syntax error observation", kFaultObservationSeconds,
        [&] { return syntaxFaultObserved(signals(), kAnalytics); });
    co_await std::move(observing);
    // The page is put back before any reopen, as a project opened with the broken page would meet
    // the same fault again.
    writeProjectFile(kAnalytics, before);

    std::string detail;
    // The fault may leave the engine running or take it down, and both can pass. Only an engine
    // exit or startup error calls for a reopen; otherwise the running server has to pick up the
    // restored page by itself.
    if (engine.unexpectedExit() || session.startupError()) {
        detail = engine.unexpectedExit() ? "engine exited after syntax error: " + *engine.unexpectedExit()
                                         : "startup error after syntax error: " + session.startupError()->errorDescription();
        auto reopening = reopenProjectAndAwaitReady("syntax-error");
        co_await std::move(reopening);
    } else {
        detail = "dev server reported the syntax fault without killing the engine";
    }
    // Passing through the dashboard makes the return to analytics a real change of route, which
    // loads the restored page instead of staying where the step began.
    for (const char* path : {"/dashboard", "/analytics"}) {
        auto navigating = navigateProjectRoute(route(path));
        co_await std::move(navigating);
    }
    co_return StepResult {Status::passed, detail + "; restored " + kAnalytics + " and reloaded analytics"};
}

Task<std::pair<Phase3StepReport::Status, std::string>> Phase3ProfilingAutomationRunner::recoverFromEngineStartFailure()
{
    // Both files are read and journalled before either is removed, so a
    // configuration that cannot be read leaves the project whole.
    const std::vector<std::string> configuration {"package.json", "next.config.ts"};
    for (const auto& file : configuration)
        preservedProjectFiles_.preserve(file);
    for (const auto& file : configuration) {
        const auto path = projectFilePath(file);
        std::error_code error;
        // A file that does not exist is skipped, so a project without one of the two still goes
        // through. The error code overload of remove reports failure as a value, which puts the
        // file's name in the message.
        if (std::filesystem::exists(path) && !std::filesystem::remove(path, error))
            throw Phase3AutomationError::unexpectedState("Could not remove " + file + ": " + error.message());
    }

    auto closing = app_.closeProject(false);
    co_await std::move(closing);
    co_await sleepFor(kReopenPause);
    // Opened directly and not through reopenProjectAndAwaitReady, which would wait for a ready
    // preview that this fault is meant to prevent. Here the startup error is the awaited result.
    options_.openProject(config_.projectPath);
    const auto& session = app_.projectSessionStore();
    auto observing = waitFor("engine start failure observation", kFaultObservationSeconds,
        [&] { return session.startupError().has_value(); });
    co_await std::move(observing);
    // Saved before the project is opened again, because the startup error belongs to the failed
    // start. An empty description is replaced so that the step's detail still says something.
    const std::string message = session.startupError()->errorDescription().empty()
        ? std::string("startup failure observed")
        : session.startupError()->errorDescription();

    // Has to finish before the reopen, which would otherwise fail for want of the same two files.
    auto restoring = restorePreservedProjectFiles(true);
    co_await std::move(restoring);
    auto reopening = reopenProjectAndAwaitReady("engine-start-failure");
    co_await std::move(reopening);
    auto navigating = navigateProjectRoute(route("/settings"));
    co_await std::move(navigating);
    co_return StepResult {Status::passed, message + "; recovered after restoring package.json and next.config.ts"};
}

// -- Slow HMR -----------------------------------------------------------------------------------

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::recoverFromSlowHmr()
{
    // Writes a slow variant of the analytics page, moves to another route, and then times how long
    // the page takes to appear when visited. Up to two attempts are made, and the page is restored
    // before success or failure is decided.
    preservedProjectFiles_.preserve(kAnalytics);
    const std::string before = readProjectFile(kAnalytics);
    writeProjectFile(kAnalytics, slowHmrAnalyticsPage(before));
    auto leaving = navigateProjectRoute(route("/dashboard"));
    co_await std::move(leaving);

    std::optional<double> settledMs;
    // Declared outside the loop because the outcome reports which attempt succeeded. After a break
    // it is 1 or 2; if no attempt works it ends at 3, so the error text uses the constant instead.
    int attempt = 1;
    for (; attempt <= kSlowHmrAttempts; ++attempt) {
        const auto start = currentClock().now();
        // A new identifier in the query gives every attempt an address of its own, so a retry is a
        // new request and not a repeat of the one that did not settle.
        const std::string probePath = "/analytics?__plivar_slow_hmr_probe=" + uppercaseUUID();
        navigatePreviewPath(probePath, "recovery-slow-hmr");
        auto surfacing = pollUntil(kSlowHmrAttemptSeconds, std::function<Task<bool>()>([this]() -> Task<bool> {
            auto probing = canvasPageSnapshot();
            const auto page = co_await std::move(probing);
            // Path and heading must both match. The path alone would also be true while the page
            // still shows its earlier content; the heading tells that the rewritten page has
            // rendered.
            co_return page && normalizedRoutePath(page->pathname) == "/analytics"
                && page->headingText == std::optional<std::string>("Analytics Slow HMR Probe");
        }));
        if (co_await std::move(surfacing)) {
            // Runs from just before the navigation until a poll saw the heading, so it includes
            // the wait for that poll. Time lost in an earlier attempt is not counted, as each
            // attempt starts its own clock.
            settledMs = std::chrono::duration<double, std::milli>(currentClock().now() - start).count();
            break;
        }
        report_.notes.push_back("Slow HMR probe attempt " + std::to_string(attempt)
            + " did not surface delayed heading for " + probePath);
        // Leaves the analytics route so that the next attempt begins from elsewhere, as the first
        // one did.
        auto returning = navigateProjectRoute(route("/dashboard"));
        co_await std::move(returning);
        co_await sleepFor(kSlowHmrRetryPause);
    }

    // Comes before the check on the result, so the page is already restored when the step fails
    // for lack of a heading.
    writeProjectFile(kAnalytics, before);
    auto returning = navigateProjectRoute(route("/dashboard"));
    co_await std::move(returning);
    if (!settledMs)
        throw Phase3AutomationError::unexpectedState("Slow HMR probe never surfaced delayed analytics heading after "
            + std::to_string(kSlowHmrAttempts) + " attempt(s)");
    co_return slowHmrOutcome(*settledMs, attempt);
}

} // namespace plivar
