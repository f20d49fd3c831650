#pragma once
// Carries out the UI-test bridge's commands. A UI test drives the running
// application through the bridge files: each command acts through the entry
// points a user's gestures reach (a canvas selection, the inspector's class
// edit, a preview navigation) and is answered with a fresh snapshot of the
// page. Failures are answers with `ok` false, never exceptions (only
// TaskCancelled passes). Commands run one at a time; their waits poll the
// stores every 100 ms. A cancelled task stops polling at its next sleep
// instead of spinning on to its deadline.
//
// Values from a test reach page scripts only as JSON literals. Sign-in
// credentials are typed only into a page of the development server's origin,
// and the password never reaches the diagnostic log, the preview event log or
// a response (error texts are redacted).
//
// Owned by the root object, which it reaches through AutomatedApplication
// only. A command waiting when the executor goes away answers "UI test
// bridge lost its app state" and touches nothing more. Main loop only.

#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "PlivarAutomationSupport/UITestBridgeCoordinator.hpp"
#include "PlivarAutomationSupport/UITestCanvasPageSnapshot.hpp"
#include "Support/Async.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class AutomatedApplication;

class UITestCommandExecutor {
public:
    // The element whose text colour the clear command removes.
    struct EditableTextColorSelection {
        std::string oid;
        ParsedTailwindClasses parsedClasses;
        // Without the "text-" prefix; never empty.
        std::string textUtility;

        bool operator==(const EditableTextColorSelection&) const = default;
    };
    // One element between the selection and the document root, as the page
    // reports it; decoded from {"oid", "className"} (both required).
    struct ClassCandidate {
        std::string oid;
        std::string className;

        bool operator==(const ClassCandidate&) const = default;
    };

    explicit UITestCommandExecutor(AutomatedApplication& app);
    UITestCommandExecutor(const UITestCommandExecutor&) = delete;
    UITestCommandExecutor& operator=(const UITestCommandExecutor&) = delete;

    // Carries out one bridge command; never throws but TaskCancelled.
    Task<UITestBridgeResponseEnvelope> execute(UITestBridgeCommandEnvelope command);
    // The executor handed to the bridge: holds this object weakly and
    // answers "UI test bridge lost its app state" once it is gone.
    UITestBridgeCommandExecutor commandExecutor();

    // Canvas element automation: the label operations answer the matched
    // element's own normalised label, or none; a script error is thrown.
    Task<std::optional<std::string>> selectCanvasElement(std::vector<std::string> labels);
    Task<std::optional<std::string>> clickCanvasElement(std::vector<std::string> labels);
    Task<std::optional<std::string>> setCanvasTextValue(std::vector<std::string> labels, std::string value);
    // Clicks the trigger, then polls for the option every 200 ms.
    Task<std::optional<std::string>> chooseCanvasOption(std::vector<std::string> triggerLabels,
                                                        std::vector<std::string> optionLabels,
                                                        double timeoutSeconds);
    // Selects the first element carrying `oid` and waits until the selection
    // store has it; false on any failure.
    Task<bool> selectCanvasElement(std::string oid, double timeoutSeconds);

    // Text-colour commands: true once the class edit was made. The class
    // list is always rebuilt from the selected element's current classes
    // (read from the page, else the selection's), never from an older copy.
    Task<bool> clearSelectedTextColorClass(double timeoutSeconds);
    Task<bool> applySelectedTextColorUtility(std::string utility, double timeoutSeconds);
    // Runs one of the two above (`made` gets its answer) and then waits for
    // the save of the class edit it queued: none once saved (or when nothing
    // was queued), else why it was not saved. Past `timeoutSeconds` of
    // waiting it throws a time-out.
    Task<std::optional<std::string>> savedClassEdit(std::function<Task<bool>()> edit, bool& made,
                                                    double timeoutSeconds);
    // The selected element when its current classes carry a text colour,
    // else the nearest instrumented ancestor that does (selected in the
    // canvas on the way).
    Task<std::optional<EditableTextColorSelection>> resolveEditableTextColorSelection(double timeoutSeconds);
    Task<std::optional<std::vector<ClassCandidate>>> textColorClassCandidates(std::string oid);

private:
    struct CommandOutcome {
        bool ok = true;
        std::optional<std::string> error;
        std::optional<std::string> matchedLabel;
    };
    Task<CommandOutcome> run(UITestBridgeCommandEnvelope command);
    Task<std::optional<UITestCanvasPageSnapshot>> snapshotOrNone();
    Task<void> waitForPage(std::string description, double limitSeconds,
                           std::function<bool(const UITestCanvasPageSnapshot&)> condition);
    Task<void> waitForState(std::string description, double limitSeconds, std::function<bool()> condition);
    Task<std::optional<std::string>> evaluateLabelScript(std::string script);
    Task<std::optional<std::string>> selectedClassName();
    Task<std::optional<ParsedTailwindClasses>> classify(std::string className);

    AutomatedApplication& app_;
    // Expires with the executor; a command that resumes after it checks it.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace plivar
