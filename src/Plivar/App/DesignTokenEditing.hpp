#pragma once
// Design-token edits: a token's draft is validated, written by the engine and
// recorded as one committed history checkpoint with every changed file's
// before and after contents. Updates run one at a time in the editing
// store's serial queue, each after the queued edits were saved. The
// design-system manifest and each token's value being edited and save state
// live in the navigation store; this collaborator keeps only its tasks.
//
// Every task captures the session generation, drops its result once it moved
// on, and is cancelled by `cancelTasks()` when the project closes. Owned by
// the root object; main loop only.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Support/Async.hpp"
#include "Support/TaskGroup.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plivar {

class ChaosDiagnosticsLogger;
class EditingStore;
class EngineServing;
class NavigationStore;
class ProjectSessionStore;
class WindowUIStore;

class DesignTokenEditing {
public:
    struct Dependencies {
        ChaosDiagnosticsLogger& logger;
        EngineServing& engine;
        EditingStore& editing;
        NavigationStore& navigation;
        ProjectSessionStore& session;
        WindowUIStore& window;
        const std::uint64_t& sessionGeneration;
        // Loads the design-system manifest again after a token was written.
        std::function<Task<void>()> reloadDesignSystemManifest;
    };

    explicit DesignTokenEditing(Dependencies dependencies);
    DesignTokenEditing(const DesignTokenEditing&) = delete;
    DesignTokenEditing& operator=(const DesignTokenEditing&) = delete;

    // Saves the token's value being edited; an empty or unchanged draft is
    // dropped, an invalid one is refused with a banner.
    void update(const DesignToken& token);
    // Highlights the token in the design-system section and shows the sidebar.
    void reveal(const std::string& tokenID);
    // Makes `value` the token's draft and saves it, for an edit the inspector
    // promoted to the shared token.
    void applyPromotedColorEdit(const std::string& tokenID, const std::string& value);

    void cancelTasks() { tasks_.cancel(); }

private:
    // What a token update came to, handed out of the editing store's serial queue.
    struct UpdateOutcome;
    Task<void> performUpdate(DesignToken token, std::string value, std::uint64_t sessionGeneration);
    Task<void> writeUpdate(DesignToken token, std::string value, std::uint64_t sessionGeneration,
                           std::shared_ptr<UpdateOutcome> outcome);
    void showFeedback(const DesignToken& token, const std::string& title, const std::string& message);

    Dependencies deps_;
    TaskGroup tasks_;
};

} // namespace plivar
