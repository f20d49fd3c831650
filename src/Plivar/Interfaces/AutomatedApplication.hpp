#pragma once
// The application as automation drives it: the UI-test bridge's command
// executor and the profiling runner. They act only through the operations a
// user's gestures reach (a canvas selection, an inspector edit, a preview
// navigation, undo and redo, opening and closing) and read the stores the
// views observe; nothing here bypasses what a person could do.
//
// The root object implements it. All operations are called on the main loop,
// and the implementation lives as long as the root object: whoever holds a
// reference must not outlive it (the executor is owned by the root object;
// a profiling run ends the process).

#include "Plivar/Automation/PreviewSignIn.hpp"
#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"
#include "Plivar/Models/IconCatalog.hpp"
#include "Plivar/Models/IconEditTarget.hpp"
#include "Plivar/Models/PreviewNavigationMode.hpp"
#include "Plivar/Models/RuntimeNodeRef.hpp"
#include "Plivar/Models/SavedScenarioPreset.hpp"
#include "Plivar/Models/ScenarioCatalogManifest.hpp"
#include "Plivar/Models/SyntaxIssue.hpp"
#include "Support/Async.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class CanvasBridging;
class DialogPresenting;
class EditingStore;
class EngineProcessManager;
class EngineServing;
class NavigationStore;
class ProjectSessionStore;
class ScenarioLabStore;
class SelectionStore;
class TreeState;
class WindowUIStore;
struct BridgeMessage;
struct DesignToken;
struct ProjectNavigatorItem;
struct UITestLaunchConfiguration;

class AutomatedApplication {
public:
    AutomatedApplication() = default;
    AutomatedApplication(const AutomatedApplication&) = delete;
    AutomatedApplication& operator=(const AutomatedApplication&) = delete;
    virtual ~AutomatedApplication() = default;

    // -- The stores and collaborators, as the views see them

    virtual TreeState& treeState() = 0;
    virtual ProjectSessionStore& projectSessionStore() = 0;
    virtual WindowUIStore& windowUIStore() = 0;
    virtual NavigationStore& navigationStore() = 0;
    virtual ScenarioLabStore& scenarioLabStore() = 0;
    virtual SelectionStore& selectionStore() = 0;
    virtual EditingStore& editingStore() = 0;
    virtual EngineServing& engineService() = 0;
    virtual EngineProcessManager& engineProcess() = 0;
    virtual CanvasBridging& canvasBridge() = 0;
    // The files that fail to compile as far as the application knows.
    virtual const std::vector<SyntaxIssue>& syntaxIssues() const = 0;
    // The configured UI-test launch, when there is one (its sign-in path).
    virtual const std::optional<UITestLaunchConfiguration>& uiTestLaunchConfig() const = 0;
    // Every later question (the close's discard question, the editing
    // store's overwrite question) goes to `presenter`; an automated run
    // answers its own. Returns the presenter replaced.
    virtual std::shared_ptr<DialogPresenting> exchangeDialogPresenter(std::shared_ptr<DialogPresenting> presenter) = 0;
    // Writes to the diagnostic log.
    virtual void record(const std::string& category, const std::string& message,
                        std::map<std::string, std::optional<std::string>> metadata = {}) = 0;

    // -- Opening and closing

    virtual void openProject(const std::string& path) = 0;
    virtual Task<bool> closeProject(bool cancelAutomationTask) = 0;
    virtual void dismissExternalChange() = 0;

    // -- The preview and the canvas page

    virtual std::optional<std::string> previewURL() const = 0;
    virtual void setMode(bool interactive) = 0;
    virtual void beginPreviewNavigation(const std::optional<std::string>& url, const std::string& source,
                                        PreviewNavigationMode mode) = 0;
    virtual void openProjectNavigatorItem(const ProjectNavigatorItem& item,
                                          const std::optional<std::string>& relativeLocation = std::nullopt) = 0;
    virtual void applyScenario(const ScenarioDefinition& scenario,
                               const std::optional<SavedScenarioPreset>& preset = std::nullopt) = 0;
    // A message as the canvas runtime posts it.
    virtual void handleBridgeMessage(const BridgeMessage& message) = 0;
    // The script in the canvas page; a script error is thrown.
    virtual Task<CanvasScriptValue> evaluateCanvasJavaScript(std::string script) = 0;
    // The script's string value; none for anything else or on failure.
    virtual Task<std::optional<std::string>> evaluateCanvasStringQuietly(std::string script) = 0;
    // The page probe and the preview sign-in; a value, held by whoever awaits it.
    virtual PreviewSignIn previewSignIn() = 0;

    // -- Edits

    virtual void applyInspectorEdit(const std::string& newClassName) = 0;
    virtual void swapSelectedImage(const std::string& relativePath) = 0;
    virtual void swapSelectedIcon(const std::string& iconName) = 0;
    virtual void applyPromotedColorEdit(const std::string& tokenID, const std::string& value) = 0;
    virtual Task<IconCatalog> loadIconCatalog(IconProvider provider) = 0;
    virtual void requestCanvasTextEditing(const std::optional<std::string>& preferredText) = 0;
    virtual void handleMoveRequest(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                                   const std::optional<RuntimeNodeRef>& insertBefore,
                                   const std::optional<std::string>& traceId,
                                   std::optional<double> clientTimestampMs, bool canvasAlreadyUpdated) = 0;
    virtual void updateDesignToken(const DesignToken& token) = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
};

} // namespace plivar
