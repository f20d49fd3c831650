/*
 * Lets automation code that knows just the AutomatedApplication interface read and drive the
 * running application. The accessors hand out references, so a caller works on live state instead
 * of a copy. The remaining calls are commands: those returning void give no result to the caller,
 * while those returning a Task deliver theirs when awaited. The class keeps no state of its own
 * beyond the reference to the root object.
 */
#pragma once
// The root object as automation drives it: each operation forwards to the
// root object's own, so the UI-test command executor and the profiling runner
// take exactly the paths a user's gestures take. Owned by the root object.

#include "Plivar/App/AppState.hpp"
#include "Plivar/Interfaces/AutomatedApplication.hpp"

namespace plivar {

// As a member class it may reach the private members of AppState, so nothing there has to become
// public for automation's sake.
class AppState::Automation final : public AutomatedApplication {
public:
    explicit Automation(AppState& app)
        : app_(app)
    {
    }

    TreeState& treeState() override;
    ProjectSessionStore& projectSessionStore() override;
    WindowUIStore& windowUIStore() override;
    NavigationStore& navigationStore() override;
    ScenarioLabStore& scenarioLabStore() override;
    SelectionStore& selectionStore() override;
    EditingStore& editingStore() override;
    EngineServing& engineService() override;
    EngineProcessManager& engineProcess() override;
    CanvasBridging& canvasBridge() override;
    const std::vector<SyntaxIssue>& syntaxIssues() const override;
    const std::optional<UITestLaunchConfiguration>& uiTestLaunchConfig() const override;
    std::shared_ptr<DialogPresenting> exchangeDialogPresenter(std::shared_ptr<DialogPresenting> presenter) override;
    void record(const std::string& category, const std::string& message,
                std::map<std::string, std::optional<std::string>> metadata) override;

    void openProject(const std::string& path) override;
    Task<bool> closeProject(bool cancelAutomationTask) override;
    void dismissExternalChange() override;

    std::optional<std::string> previewURL() const override;
    void setMode(bool interactive) override;
    void beginPreviewNavigation(const std::optional<std::string>& url, const std::string& source,
                                PreviewNavigationMode mode) override;
    void openProjectNavigatorItem(const ProjectNavigatorItem& item,
                                  const std::optional<std::string>& relativeLocation) override;
    void applyScenario(const ScenarioDefinition& scenario,
                       const std::optional<SavedScenarioPreset>& preset) override;
    void handleBridgeMessage(const BridgeMessage& message) override;
    // The script is taken by value, so a coroutine body has its own copy across suspensions, where
    // a reference to a caller's temporary could dangle.
    Task<CanvasScriptValue> evaluateCanvasJavaScript(std::string script) override;
    Task<std::optional<std::string>> evaluateCanvasStringQuietly(std::string script) override;
    PreviewSignIn previewSignIn() override;

    void applyInspectorEdit(const std::string& newClassName) override;
    void swapSelectedImage(const std::string& relativePath) override;
    void swapSelectedIcon(const std::string& iconName) override;
    void applyPromotedColorEdit(const std::string& tokenID, const std::string& value) override;
    Task<IconCatalog> loadIconCatalog(IconProvider provider) override;
    void requestCanvasTextEditing(const std::optional<std::string>& preferredText) override;
    void handleMoveRequest(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                           const std::optional<RuntimeNodeRef>& insertBefore, const std::optional<std::string>& traceId,
                           std::optional<double> clientTimestampMs, bool canvasAlreadyUpdated) override;
    // The root object's update returns before the engine has answered. Read the outcome later from
    // the token's save state or the feedback shown, not right after the call.
    void updateDesignToken(const DesignToken& token) override;
    void undo() override;
    void redo() override;

private:
    // Not owned: the root object must outlive this adapter.
    AppState& app_;
};

} // namespace plivar
