#pragma once
// A canvas web view that only records what it is asked to do.
//
// The page (`current`) and the history items are plain fields a test sets.
// Loads and history steps are recorded and answered with fresh handles
// (history steps answer none when `historyStepsReturnHandle` is false); no
// navigation event follows on its own: the test calls the coordinator's
// callbacks to play the web view's part. Scripts go to `evaluator`, a
// FakeCanvasScriptEvaluator, whose answers arrive on a later loop turn.

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/Interfaces/CanvasWebViewDriving.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class FakeCanvasWebView final : public CanvasWebViewDriving {
public:
    struct Load {
        std::string url;
        std::chrono::seconds timeout;
        CanvasNavigationHandle handle;
        bool operator==(const Load&) const = default;
    };

    std::string identity = "7f3a10";
    std::optional<std::string> current;
    std::optional<std::string> backItem;
    std::optional<std::string> forwardItem;
    bool historyStepsReturnHandle = true;
    CanvasNavigationHandle nextHandle = 100;

    std::vector<Load> loads;
    std::vector<std::string> historySteps; // "back" / "forward"
    std::vector<std::optional<CanvasNavigationHandle>> historyHandles;
    std::vector<std::optional<std::string>> trustedOrigins;
    FakeCanvasScriptEvaluator evaluator;

    // The URLs loaded, in order.
    std::vector<std::string> loadedURLs() const;

    std::string webViewID() const override { return identity; }
    std::optional<std::string> currentURL() const override { return current; }
    std::optional<std::string> backItemURL() const override { return backItem; }
    std::optional<std::string> forwardItemURL() const override { return forwardItem; }
    std::optional<CanvasNavigationHandle> load(const std::string& url, std::chrono::seconds timeout) override;
    std::optional<CanvasNavigationHandle> goBack() override;
    std::optional<CanvasNavigationHandle> goForward() override;
    void evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion) override;
    void setTrustedOrigin(const std::optional<std::string>& origin) override;

private:
    std::optional<CanvasNavigationHandle> step(const char* direction);
};

} // namespace plivar
