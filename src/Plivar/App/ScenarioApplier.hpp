#pragma once
// Applying a preview scenario: a full load of its route, decided when the
// navigation completes, or an interactive replay of its recipe, decided when
// the replay ends. A running replay is cancelled first whenever a new
// application starts. Outcomes are banners, the scenario lab's state and the
// session store's scenario-application record.
//
// The replay captures the session generation and drops its outcome once it
// moved on; `cancelReplay()` ends it when the project closes. Owned by the
// root object; main loop only.

#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"
#include "Plivar/Models/PreviewNavigationMode.hpp"
#include "Plivar/Models/SavedScenarioPreset.hpp"
#include "Plivar/Models/ScenarioCatalogManifest.hpp"
#include "Support/Async.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plivar {

class ProjectSessionStore;
class ScenarioLabStore;
class WindowUIStore;

class ScenarioApplier {
public:
    // Replays a scenario in place of the built-in replay (tests, automation).
    // It is called with the scenario and awaited; it must own what it uses.
    using Runner = std::function<Task<void>(ScenarioDefinition)>;
    // A preview location or URL in the form the preview navigation compares.
    using LocationRule = std::function<std::optional<std::string>(const std::optional<std::string>&)>;

    // The preview as the scenarios drive and read it.
    struct Dependencies {
        ScenarioLabStore& scenarioLab;
        ProjectSessionStore& session;
        WindowUIStore& window;
        const std::uint64_t& sessionGeneration;
        std::function<void(const std::optional<std::string>& url, const std::string& source, PreviewNavigationMode)>
            beginPreviewNavigation;
        std::function<void(const std::string& relativeLocation, PreviewNavigationMode)> prefetchPreviewRoute;
        std::function<Task<CanvasScriptValue>(std::string script)> evaluateJavaScript;
        // The URL the preview shows when the session store names none.
        std::function<std::optional<std::string>()> previewURL;
        // A URL's location on the development server.
        LocationRule resolvedPreviewLocation;
        // A scenario's route in the same form.
        LocationRule normalizedScenarioRoute;
    };

    explicit ScenarioApplier(Dependencies dependencies);
    ScenarioApplier(const ScenarioApplier&) = delete;
    ScenarioApplier& operator=(const ScenarioApplier&) = delete;

    void apply(const ScenarioDefinition& scenario, const std::optional<SavedScenarioPreset>& preset = std::nullopt);
    void openSavedPreset(const SavedScenarioPreset& preset);
    void setRunner(Runner runner) { runner_ = std::move(runner); }
    bool isReplayRunning() const { return replayTask_.isRunning(); }
    // Called when a preview navigation completes, with the page's URL: a
    // full-load application succeeds when the page settled at its route.
    void reconcileAfterPreviewCompletion(const std::optional<std::string>& url);
    void cancelReplay() { replayTask_.cancel(); }

private:
    Task<void> runReplay(ScenarioDefinition scenario, std::optional<SavedScenarioPreset> preset,
                         std::uint64_t sessionGeneration);
    Task<void> executeInteractiveReplay(ScenarioDefinition scenario);
    // Where the preview ended up, as a location on the development server.
    Task<std::optional<std::string>> resolvedReplayLocation();
    void completeScenarioLabApplication(const std::string& scenarioID, const std::optional<std::string>& presetID);
    void showFeedback(const std::string& title, const std::string& message, bool success = false);
    // Replays a recipe with the scenario executor; throws what it throws.
    Task<void> runExecutor(ScenarioDefinition scenario);

    Dependencies deps_;
    Runner runner_;
    TaskHandle replayTask_;
    // Expires with this object; the executor's operations check it.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace plivar
