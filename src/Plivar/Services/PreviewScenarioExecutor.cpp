/*
 * Drives the preview through a recorded recipe as a chain of coroutines, each awaited before the
 * next begins. execute brings up the start route, then hands the steps in order to executeStep,
 * which checks a step's fields and passes it to a helper or a page script. The waiting helpers
 * share one loop shape: beforeDeadline, one attempt, pause. Failures travel as exceptions up
 * through execute, except that chooseOption and submitPasswordLogin return false and executeStep
 * turns that into an error. The object holds only its operations, so progress lives in the
 * coroutine frames.
 */
#include "Plivar/Services/PreviewScenarioExecutor.hpp"

#include "Plivar/Automation/UITestPageScripts.hpp"
#include "Plivar/Canvas/RouteLocations.hpp"
#include "Plivar/Canvas/URLComponents.hpp"
#include "Support/Strings.hpp"

#include <cmath>

namespace plivar {

namespace {

bool hasEntries(const std::optional<std::vector<std::string>>& list)
{
    // An absent list and an empty one both count as missing, so callers may read the list
    // unchecked after a true result.
    return list && !list->empty();
}

bool isTrue(const CanvasScriptValue& value)
{
    // Strict on purpose of type: only a boolean true passes, while no value, a number 1 or the
    // string "true" gives false. get<bool> is reached only once the value is known to be boolean.
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<std::string> originOf(const std::optional<std::string>& url)
{
    // No URL, an unparsable one and one without an origin all give none. Two such results would
    // compare equal, so a caller has to rule out none before comparing.
    const auto components = url ? URLComponents::parse(*url) : std::nullopt;
    return components ? components->origin() : std::nullopt;
}

} // namespace

// -- ExecutorError ----------------------------------------------------------------

ExecutorError::ExecutorError(Kind kind, std::string payload)
    : std::runtime_error(describe(kind, payload))
    , kind_(kind)
    , payload_(std::move(payload))
{
}

// Static because the constructor calls it for the base class, before the fields exist and before
// the payload is moved into its field.
std::string ExecutorError::describe(Kind kind, const std::string& payload)
{
    switch (kind) {
    case Kind::unsupportedStep:
        return "Scenario step type '" + payload + "' is not supported yet.";
    case Kind::missingStepField:
        return "Scenario step is missing required field '" + payload + "'.";
    case Kind::previewURLUnavailable:
        return "Could not build a preview URL for " + payload + ".";
    case Kind::timeout:
        return "Timed out waiting for " + payload + ".";
    case Kind::noVisibleElement:
        return "Could not find a visible element for " + payload + ".";
    case Kind::invalidTimeLimit:
        return "Scenario step has an invalid time limit.";
    case Kind::missingRecipe:
        return "This scenario does not have a replay recipe yet.";
    case Kind::missingInitialPath:
        return "This scenario needs an initial path before it can replay.";
    }
    return {};
}

// -- Executor ---------------------------------------------------------------------

PreviewScenarioExecutor::PreviewScenarioExecutor(Operations operations)
    : operations_(std::move(operations))
{
}

// Reads the three outcomes from one value: true is Clicked, a non-empty string is a Link with that
// address, and anything else, such as false or "", is none. click reports none as
// noVisibleElement, chooseOption as false.
std::optional<ClickResult> PreviewScenarioExecutor::decodeClickResult(const CanvasScriptValue& value)
{
    if (!value)
        return std::nullopt;
    if (value->is_string()) {
        auto address = value->get<std::string>();
        if (address.empty())
            return std::nullopt;
        return ClickResult {ClickResult::Link {std::move(address)}};
    }
    if (isTrue(value))
        return ClickResult {ClickResult::Clicked {}};
    return std::nullopt;
}

Task<void> PreviewScenarioExecutor::execute(ScenarioDefinition scenario)
{
    if (!scenario.recipe)
        throw ExecutorError(ExecutorError::Kind::missingRecipe);
    // routePath stands in only when the recipe has no initialPath. An initialPath that is present
    // but cannot be normalized does not fall back; it ends in missingInitialPath.
    const auto start = RouteLocations::normalizedRoutePath(
        scenario.recipe->initialPath ? scenario.recipe->initialPath : scenario.routePath);
    if (!start)
        throw ExecutorError(ExecutorError::Kind::missingInitialPath);
    navigate(*start, "scenario-initial:" + scenario.id);
    // Navigation returns before the page has loaded, so without this wait the first step could run
    // against the page shown before.
    co_await waitForLocation(*start, double(initialRouteTimeout.count()));
    for (const auto& step : scenario.recipe->steps)
        co_await executeStep(step, scenario.id);
}

Task<void> PreviewScenarioExecutor::executeStep(ScenarioRecipeStep step, std::string scenarioID)
{
    double limit = step.timeoutSeconds.value_or(defaultStepTimeoutSeconds);
    // Checked before the type, so a bad limit also fails a step that never waits, such as setText.
    // NaN passes any "less than" test unnoticed and is caught only by isfinite. 0 is allowed, but
    // a wait then finds its deadline already reached and makes no attempt.
    if (!std::isfinite(limit) || limit < 0)
        throw ExecutorError(ExecutorError::Kind::invalidTimeLimit);
    // 1000 becomes 600 and 30 stays 30. The cap also bounds the conversion to clock ticks in
    // deadlineAfter.
    limit = std::min(limit, longestStepTimeoutSeconds);

    // Builds the error without throwing it; each use below supplies the throw.
    const auto missing = [](const char* field) { return ExecutorError(ExecutorError::Kind::missingStepField, field); };
    const auto& type = step.type;
    if (type == "navigate") {
        const auto location = RouteLocations::normalizedRoutePath(step.path);
        if (!location)
            throw missing("path");
        navigate(*location, "scenario-step:" + scenarioID + ":navigate");
        co_await waitForLocation(*location, limit);
    } else if (type == "click") {
        if ((!step.selector || step.selector->empty()) && !hasEntries(step.labels))
            throw missing("selector or labels");
        // The move also takes the string that `type` refers to, so `type` must not be read after
        // this call.
        co_await click(std::move(step), std::move(scenarioID), limit);
    } else if (type == "setText") {
        if (!hasEntries(step.labels))
            throw missing("labels");
        // Only an absent value is an error; an empty string is passed on to the script.
        if (!step.value)
            throw missing("value");
        // One attempt without polling, so the limit is not used: a field that has not appeared yet
        // fails the step. A waitForElement step ahead of it gives the page time.
        auto evaluation = operations_.evaluateJavaScript(
            UITestPageScripts::matched(UITestPageScripts::setTextValue(*step.labels, *step.value)));
        if (!isTrue(co_await std::move(evaluation)))
            throw ExecutorError(ExecutorError::Kind::noVisibleElement, "editable field " + joined(*step.labels, ", "));
    } else if (type == "chooseOption") {
        if (!hasEntries(step.labels))
            throw missing("labels");
        if (!hasEntries(step.optionLabels))
            throw missing("optionLabels");
        const auto subject = "option " + joined(*step.optionLabels, ", ");
        if (!co_await chooseOption(*step.labels, *step.optionLabels, limit))
            throw ExecutorError(ExecutorError::Kind::noVisibleElement, subject);
    } else if (type == "login") {
        if (!step.email)
            throw missing("email");
        if (!step.password)
            throw missing("password");
        // False covers every reason an attempt can fail, such as a preview that never settles,
        // another origin or no form, so all of them are reported as a timeout.
        if (!co_await submitPasswordLogin(*step.email, *step.password, limit))
            throw ExecutorError(ExecutorError::Kind::timeout, "password login form");
    } else if (type == "waitForLocation") {
        const auto location = RouteLocations::normalizedRoutePath(step.path);
        if (!location)
            throw missing("path");
        co_await waitForLocation(*location, limit);
    } else if (type == "waitForElement") {
        // A non-empty selector wins over labels, as in click; an empty one counts as absent and
        // lets the labels decide.
        if (step.selector && !step.selector->empty())
            co_await waitForElement(UITestPageScripts::elementIsVisible(*step.selector), "element " + *step.selector,
                                    limit);
        else if (hasEntries(step.labels))
            co_await waitForElement(UITestPageScripts::labelsArePresent(*step.labels),
                                    "element labels " + joined(*step.labels, ", "), limit);
        else
            throw missing("selector or labels");
    } else {
        // Types are compared exactly, so "settext" ends here. They are not checked up front, so
        // the steps before this one have already run.
        throw ExecutorError(ExecutorError::Kind::unsupportedStep, type);
    }
}

// Only starts the load. Callers follow it with waitForLocation, which is what tells them that the
// page has arrived.
void PreviewScenarioExecutor::navigate(const std::string& location, const std::string& source)
{
    const auto url = operations_.buildPreviewURL(location);
    if (!url)
        throw ExecutorError(ExecutorError::Kind::previewURLUnavailable, location);
    operations_.beginPreviewNavigation(url, source, PreviewNavigationMode::forceFullLoad);
}

Task<void> PreviewScenarioExecutor::click(ScenarioRecipeStep step, std::string scenarioID, double timeoutSeconds)
{
    // When this is false, executeStep has already made sure that labels hold an entry, so they are
    // read below without a check.
    const bool bySelector = step.selector && !step.selector->empty();
    auto evaluation = operations_.evaluateJavaScript(bySelector ? UITestPageScripts::clickSelectorOrLink(*step.selector)
                                                                : UITestPageScripts::clickElementOrLink(*step.labels));
    const auto result = decodeClickResult(co_await std::move(evaluation));
    if (!result)
        throw ExecutorError(ExecutorError::Kind::noVisibleElement,
                            bySelector ? "selector " + *step.selector : "labels " + joined(*step.labels, ", "));
    // A click inside the page has no known destination, so the only thing to wait for is that the
    // preview settles. A link gives an address and is awaited by location instead.
    if (std::holds_alternative<ClickResult::Clicked>(result->outcome)) {
        co_await waitForPreviewSettle(timeoutSeconds);
        co_return;
    }
    // The page never follows a link itself: the preview goes to the same
    // path and query on the development server, whatever the link's host.
    const auto& address = std::get<ClickResult::Link>(result->outcome).address;
    const auto location = RouteLocations::normalizedRoutePath(address);
    if (!location)
        throw ExecutorError(ExecutorError::Kind::previewURLUnavailable, address);
    navigate(*location, "scenario-step:" + scenarioID + ":click");
    co_await waitForLocation(*location, timeoutSeconds);
}

Task<void> PreviewScenarioExecutor::waitForLocation(std::string location, double timeoutSeconds)
{
    // Both sides go through comparableLocation; comparing the raw strings would keep the loop
    // waiting over a mere trailing "/" or fragment.
    const auto awaited = RouteLocations::comparableLocation(location);
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (co_await beforeDeadline(deadline)) {
        auto snapshotting = operations_.currentSnapshot();
        const auto snapshot = co_await std::move(snapshotting);
        if (snapshot) {
            // pathname is used only when there is no href. A missing snapshot or an address that
            // cannot be normalized counts as not arrived yet, and polling goes on.
            const auto shown = RouteLocations::normalizedRoutePath(snapshot->href ? snapshot->href : snapshot->pathname);
            if (shown && RouteLocations::comparableLocation(*shown) == awaited)
                co_return;
        }
        co_await pause(waitPollInterval);
    }
    throw ExecutorError(ExecutorError::Kind::timeout, "preview route " + location);
}

Task<void> PreviewScenarioExecutor::waitForPreviewSettle(double timeoutSeconds)
{
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (co_await beforeDeadline(deadline)) {
        // Asked before the first pause, so a preview that is already settled ends the wait at
        // once.
        if (operations_.previewIsSettled())
            co_return;
        co_await pause(waitPollInterval);
    }
    throw ExecutorError(ExecutorError::Kind::timeout, "preview to settle");
}

Task<void> PreviewScenarioExecutor::waitForElement(std::string script, std::string subject, double timeoutSeconds)
{
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (co_await beforeDeadline(deadline)) {
        // Reset on each pass, so an evaluation that throws leaves it false and leads to another
        // try.
        bool found = false;
        try {
            auto evaluation = operations_.evaluateJavaScript(script);
            found = isTrue(co_await std::move(evaluation));
        } catch (const TaskCancelled&) {
            // Keeps a cancellation from being taken for an element that is not there yet.
            throw;
        } catch (const std::exception&) {
            // A selector the page cannot parse, or a page between loads:
            // not there yet.
        }
        if (found)
            co_return;
        // Stands outside the handler because C++ allows no co_await inside a catch block.
        co_await pause(waitPollInterval);
    }
    throw ExecutorError(ExecutorError::Kind::timeout, subject);
}

Task<bool> PreviewScenarioExecutor::chooseOption(std::vector<std::string> triggerLabels,
                                                 std::vector<std::string> optionLabels, double timeoutSeconds)
{
    auto opening = operations_.evaluateJavaScript(UITestPageScripts::clickElementOrLink(triggerLabels));
    // The trigger is clicked once and only the search for the option repeats. Unlike in
    // waitForElement, an evaluation that throws here or in the loop ends the step.
    if (!decodeClickResult(co_await std::move(opening)))
        co_return false;
    const auto script = UITestPageScripts::matched(UITestPageScripts::chooseOption(optionLabels));
    // Taken after the trigger's click, so the time spent on that click does not count against the
    // limit.
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (co_await beforeDeadline(deadline)) {
        auto evaluation = operations_.evaluateJavaScript(script);
        if (isTrue(co_await std::move(evaluation)))
            co_return true;
        co_await pause(optionPollInterval);
    }
    co_return false;
}

Task<bool> PreviewScenarioExecutor::submitPasswordLogin(std::string email, std::string password,
                                                        double timeoutSeconds)
{
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (co_await beforeDeadline(deadline)) {
        // The credentials are passed by reference; they live in this coroutine's frame, which
        // outlasts the awaited attempt.
        if (co_await attemptPasswordLogin(email, password))
            co_return true;
        // If attempts took no time, a limit of 1 s would give tries at 0, 0.3, 0.6 and 0.9 s; the
        // pass at 1.2 s finds the deadline gone.
        co_await pause(loginPollInterval);
    }
    co_return false;
}

Task<bool> PreviewScenarioExecutor::attemptPasswordLogin(const std::string& email, const std::string& password)
{
    // Credentials are typed only into a page of the development server; the
    // script checks the page's origin once more as it fills the form.
    const auto expectedOrigin = originOf(operations_.buildPreviewURL("/"));
    // Must come before the comparison below, where a missing expected origin would equal a page
    // without one.
    if (!expectedOrigin)
        co_return false;
    // A form submitted before the page has rendered reaches no script of
    // the page's own and is posted natively instead.
    if (!operations_.previewIsSettled())
        co_return false;
    // Taken anew for each attempt, since the page may have moved to another origin during the
    // pause.
    auto snapshotting = operations_.currentSnapshot();
    const auto snapshot = co_await std::move(snapshotting);
    if (!snapshot || originOf(snapshot->href) != expectedOrigin)
        co_return false;
    auto evaluation
        = operations_.evaluateJavaScript(UITestPageScripts::submitPasswordLogin(email, password, *expectedOrigin));
    co_return isTrue(co_await std::move(evaluation));
}

Task<void> PreviewScenarioExecutor::pause(std::chrono::milliseconds duration)
{
    // Calling an empty std::function throws, so the test decides between the given pause and the
    // default.
    if (operations_.sleep) {
        auto sleeping = operations_.sleep(duration);
        co_await std::move(sleeping);
    } else {
        co_await sleepFor(duration);
    }
}

Task<bool> PreviewScenarioExecutor::beforeDeadline(Deadline deadline)
{
    // Comes before the time check, so a replay that is both cancelled and out of time ends with
    // TaskCancelled and not with a timeout.
    co_await checkCancellation();
    // Reaching the deadline exactly already gives false. The deadline is looked at only between
    // attempts: one begun just before it still runs to its end and may succeed.
    co_return currentClock().now() < deadline;
}

PreviewScenarioExecutor::Deadline PreviewScenarioExecutor::deadlineAfter(double seconds)
{
    // Going through a double duration keeps fractions such as 0.5 s, cut to the clock's tick. The
    // seconds must be finite and within the clock's range, which executeStep ensures for step
    // limits.
    return currentClock().now()
        + std::chrono::duration_cast<Clock::TimePoint::duration>(std::chrono::duration<double>(seconds));
}

} // namespace plivar
