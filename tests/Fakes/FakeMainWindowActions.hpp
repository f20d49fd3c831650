#pragma once
// Stands in for the root object behind the main window: records every call
// as one line ("setMode interactive=true", "openRecentProject /path", …),
// answers `previewURL` the way the root object does from the project session
// (the requested address, else the current one, else the development
// server's), and, like the root object in the plain case, writes the canvas's
// loading state and committed pages into the session.

#include "Plivar/Interfaces/MainWindowActions.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"

#include <string>
#include <vector>

namespace plivar {

class FakeMainWindowActions final : public MainWindowActions {
public:
    explicit FakeMainWindowActions(ProjectSessionStore& session)
        : session_(session)
    {
    }

    std::vector<std::string> calls;
    std::vector<BridgeMessage> bridgeMessages;
    std::vector<OperationFeedback::Action> feedbackActions;
    int webViewsCreated = 0;
    WebKitWebView* lastWebView = nullptr;
    std::shared_ptr<CanvasScriptEvaluating> lastEvaluator;
    sigc::signal<void()> editErrorSignal;

    std::optional<std::string> previewURL() const override
    {
        if (session_.requestedPreviewURL())
            return session_.requestedPreviewURL();
        if (session_.currentPreviewURL())
            return session_.currentPreviewURL();
        return session_.devServerURL();
    }
    sigc::signal<void()>& editErrorChanged() override { return editErrorSignal; }

    void setMode(bool interactive) override
    {
        calls.push_back(std::string("setMode interactive=") + (interactive ? "true" : "false"));
    }
    void presentPendingEditErrorIfNeeded() override { calls.push_back("presentPendingEditErrorIfNeeded"); }
    void openProject() override { calls.push_back("openProject"); }
    void openRecentProject(const std::string& path) override { calls.push_back("openRecentProject " + path); }
    void retryOpenProject() override { calls.push_back("retryOpenProject"); }
    void retryOpenProjectInstallingWithNpm() override { calls.push_back("retryOpenProjectInstallingWithNpm"); }
    void showOtherWindow() override { calls.push_back("showOtherWindow"); }
    void takeOverProject() override { calls.push_back("takeOverProject"); }
    void performOperationFeedbackAction(const OperationFeedback::Action& action) override
    {
        calls.push_back("performOperationFeedbackAction " + action.title);
        feedbackActions.push_back(action);
    }
    void handleBridgeMessage(const BridgeMessage& message) override { bridgeMessages.push_back(message); }
    void handleCanvasNavigationStateChange(bool isLoading) override
    {
        calls.push_back(std::string("handleCanvasNavigationStateChange isLoading=") + (isLoading ? "true" : "false"));
        session_.setPreviewLoading(isLoading);
    }
    void handleCanvasNavigationDebugEvent(const std::string&, const std::optional<std::string>&) override {}
    void noteSlowCanvasScript(const std::string&) override {}
    void handleCanvasNavigationCommitted(const std::optional<std::string>& url,
                                         CanvasViewCoordinator::NavigationCommitKind) override
    {
        calls.push_back("handleCanvasNavigationCommitted " + url.value_or("nil"));
        session_.finishPreviewNavigation(url);
    }
    void setCanvasWebView(WebKitWebView* webView, const std::shared_ptr<CanvasScriptEvaluating>& evaluator) override
    {
        ++webViewsCreated;
        lastWebView = webView;
        lastEvaluator = evaluator;
    }

    // How many recorded calls equal `call`.
    int count(const std::string& call) const
    {
        int n = 0;
        for (const auto& recorded : calls)
            n += recorded == call ? 1 : 0;
        return n;
    }

private:
    ProjectSessionStore& session_;
};

} // namespace plivar
