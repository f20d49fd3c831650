#pragma once
// Replays a scenario's recipe in the canvas: loads the recipe's first route
// with a forced full load, waits until the page shows it, then runs the
// steps one after another (navigate, click, setText, chooseOption, login,
// waitForLocation, waitForElement). The first failing step ends the replay;
// nothing is undone.
//
// The executor acts only through the six operations it is given. Scripts are
// built by UITestPageScripts, so every outside value (labels, a typed value,
// credentials, a selector) enters a script as a JSON literal. Sign-in
// credentials are typed only while the page is on the development server's
// origin (the origin of `buildPreviewURL("/")`); on any other page the login
// step keeps waiting and ends with its time limit.
//
// Waits poll on `currentClock()` (the manual clock in tests drives both the
// deadlines and the default pause): a pass checks for cancellation, stops at
// the deadline, makes one attempt and pauses 150 ms (locations, settling,
// elements), 200 ms (options) or 300 ms (the login form). A cancelled replay
// stops with TaskCancelled at its next pass. Locations are compared without
// their fragment and without one trailing "/" of the path.
//
// A step's limit is its `timeoutSeconds` (12 s when absent; more than 600 s
// counts as 600 s); a negative or non-finite one fails the step. The start
// route gets 20 s. No step field and no script text enters an error message
// made here; an evaluation failure is passed on as the page reported it.

#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"
#include "Plivar/Models/PreviewNavigationMode.hpp"
#include "Plivar/Models/ScenarioCatalogManifest.hpp"
#include "PlivarAutomationSupport/UITestCanvasPageSnapshot.hpp"
#include "Support/Async.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace plivar {

// A replay's own failures; what() is the text the user is shown.
class ExecutorError : public std::runtime_error {
public:
    enum class Kind {
        unsupportedStep,       // payload: the step's type
        missingStepField,      // payload: the missing field
        previewURLUnavailable, // payload: the route location
        timeout,               // payload: what was awaited
        noVisibleElement,      // payload: what was sought
        invalidTimeLimit,      // no payload
        missingRecipe,         // no payload
        missingInitialPath,    // no payload
    };

    ExecutorError(Kind kind, std::string payload = {});

    Kind kind() const noexcept { return kind_; }
    const std::string& payload() const noexcept { return payload_; }

    static std::string describe(Kind kind, const std::string& payload);

private:
    Kind kind_;
    std::string payload_;
};

// What a click script reports: the element was clicked, or it is a link
// whose absolute address is given (and which was not clicked).
struct ClickResult {
    struct Clicked {
        bool operator==(const Clicked&) const = default;
    };
    struct Link {
        std::string address;
        bool operator==(const Link&) const = default;
    };
    std::variant<Clicked, Link> outcome;

    bool operator==(const ClickResult&) const = default;
};

class PreviewScenarioExecutor {
public:
    static constexpr std::chrono::seconds initialRouteTimeout {20};
    static constexpr double defaultStepTimeoutSeconds = 12;
    static constexpr double longestStepTimeoutSeconds = 600;
    static constexpr std::chrono::milliseconds waitPollInterval {150};
    static constexpr std::chrono::milliseconds optionPollInterval {200};
    static constexpr std::chrono::milliseconds loginPollInterval {300};

    // All called on the main loop.
    struct Operations {
        // The address of a route location on the development server; none
        // when none can be made.
        std::function<std::optional<std::string>(const std::string& location)> buildPreviewURL;
        // Starts loading the URL in the canvas and returns at once.
        std::function<void(const std::optional<std::string>& url, const std::string& source, PreviewNavigationMode)>
            beginPreviewNavigation;
        // The script's completion value; throws what the page reported.
        std::function<Task<CanvasScriptValue>(std::string script)> evaluateJavaScript;
        // True when the preview is neither loading nor waiting to render.
        std::function<bool()> previewIsSettled;
        // The page's current address; none when none can be taken.
        std::function<Task<std::optional<UITestCanvasPageSnapshot>>()> currentSnapshot;
        // A pause; when empty, sleepFor on currentClock().
        std::function<Task<void>(std::chrono::milliseconds)> sleep;
    };

    explicit PreviewScenarioExecutor(Operations operations);

    // Runs the whole recipe. Throws ExecutorError, an evaluation failure or
    // TaskCancelled. The executor must outlive the returned task.
    Task<void> execute(ScenarioDefinition scenario);

    // What a click script's value means; none when nothing was found.
    static std::optional<ClickResult> decodeClickResult(const CanvasScriptValue& value);

private:
    using Deadline = Clock::TimePoint;

    Task<void> executeStep(ScenarioRecipeStep step, std::string scenarioID);
    void navigate(const std::string& location, const std::string& source);
    Task<void> waitForLocation(std::string location, double timeoutSeconds);
    Task<void> waitForPreviewSettle(double timeoutSeconds);
    Task<void> click(ScenarioRecipeStep step, std::string scenarioID, double timeoutSeconds);
    Task<bool> chooseOption(std::vector<std::string> triggerLabels, std::vector<std::string> optionLabels,
                            double timeoutSeconds);
    Task<bool> submitPasswordLogin(std::string email, std::string password, double timeoutSeconds);
    Task<bool> attemptPasswordLogin(const std::string& email, const std::string& password);
    Task<void> waitForElement(std::string script, std::string subject, double timeoutSeconds);
    Task<void> pause(std::chrono::milliseconds duration);
    // Checks for cancellation; false once the deadline has been reached.
    Task<bool> beforeDeadline(Deadline deadline);
    static Deadline deadlineAfter(double seconds);

    Operations operations_;
};

} // namespace plivar
