// The UI-test bridge commands: executing a command, finding and working
// elements of the canvas page by their labels and the text-colour commands.
#include "Plivar/Automation/UITestCommandExecutor.hpp"

#include "Plivar/Automation/PreviewSignIn.hpp"
#include "Plivar/Automation/UITestError.hpp"
#include "Plivar/Automation/Redaction.hpp"
#include "Plivar/Automation/UITestPageScripts.hpp"
#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/Inspector/ReplaceClass.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "PlivarAutomationSupport/UITestLaunchConfiguration.hpp"
#include "Plivar/Models/UserCharacters.hpp"
#include "Support/Json.hpp"
#include "Support/Deadline.hpp"
#include "Support/ScopedConnection.hpp"
#include "Support/Strings.hpp"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace plivar {

namespace {

using namespace std::chrono_literals;

// These limits apply when a command brings no timeoutSeconds of its own.
constexpr double kLoginTimeoutSeconds = 20;
constexpr double kRouteTimeoutSeconds = 20;
constexpr double kTextColorTimeoutSeconds = 6;
constexpr double kSettleTimeoutSeconds = 12;
constexpr double kOptionTimeoutSeconds = 6;

constexpr auto kWaitPollInterval = 100ms;
// Commands that have no state to wait for use this fixed pause, so that the page can react before
// the answer's snapshot is taken.
constexpr auto kSettlePause = 250ms;
constexpr auto kOptionPollInterval = 200ms;
constexpr auto kSelectionPollInterval = 50ms;
constexpr auto kTextColorPollInterval = 50ms;

constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";


// Splits a class attribute into its tokens, keeping their order and any duplicates: "  p-4
// text-red-500 " gives "p-4" and "text-red-500". The result is compared with the raw tokens of a
// classification, where order matters.
std::vector<std::string> classTokens(std::string_view className)
{
    std::vector<std::string> tokens;
    std::size_t position = 0;
    while (position < className.size()) {
        const auto start = className.find_first_not_of(kWhiteSpace, position);
        // Only white space is left, so trailing blanks add no empty token.
        if (start == std::string_view::npos)
            break;
        auto end = className.find_first_of(kWhiteSpace, start);
        if (end == std::string_view::npos)
            end = className.size();
        tokens.emplace_back(className.substr(start, end - start));
        position = end;
    }
    return tokens;
}

// An absent list and an empty one are treated alike, so a command cannot go on to the page with
// nothing to match.
bool hasLabels(const std::optional<std::vector<std::string>>& labels)
{
    return labels && !labels->empty();
}

// The inspector's classification of the selection, when it holds one.
const ParsedTailwindClasses* inspectorClassification(const SelectionStore& selection)
{
    // There are two levels to pass: the state may not be resolved, and a resolved state may hold
    // no classification. The pointer leads into the store's data, so callers use it before their
    // next co_await and fetch it again afterwards.
    const auto* parsed = selection.inspectorStore().snapshot().parsedClassesState.resolvedValue();
    return parsed && *parsed ? &**parsed : nullptr;
}

std::optional<UITestCanvasPageSnapshot> redacted(std::optional<UITestCanvasPageSnapshot> snapshot,
                                                 const std::optional<std::string>& secret)
{
    // Without a secret, or with an empty one, there is nothing to look for and the page is
    // returned as it is.
    if (!snapshot || !secret || secret->empty())
        return snapshot;
    // These are the page's text fields that go into the answer. A new text field in the snapshot
    // has to be added here as well, or a password shown in it would be sent back. The qualified
    // call is needed because this function's own name hides the outer one.
    for (auto* field : {&snapshot->href, &snapshot->pathname, &snapshot->title, &snapshot->headingText,
                        &snapshot->alertText})
        if (*field)
            *field = ::plivar::redacted(std::move(**field), secret);
    return snapshot;
}

Task<UITestBridgeResponseEnvelope> answerLostAppState(UITestBridgeCommandEnvelope command)
{
    // A coroutine of its own lets the plain lambda in commandExecutor return a task without
    // touching the executor. The command is taken by value and so lives as long as the task.
    co_return UITestBridgeCoordinator::lostAppStateResponse(command);
}

// A pause whose cancellation is not a failure: the command goes on.
Task<void> settlePause()
{
    try {
        co_await sleepFor(kSettlePause);
    } catch (const TaskCancelled&) {
    }
}

} // namespace

// -- Executing a command ------------------------------------------------------------------------

UITestBridgeCommandExecutor UITestCommandExecutor::commandExecutor()
{
    // The lambda may outlive the executor. It holds a weak reference to alive_, which expires with
    // the executor, and tests it before using `this`.
    std::weak_ptr<char> alive = alive_;
    return [this, alive](UITestBridgeCommandEnvelope command) -> Task<UITestBridgeResponseEnvelope> {
        if (!alive.lock())
            return answerLostAppState(std::move(command));
        // The lambda itself is not a coroutine: it passes on a task made elsewhere, so no
        // suspended code depends on the lambda's own captures.
        return execute(std::move(command));
    };
}

UITestCommandExecutor::UITestCommandExecutor(AutomatedApplication& app)
    : app_(app)
{
}

Task<std::optional<UITestCanvasPageSnapshot>> UITestCommandExecutor::snapshotOrNone()
{
    try {
        // The sign-in object is kept in a local so that it lives until the snapshot has been
        // awaited.
        auto signIn = app_.previewSignIn();
        auto snapshotting = signIn.canvasPageSnapshot();
        co_return co_await std::move(snapshotting);
    } catch (const std::exception&) {
        // Also a cancelled task: the answer is still written, without a page.
    }
    co_return std::nullopt;
}

Task<UITestBridgeResponseEnvelope> UITestCommandExecutor::execute(UITestBridgeCommandEnvelope command)
{
    // The root object, and this executor with it, may be destroyed while a
    // command waits; a cancelled wait then must not touch either.
    std::weak_ptr<char> alive = alive_;
    // The name is copied now because it is needed after the waits, for the failure record.
    const std::string typeName(toString(command.type));
    // Only the login command carries a secret; nothing of it is logged.
    const auto secret = command.type == UITestBridgeCommandType::login ? command.password : std::nullopt;

    // The command's email and password are deliberately not among these fields. The value is
    // recorded as it came, so a secret must not travel in it.
    app_.record("ui-test.bridge.command", typeName,
           {
               {"id", command.id},
               {"path", command.path},
               {"labels", command.labels ? std::optional(joined(*command.labels, ",")) : std::nullopt},
               {"value", command.value},
               {"settlePreview",
                command.settlePreview ? std::optional<std::string>(*command.settlePreview ? "true" : "false")
                                      : std::nullopt},
           });

    // The text is carried out of the handler because co_await is not allowed inside a catch block,
    // and the failure answer still has to wait for a snapshot.
    std::string failure;
    try {
        auto running = run(command);
        auto outcome = co_await std::move(running);
        // The check comes after the wait and before the next use of the application. During the
        // wait the executor may have been destroyed, and then only this coroutine's own locals may
        // be used.
        if (!alive.lock())
            co_return UITestBridgeCoordinator::lostAppStateResponse(command);
        // The snapshot is taken after the command has run, so the answer shows the page as the
        // command left it.
        auto snapshotting = snapshotOrNone();
        auto snapshot = co_await std::move(snapshotting);
        // A command that found no match also arrives here, with ok false and its text as the
        // error. It leaves no "command-failed" record; that one is written for thrown errors only.
        UITestBridgeResponseEnvelope response {
            .id = command.id,
            .ok = outcome.ok,
            .error = outcome.ok ? std::nullopt : std::optional(redacted(outcome.error.value_or(""), secret)),
            .matchedLabel = outcome.ok ? outcome.matchedLabel : std::nullopt,
            .snapshot = redacted(std::move(snapshot), secret),
        };
        co_return response;
    } catch (const std::exception& error) {
        // The text is redacted before it is stored, so both the record and the answer below get
        // the redacted form.
        failure = redacted(error.what(), secret);
    }

    if (!alive.lock())
        co_return UITestBridgeCoordinator::lostAppStateResponse(command);
    app_.record("ui-test.bridge.command-failed", failure, {{"id", command.id}, {"type", typeName}});
    auto snapshotting = snapshotOrNone();
    auto snapshot = co_await std::move(snapshotting);
    co_return UITestBridgeResponseEnvelope {
        .id = command.id,
        .ok = false,
        .error = failure,
        .snapshot = redacted(std::move(snapshot), secret),
    };
}

// Failure has two forms. Missing input, a refused login form and timeouts are thrown, and execute
// records them; an element, option or colour that could not be matched or saved comes back as an
// outcome with ok false. The command is taken by value, so the lambdas that refer to it stay valid
// across the waits.
Task<UITestCommandExecutor::CommandOutcome> UITestCommandExecutor::run(UITestBridgeCommandEnvelope command)
{
    // The limit holds for a single wait, not for the whole command. Login uses it for submitting
    // the form and again for the page wait, so 20 seconds can add up to about 40.
    const auto limit = [&](double fallback) { return command.timeoutSeconds.value_or(fallback); };
    const auto noMatch = [](std::string text) { return CommandOutcome {.ok = false, .error = std::move(text)}; };
    const auto bridgeError = [](int code, const std::string& text) {
        return UITestError(UITestError::bridgeDomain, code, text);
    };

    switch (command.type) {
    case UITestBridgeCommandType::snapshot:
        // There is nothing to do here, because execute attaches a page snapshot to the answer of
        // any command.
        co_return CommandOutcome {};

    case UITestBridgeCommandType::login: {
        // An empty email or password passes this test; only an absent one is refused.
        if (!command.email || !command.password)
            throw bridgeError(1, "Missing login credentials for bridge command");
        const double timeout = limit(kLoginTimeoutSeconds);
        auto signIn = app_.previewSignIn();
        auto submitting = signIn.submitPasswordLoginWhenReady(*command.email, *command.password, timeout);
        const bool submitted = co_await std::move(submitting);
        if (!submitted)
            throw bridgeError(2, "Could not submit the password login form");
        const auto& launch = app_.uiTestLaunchConfig();
        const auto loginPath =
            PreviewSignIn::uiTestLoginPath(command.path, launch ? launch->authLoginPath : std::nullopt);
        auto waiting = waitForPage("authenticated preview route", timeout,
                                         [loginPath](const UITestCanvasPageSnapshot& page) {
                                             // Both conditions are needed. The path may change
                                             // while a password form is still shown, and the form
                                             // may be missing for a moment while the page is still
                                             // on the login path.
                                             return PreviewSignIn::normalizedUITestRoutePath(page.pathname)
                                                     != loginPath
                                                 && !page.hasPasswordLoginForm();
                                         });
        co_await std::move(waiting);
        co_return CommandOutcome {};
    }

    case UITestBridgeCommandType::navigate: {
        // The same normalised path builds the URL, names the wait and is compared with the page's
        // path, so a different spelling in the command does not make the wait time out.
        const auto path = PreviewSignIn::normalizedUITestRoutePath(command.path);
        const auto url = app_.projectSessionStore().previewURL(path);
        if (!url)
            throw bridgeError(3, "Could not build preview URL for " + path);
        app_.beginPreviewNavigation(url, "ui-test-bridge.navigate", PreviewNavigationMode::automatic);
        auto waiting = waitForPage("preview route " + path, limit(kRouteTimeoutSeconds),
                                         [path](const UITestCanvasPageSnapshot& page) {
                                             return PreviewSignIn::normalizedUITestRoutePath(page.pathname) == path;
                                         });
        co_await std::move(waiting);
        co_return CommandOutcome {};
    }

    case UITestBridgeCommandType::select: {
        if (!hasLabels(command.labels))
            throw bridgeError(4, "Missing element labels for select command");
        // This is the overload that takes labels; the one that takes an oid and a limit also waits
        // for the selection store to follow.
        auto selecting = selectCanvasElement(*command.labels);
        const auto label = co_await std::move(selecting);
        if (!label)
            co_return noMatch("No visible preview element matched labels: " + joined(*command.labels, ", "));
        co_await settlePause();
        co_return CommandOutcome {.matchedLabel = label};
    }

    case UITestBridgeCommandType::clearTextColor: {
        const double timeout = limit(kTextColorTimeoutSeconds);
        // savedClassEdit writes this flag through a reference. It lives in this coroutine, which
        // waits for the call to end, so the reference stays valid.
        bool cleared = false;
        auto clearing = savedClassEdit(
            [this, timeout] { return clearSelectedTextColorClass(timeout); }, cleared, timeout);
        // The two results answer different questions: the flag says whether an edit was applied,
        // the returned text why it was not saved. The flag is tested first, as there is no refusal
        // without an edit.
        const auto refusal = co_await std::move(clearing);
        if (!cleared)
            co_return noMatch("Selected element does not have a removable text color class");
        if (refusal)
            co_return noMatch("The text color class was not removed. " + *refusal);
        auto waiting = waitForState("inspector text color clears", timeout, [this] {
            // No classification at all also counts as cleared. The apply command below is stricter
            // and needs a classification that names the new colour.
            const auto* parsed = inspectorClassification(app_.selectionStore());
            return !parsed || !parsed->colors.text;
        });
        co_await std::move(waiting);
        co_return CommandOutcome {};
    }

    case UITestBridgeCommandType::applyTextColor: {
        // The value is the utility without its prefix: "red-500" becomes the class "text-red-500"
        // later on. Surrounding white space is dropped first, so a value of blanks is refused as
        // missing.
        const auto utility = trimmedWhitespaceAndNewlines(command.value.value_or(""));
        if (utility.empty())
            throw bridgeError(4, "Missing text color utility for applyTextColor command");
        const double timeout = limit(kTextColorTimeoutSeconds);
        bool applied = false;
        auto applying = savedClassEdit(
            [this, utility, timeout] { return applySelectedTextColorUtility(utility, timeout); }, applied,
            timeout);
        const auto refusal = co_await std::move(applying);
        if (!applied)
            co_return noMatch("Could not apply text color utility " + utility + " to the current selection");
        if (refusal)
            co_return noMatch("Text color utility " + utility + " was not saved. " + *refusal);
        auto waiting = waitForState("inspector text color applies", timeout, [this, utility] {
            // The classification names the colour without the "text-" prefix, so it is compared
            // with the bare utility and not with the class.
            const auto* parsed = inspectorClassification(app_.selectionStore());
            return parsed && parsed->colors.text == utility;
        });
        co_await std::move(waiting);
        co_return CommandOutcome {};
    }

    case UITestBridgeCommandType::click: {
        if (!hasLabels(command.labels))
            throw bridgeError(4, "Missing element labels for click command");
        auto clicking = clickCanvasElement(*command.labels);
        const auto label = co_await std::move(clicking);
        if (!label)
            co_return noMatch("No visible preview element matched labels: " + joined(*command.labels, ", "));
        if (command.settlePreview.value_or(false)) {
            // Both flags have to be down: the preview is neither loading nor waiting to be
            // rendered. The state is tested at once, so a click that starts no load returns
            // without a pause, and one that never settles ends in a timeout error.
            auto waiting = waitForState("preview settle after click", limit(kSettleTimeoutSeconds), [this] {
                return !app_.projectSessionStore().isPreviewLoading() && !app_.projectSessionStore().isAwaitingPreviewRender();
            });
            co_await std::move(waiting);
        } else {
            co_await settlePause();
        }
        co_return CommandOutcome {.matchedLabel = label};
    }

    case UITestBridgeCommandType::setText: {
        // The value has to be present but may be empty, and an empty text is passed on to the
        // field like any other.
        if (!hasLabels(command.labels) || !command.value)
            throw bridgeError(5, "Missing field labels or value for setText command");
        auto typing = setCanvasTextValue(*command.labels, *command.value);
        const auto label = co_await std::move(typing);
        if (!label)
            co_return noMatch("No visible editable preview field matched labels: " + joined(*command.labels, ", "));
        co_await settlePause();
        co_return CommandOutcome {.matchedLabel = label};
    }

    case UITestBridgeCommandType::chooseOption: {
        // Two sets of labels are needed, one for the element that opens the choice and one for the
        // option itself.
        if (!hasLabels(command.labels) || !hasLabels(command.optionLabels))
            throw bridgeError(6, "Missing trigger labels or option labels for chooseOption command");
        auto choosing = chooseCanvasOption(*command.labels, *command.optionLabels, limit(kOptionTimeoutSeconds));
        const auto label = co_await std::move(choosing);
        if (!label)
            co_return noMatch("Could not select any preview option matching labels: "
                              + joined(*command.optionLabels, ", "));
        co_await settlePause();
        co_return CommandOutcome {.matchedLabel = label};
    }
    }
    // Each case above returns or throws, so this is reached only by a type value outside the
    // listed ones. It is answered like a snapshot command.
    co_return CommandOutcome {};
}

// -- Waits ---------------------------------------------------------------------------------------

Task<void> UITestCommandExecutor::waitForPage(std::string description, double limitSeconds,
                                       std::function<bool(const UITestCanvasPageSnapshot&)> condition)
{
    auto signIn = app_.previewSignIn();
    const auto deadline = deadlineAfter(limitSeconds);
    // The condition is tried only while the deadline lies ahead, with no last try after it. At 100
    // ms between tries, a 20 second limit allows at most about 200.
    while (isBefore(deadline)) {
        auto snapshotting = signIn.canvasPageSnapshot();
        // A page that gives no snapshot counts as "not yet". An exception from the read is not
        // caught here and ends the wait, unlike in snapshotOrNone.
        const auto snapshot = co_await std::move(snapshotting);
        if (snapshot && condition(*snapshot))
            co_return;
        co_await sleepFor(kWaitPollInterval);
    }
    throw UITestError::timedOut(description);
}

Task<void> UITestCommandExecutor::waitForState(std::string description, double limitSeconds, std::function<bool()> condition)
{
    const auto deadline = deadlineAfter(limitSeconds);
    while (isBefore(deadline)) {
        // The condition runs before the first sleep, so a state that already holds costs no time.
        // It is called again after each pause and therefore has to read the stores afresh.
        if (condition())
            co_return;
        co_await sleepFor(kWaitPollInterval);
    }
    throw UITestError::timedOut(description);
}

// -- Canvas element automation ---------------------------------------------------------------------

Task<std::optional<std::string>> UITestCommandExecutor::evaluateLabelScript(std::string script)
{
    auto evaluation = app_.evaluateCanvasJavaScript(std::move(script));
    const auto value = co_await std::move(evaluation);
    // The scripts answer with the label they matched. Anything other than a string is reported as
    // no match; an empty string is passed through, and callers that mind it test for it.
    if (value && value->is_string())
        co_return value->get<std::string>();
    co_return std::nullopt;
}

Task<std::optional<std::string>> UITestCommandExecutor::selectCanvasElement(std::vector<std::string> labels)
{
    // The script is built before the task is returned, so the task owns its text and does not
    // depend on the labels.
    return evaluateLabelScript(UITestPageScripts::selectElement(labels));
}

Task<std::optional<std::string>> UITestCommandExecutor::clickCanvasElement(std::vector<std::string> labels)
{
    return evaluateLabelScript(UITestPageScripts::clickElement(labels));
}

Task<std::optional<std::string>> UITestCommandExecutor::setCanvasTextValue(std::vector<std::string> labels, std::string value)
{
    return evaluateLabelScript(UITestPageScripts::setTextValue(labels, value));
}

Task<std::optional<std::string>> UITestCommandExecutor::chooseCanvasOption(std::vector<std::string> triggerLabels,
                                                                    std::vector<std::string> optionLabels,
                                                                    double timeoutSeconds)
{
    auto clicking = clickCanvasElement(std::move(triggerLabels));
    const auto trigger = co_await std::move(clicking);
    // If the trigger was not found, no option is looked for, and the caller cannot tell this from
    // an option that never appeared.
    if (!trigger)
        co_return std::nullopt;
    // The time starts after the click on the trigger, so a slow click does not shorten the search
    // for the option.
    const auto deadline = deadlineAfter(timeoutSeconds);
    // The same script is run again on each pass, because options may appear only some time after
    // the trigger was clicked. With 6 seconds and 200 ms pauses that is at most about 30 tries.
    const auto script = UITestPageScripts::chooseOption(optionLabels);
    while (isBefore(deadline)) {
        auto choosing = evaluateLabelScript(script);
        auto label = co_await std::move(choosing);
        if (label && !label->empty())
            co_return label;
        // A cancelled task stops polling here instead of spinning to the deadline.
        co_await sleepFor(kOptionPollInterval);
    }
    co_return std::nullopt;
}

// Selects by oid in two stages: the page script has to answer true, and then the selection store
// has to show that oid. The second stage matters because later steps read the store, not the page.
Task<bool> UITestCommandExecutor::selectCanvasElement(std::string oid, double timeoutSeconds)
{
    CanvasScriptValue value;
    try {
        auto evaluation = app_.evaluateCanvasJavaScript(UITestPageScripts::selectElementByOid(oid));
        value = co_await std::move(evaluation);
    } catch (const TaskCancelled&) {
        // Cancellation has to pass through so that the whole command stops. Any other script error
        // just means that this element could not be selected.
        throw;
    } catch (const std::exception&) {
        co_return false;
    }
    if (!value || !value->is_boolean() || !value->get<bool>())
        co_return false;
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (isBefore(deadline)) {
        if (app_.selectionStore().selectedOid() == oid)
            co_return true;
        co_await sleepFor(kSelectionPollInterval);
    }
    // One last look covers a selection that arrived during the final pause.
    co_return app_.selectionStore().selectedOid() == oid;
}

// -- Text-colour commands ------------------------------------------------------------------------

Task<std::optional<ParsedTailwindClasses>> UITestCommandExecutor::classify(std::string className)
{
    // Asks the engine to sort the classes. An engine error gives no result, so callers can try
    // again or move on, while cancellation is passed up to end the command.
    try {
        auto parsing = app_.engineService().parseClasses(std::move(className));
        auto parsed = co_await std::move(parsing);
        co_return parsed;
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

Task<std::optional<std::string>> UITestCommandExecutor::selectedClassName()
{
    // The id is copied before the read so that it can be compared with the selection afterwards.
    const auto domId = app_.selectionStore().selectedDomId();
    if (!domId)
        co_return std::nullopt;
    // The page holds the element's classes as they are now; the selection's
    // copy is the fallback when the page cannot be read.
    auto reading = app_.canvasBridge().className(*domId);
    auto live = co_await std::move(reading);
    // If the selection moved while the page was being read, the classes belong to the earlier
    // element. Returning none keeps them from being taken for the new one's.
    if (app_.selectionStore().selectedDomId() != domId)
        co_return std::nullopt;
    if (live)
        co_return live;
    const auto& element = app_.selectionStore().selectedElement();
    if (element && element->className)
        co_return element->className;
    co_return std::nullopt;
}

Task<std::optional<std::vector<UITestCommandExecutor::ClassCandidate>>> UITestCommandExecutor::textColorClassCandidates(
    std::string oid)
{
    auto evaluation = app_.evaluateCanvasStringQuietly(UITestPageScripts::textColorClassCandidates(oid));
    const auto text = co_await std::move(evaluation);
    // No text from the page and text that cannot be used both end as none; an empty list means
    // that the page answered and had no candidate.
    if (!text)
        co_return std::nullopt;
    try {
        const auto json = parseJsonText(*text);
        if (!json.is_array())
            co_return std::nullopt;
        std::vector<ClassCandidate> candidates;
        for (const auto& item : json) {
            // An entry without one of the two fields throws, and the handler below then drops the
            // whole list, so callers never see part of one.
            ObjectReader reader(item);
            candidates.push_back({reader.required<std::string>("oid"), reader.required<std::string>("className")});
        }
        co_return candidates;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

Task<std::optional<UITestCommandExecutor::EditableTextColorSelection>> UITestCommandExecutor::resolveEditableTextColorSelection(
    double timeoutSeconds)
{
    auto& selection = app_.selectionStore();
    // The starting id is what the later answers are checked against, since the selection can
    // change during each wait.
    const auto startDomId = selection.selectedDomId();
    // A usable result needs a text colour that is not empty and a selected oid. The oid is read at
    // the time of the call, so this is called only after the check that the selection has not
    // moved.
    const auto selectionWith = [&](const ParsedTailwindClasses& parsed) -> std::optional<EditableTextColorSelection> {
        if (!parsed.colors.text || parsed.colors.text->empty() || !selection.selectedOid())
            return std::nullopt;
        return EditableTextColorSelection {*selection.selectedOid(), parsed, *parsed.colors.text};
    };

    auto reading = selectedClassName();
    const auto className = co_await std::move(reading);
    std::optional<std::vector<std::string>> tokens;
    if (className) {
        tokens = classTokens(*className);
        const auto* inspected = inspectorClassification(selection);
        // The inspector's answer is used only if it was made from exactly these tokens. If it
        // holds "p-4 text-red-500" while the page now has "p-4 text-blue-500", it is out of date
        // and the engine is asked instead.
        if (inspected && inspected->raw == *tokens) {
            if (auto found = selectionWith(*inspected))
                co_return found;
        } else {
            auto parsing = classify(*className);
            const auto parsed = co_await std::move(parsing);
            // Classes read before the selection moved belong to another element.
            if (selection.selectedDomId() != startDomId)
                co_return std::nullopt;
            if (parsed)
                if (auto found = selectionWith(*parsed))
                    co_return found;
        }
    }

    // The inspector may have classified the selection meanwhile; its answer
    // counts only when it is about the classes the element has now.
    if (const auto* inspected = inspectorClassification(selection); inspected && tokens && inspected->raw == *tokens)
        if (auto found = selectionWith(*inspected))
            co_return found;

    // The selected element has no text colour of its own that could be used, so the page is asked
    // for candidates related to it. The oid is copied because the selection may change further
    // down.
    const auto selectedOid = selection.selectedOid();
    if (!selectedOid)
        co_return std::nullopt;
    auto listing = textColorClassCandidates(*selectedOid);
    const auto candidates = co_await std::move(listing);
    if (!candidates)
        co_return std::nullopt;
    // Candidates are tried in the page's order, and the first that has a text colour and can be
    // selected wins. This moves the user's selection to that element, which the edit that follows
    // relies on.
    for (const auto& candidate : *candidates) {
        auto parsing = classify(candidate.className);
        const auto parsed = co_await std::move(parsing);
        if (!parsed || !parsed->colors.text || parsed->colors.text->empty())
            continue;
        // The selection is awaited before the result is returned, because the edit is applied
        // without naming an element.
        auto selecting = selectCanvasElement(candidate.oid, timeoutSeconds);
        const bool selected = co_await std::move(selecting);
        if (selected)
            co_return EditableTextColorSelection {candidate.oid, *parsed, *parsed->colors.text};
    }
    co_return std::nullopt;
}

Task<bool> UITestCommandExecutor::clearSelectedTextColorClass(double timeoutSeconds)
{
    const auto deadline = deadlineAfter(timeoutSeconds);
    // The deadline is looked at between tries only. A try that has begun runs to its end, and it
    // may spend up to the same limit on selecting a candidate.
    while (isBefore(deadline)) {
        auto resolving = resolveEditableTextColorSelection(timeoutSeconds);
        const auto target = co_await std::move(resolving);
        // No target may just mean that the selection or its classes are not ready, so the step
        // pauses for 50 ms and starts again until the time is up.
        if (!target) {
            co_await sleepFor(kTextColorPollInterval);
            continue;
        }
        // Passing no replacement removes the token: "p-4 text-red-500" with the utility "red-500"
        // becomes "p-4". The tokens come from the classification of the target, which may be a
        // candidate and not the element first selected.
        const auto tokens = replaceClass(target->parsedClasses.raw, "text-" + target->textUtility, std::nullopt);
        // Nothing is awaited between receiving the target and applying the edit, which leaves no
        // pause in which the selection could move.
        app_.editingStore().applyInspectorEdit(joinedClassName(tokens));
        co_return true;
    }
    co_return false;
}

Task<bool> UITestCommandExecutor::applySelectedTextColorUtility(std::string utility, double timeoutSeconds)
{
    const auto deadline = deadlineAfter(timeoutSeconds);
    const std::string newToken = "text-" + utility;
    while (isBefore(deadline)) {
        // The id is taken before the classes are read, and is compared with the selection once all
        // waits of this pass are over.
        const auto domId = app_.selectionStore().selectedDomId();
        auto reading = selectedClassName();
        const auto className = co_await std::move(reading);
        // The text colour being replaced is the one of the classes the
        // element has now: the inspector's classification only when it is of
        // exactly these classes, else the engine's.
        std::optional<std::vector<std::string>> tokens;
        std::optional<std::string> currentUtility;
        if (className) {
            tokens = classTokens(*className);
            const auto* inspected = inspectorClassification(app_.selectionStore());
            if (inspected && inspected->raw == *tokens) {
                // This may be absent, which is a valid answer: the element has no text colour yet
                // and the new class is added without replacing one.
                currentUtility = inspected->colors.text;
            } else {
                auto parsing = classify(*className);
                const auto parsed = co_await std::move(parsing);
                // If the engine gave no classification, the tokens are dropped so that this pass
                // is repeated. Going on would add the new colour beside an old one that was not
                // recognised.
                if (parsed)
                    currentUtility = parsed->colors.text;
                else
                    tokens.reset();
            }
        }
        // Tokens of an element that is no longer the selection must not be
        // written onto the new one.
        if (!tokens || !domId || app_.selectionStore().selectedDomId() != domId) {
            co_await sleepFor(kTextColorPollInterval);
            continue;
        }
        // With "p-4 text-red-500" and the utility "blue-500", the old token is "text-red-500" and
        // the new one "text-blue-500". Without a current colour the old token stays absent.
        std::optional<std::string> oldToken;
        if (currentUtility && !currentUtility->empty())
            oldToken = "text-" + *currentUtility;
        const auto edited = joinedClassName(replaceClass(*tokens, oldToken, newToken));
        // Where a user's edit would begin: the edit bench times from here,
        // not from the page read above that only the bridge needs.
        app_.record("ui-test.bridge.class-edit", "Applying the bridge's class edit", {{"className", edited}});
        app_.editingStore().applyInspectorEdit(edited);
        co_return true;
    }
    co_return false;
}

// Runs an edit step and then follows its edit until it is saved or refused. The return value is
// the reason for a refusal, and none when there is nothing to report; `made` tells the caller
// whether the step applied an edit at all.
Task<std::optional<std::string>> UITestCommandExecutor::savedClassEdit(std::function<Task<bool>()> edit, bool& made,
                                                                double timeoutSeconds)
{
    // The edit the step queues, and the save runs begun by then: the first
    // run begun after it decides its fate. A run already under way when it
    // was queued does not include it.
    auto& editing = app_.editingStore();
    auto& queue = editing.actionQueue();
    std::optional<EditAction> queued;
    std::uint64_t runsBegun = 0;
    // The starting size is needed because edits from before this step may still be waiting in the
    // queue.
    std::size_t size = queue.pending().size();
    {
        // The handler refers to locals of this coroutine, so the connection is confined to this
        // block. It ends when the step is done and also when the step throws.
        const ScopedConnection watch(queue.changed.connect([&] {
            // Growth means that an edit was added at the back. If several are added during the
            // step, the last one is followed, together with the number of runs begun at that
            // moment.
            if (queue.pending().size() > size) {
                queued = queue.pending().back();
                runsBegun = editing.saveRunsBegun();
            }
            // The size is updated on shrinking too. If a save takes the queue from 2 to 1 and an
            // edit then brings it back to 2, that growth would otherwise go unnoticed.
            size = queue.pending().size();
        }));
        auto running = edit();
        // The flag is set before the save is looked at, so the caller can read it whichever way
        // this function returns.
        made = co_await std::move(running);
    }
    // Nothing queued: the element already had these classes.
    if (!made || !queued)
        co_return std::nullopt;
    // The limit starts anew here, so the edit step and its save may each take the full time.
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (isBefore(deadline)) {
        const auto& pending = queue.pending();
        // The edit counts as saved once it is no longer among the pending ones. This is tested
        // before the run counters, so a finished save is not mistaken for a refusal.
        if (std::find(pending.begin(), pending.end(), *queued) == pending.end())
            co_return std::nullopt;
        // If 3 runs had begun when the edit was queued, the third may still have been under way
        // without it. Only when 4 have ended has a run that could include the edit finished, hence
        // the strict comparison.
        if (editing.saveRunsEnded() > runsBegun) {
            // Still queued after its save run: refused, or blocked behind an
            // earlier edit that failed, or never sent.
            const auto& failed = editing.failedEdit();
            co_return failed ? failed->message : std::string("No project is open to save it in.");
        }
        co_await sleepFor(kTextColorPollInterval);
    }
    // Running out of time is thrown and not returned as a refusal, because the edit is still
    // queued and its outcome is unknown.
    throw UITestError::timedOut("the edit's save");
}

} // namespace plivar
