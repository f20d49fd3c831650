// The root object's side of automation: the AutomatedApplication it hands to
// the UI-test command executor and the profiling runner, and the UI-test
// bridge operations it names, each carried out by the executor.
#include "Plivar/App/AppStateAutomation.hpp"

#include "Plivar/Interfaces/EngineServing.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "PlivarAutomationSupport/LaunchAutomationCoordinator.hpp"

#include <utility>

namespace plivar {

// Builds two long-lived objects on demand and routes automation calls through them in a loop. A
// UI-test call on AppState goes to the command executor, the executor is constructed with the
// adapter returned here, and the adapter's methods lead back to the AppState that the adapter was
// built on. Asking for the executor creates the adapter first, so callers need no set-up order
// between the two. Each is held in an AppState member and reused by later calls. Adapter methods
// work on the application's own state, so what automation changes is what the running application
// sees.
AutomatedApplication& AppState::automatedApplication()
{
    // The member is assigned only after construction succeeds. If the constructor throws, it stays
    // null and the next call tries again.
    if (!automation_)
        automation_ = std::make_unique<Automation>(*this);
    return *automation_;
}

UITestCommandExecutor& AppState::uiTestCommandExecutor()
{
    // The nested call fills automation_ while the constructor argument is being evaluated, so the
    // adapter exists before the executor does. On a second call the pointer is set and both steps
    // are skipped.
    if (!uiTestCommandExecutor_)
        uiTestCommandExecutor_ = std::make_unique<UITestCommandExecutor>(automatedApplication());
    return *uiTestCommandExecutor_;
}

// -- UI-test bridge commands ------------------------------------------------------------------------

Task<UITestBridgeResponseEnvelope> AppState::executeUITestBridgeCommand(UITestBridgeCommandEnvelope command)
{
    // This is a plain function returning the executor's task, not a coroutine. The executor is
    // therefore looked up, and built if need be, at the moment of the call rather than when the
    // task is awaited.
    return uiTestCommandExecutor().execute(std::move(command));
}

UITestBridgeCommandExecutor AppState::uiTestBridgeCommandExecutor()
{
    return uiTestCommandExecutor().commandExecutor();
}

void AppState::startUITestBridgeIfConfigured()
{
    // The argument is evaluated before startIfConfigured runs, so the executor and its adapter
    // come into being even if the coordinator then decides not to start. The coordinator member
    // must already be set when this is called.
    uiTestBridgeCoordinator_->startIfConfigured(uiTestBridgeCommandExecutor());
}

Task<std::optional<std::string>> AppState::uiTestSelectCanvasElement(std::vector<std::string> labels)
{
    // The list is taken by value and moved on, so the caller's strings need not outlive the call.
    // The argument type separates this overload from the later one, which takes a single oid with
    // a timeout and yields a bool.
    return uiTestCommandExecutor().selectCanvasElement(std::move(labels));
}

Task<std::optional<std::string>> AppState::uiTestClickCanvasElement(std::vector<std::string> labels)
{
    return uiTestCommandExecutor().clickCanvasElement(std::move(labels));
}

Task<std::optional<std::string>> AppState::uiTestSetCanvasTextValue(std::vector<std::string> labels, std::string value)
{
    return uiTestCommandExecutor().setCanvasTextValue(std::move(labels), std::move(value));
}

Task<std::optional<std::string>> AppState::uiTestChooseCanvasOption(std::vector<std::string> triggerLabels,
                                                                    std::vector<std::string> optionLabels,
                                                                    double timeoutSeconds)
{
    // Both lists have the same type, so the compiler won't catch a swap: trigger labels come
    // first, option labels second.
    return uiTestCommandExecutor().chooseCanvasOption(std::move(triggerLabels), std::move(optionLabels),
                                                      timeoutSeconds);
}

Task<bool> AppState::uiTestSelectCanvasElement(std::string oid, double timeoutSeconds)
{
    return uiTestCommandExecutor().selectCanvasElement(std::move(oid), timeoutSeconds);
}

Task<bool> AppState::uiTestClearSelectedTextColorClass(double timeoutSeconds)
{
    return uiTestCommandExecutor().clearSelectedTextColorClass(timeoutSeconds);
}

Task<bool> AppState::uiTestApplySelectedTextColorUtility(std::string utility, double timeoutSeconds)
{
    return uiTestCommandExecutor().applySelectedTextColorUtility(std::move(utility), timeoutSeconds);
}

Task<std::optional<AppState::UITestEditableTextColorSelection>> AppState::uiTestResolveEditableTextColorSelection(
    double timeoutSeconds)
{
    return uiTestCommandExecutor().resolveEditableTextColorSelection(timeoutSeconds);
}

Task<std::optional<std::vector<AppState::UITestClassCandidate>>> AppState::uiTestTextColorClassCandidates(
    std::string oid)
{
    // The optional passes through untouched, which keeps "no result" distinct from an empty
    // candidate list.
    return uiTestCommandExecutor().textColorClassCandidates(std::move(oid));
}

// -- AutomatedApplication ------------------------------------------------------------------------------

TreeState& AppState::Automation::treeState() { return app_.treeState(); }
// The store accessors hand out references, not copies, so a write through one lands directly in
// the application's store. Such a reference must not be kept beyond the life of the AppState.
ProjectSessionStore& AppState::Automation::projectSessionStore() { return app_.projectSessionStore(); }
WindowUIStore& AppState::Automation::windowUIStore() { return app_.windowUIStore(); }
NavigationStore& AppState::Automation::navigationStore() { return app_.navigationStore(); }
ScenarioLabStore& AppState::Automation::scenarioLabStore() { return app_.scenarioLabStore(); }
SelectionStore& AppState::Automation::selectionStore() { return app_.selectionStore(); }
EditingStore& AppState::Automation::editingStore() { return app_.editingStore(); }
EngineServing& AppState::Automation::engineService() { return app_.engineService(); }
EngineProcessManager& AppState::Automation::engineProcess() { return app_.engineProcess(); }
CanvasBridging& AppState::Automation::canvasBridge() { return app_.canvasBridge(); }
const std::vector<SyntaxIssue>& AppState::Automation::syntaxIssues() const { return app_.syntaxIssues(); }

const std::optional<UITestLaunchConfiguration>& AppState::Automation::uiTestLaunchConfig() const
{
    // Read straight from the coordinator member, which a nested class may reach even when it is
    // private. The coordinator must exist by then.
    return app_.launchAutomationCoordinator_->uiTestLaunchConfig();
}

std::shared_ptr<DialogPresenting> AppState::Automation::exchangeDialogPresenter(
    std::shared_ptr<DialogPresenting> presenter)
{
    // Installs the new presenter and returns the previous one in a single step, so the caller can
    // put it back. With A installed, passing B returns A; passing A later restores it and returns
    // B. A null pointer is stored like any other value.
    return std::exchange(app_.dialogPresenter_, std::move(presenter));
}

void AppState::Automation::record(const std::string& category, const std::string& message,
                                  std::map<std::string, std::optional<std::string>> metadata)
{
    // A metadata key may carry an empty optional, which is not the same as the key being absent;
    // the map is moved on with both cases intact.
    app_.record(category, message, std::move(metadata));
}

void AppState::Automation::openProject(const std::string& path) { app_.openProject(path); }
Task<bool> AppState::Automation::closeProject(bool cancelAutomationTask) { return app_.closeProject(cancelAutomationTask); }
void AppState::Automation::dismissExternalChange() { app_.dismissExternalChange(); }

std::optional<std::string> AppState::Automation::previewURL() const { return app_.previewURL(); }
void AppState::Automation::setMode(bool interactive) { app_.setMode(interactive); }

void AppState::Automation::beginPreviewNavigation(const std::optional<std::string>& url, const std::string& source,
                                                  PreviewNavigationMode mode)
{
    app_.beginPreviewNavigation(url, source, mode);
}

void AppState::Automation::openProjectNavigatorItem(const ProjectNavigatorItem& item,
                                                    const std::optional<std::string>& relativeLocation)
{
    app_.openProjectNavigatorItem(item, relativeLocation);
}

void AppState::Automation::applyScenario(const ScenarioDefinition& scenario,
                                         const std::optional<SavedScenarioPreset>& preset)
{
    app_.applyScenario(scenario, preset);
}

void AppState::Automation::handleBridgeMessage(const BridgeMessage& message) { app_.handleBridgeMessage(message); }

Task<CanvasScriptValue> AppState::Automation::evaluateCanvasJavaScript(std::string script)
{
    return app_.evaluateCanvasJavaScript(std::move(script));
}

Task<std::optional<std::string>> AppState::Automation::evaluateCanvasStringQuietly(std::string script)
{
    return app_.evaluateCanvasStringQuietly(std::move(script));
}

PreviewSignIn AppState::Automation::previewSignIn() { return app_.previewSignIn(); }

void AppState::Automation::applyInspectorEdit(const std::string& newClassName) { app_.applyInspectorEdit(newClassName); }
void AppState::Automation::swapSelectedImage(const std::string& relativePath) { app_.swapSelectedImage(relativePath); }
void AppState::Automation::swapSelectedIcon(const std::string& iconName) { app_.swapSelectedIcon(iconName); }

void AppState::Automation::applyPromotedColorEdit(const std::string& tokenID, const std::string& value)
{
    app_.applyPromotedColorEdit(tokenID, value);
}

Task<IconCatalog> AppState::Automation::loadIconCatalog(IconProvider provider) { return app_.loadIconCatalog(provider); }

void AppState::Automation::requestCanvasTextEditing(const std::optional<std::string>& preferredText)
{
    app_.requestCanvasTextEditing(preferredText);
}

void AppState::Automation::handleMoveRequest(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                                             const std::optional<RuntimeNodeRef>& insertBefore,
                                             const std::optional<std::string>& traceId,
                                             std::optional<double> clientTimestampMs, bool canvasAlreadyUpdated)
{
    // Nothing is checked or defaulted here. An absent insertBefore, traceId or timestamp stays
    // absent, so a missing time never turns into 0. Source and target parent share a type, which
    // makes their order matter.
    app_.handleMoveRequest(source, targetParent, insertBefore, traceId, clientTimestampMs, canvasAlreadyUpdated);
}

void AppState::Automation::updateDesignToken(const DesignToken& token) { app_.updateDesignToken(token); }
// Undo and redo act on the same AppState that receives the edits above; the adapter keeps no edit
// history of its own.
void AppState::Automation::undo() { app_.undo(); }
void AppState::Automation::redo() { app_.redo(); }

} // namespace plivar
