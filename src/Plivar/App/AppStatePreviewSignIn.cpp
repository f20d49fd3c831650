// The page probe and the preview sign-in, lent this application's canvas and stores.
#include "Plivar/App/AppState.hpp"

#include "Plivar/Automation/PreviewSignIn.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"

namespace plivar {

// Builds a new PreviewSignIn on each call and returns it by value. Both stores are dereferenced
// here, so they must already exist. The host callbacks capture this with no liveness check, so the
// result must not outlive this AppState. The session generation is read when asked for, not fixed
// now.
PreviewSignIn AppState::previewSignIn()
{
    return PreviewSignIn(*projectSessionStore_, *navigationStore_,
        PreviewSignIn::Host {
            .evaluateScript = [this](std::string script) { return evaluateCanvasJavaScript(std::move(script)); },
            .beginNavigation =
                [this](const std::string& url, const std::string& source, PreviewNavigationMode mode) {
                    beginPreviewNavigation(url, source, mode);
                },
            .sessionGeneration = [this] { return sessionGeneration_; },
            .record = [this](const std::string& category, const std::string& message) { record(category, message); },
        });
}

} // namespace plivar
