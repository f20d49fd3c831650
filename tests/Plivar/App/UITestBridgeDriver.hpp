#pragma once
// The test's side of the UI-test bridge, for end-to-end tests that drive the
// running editor the way a UI test does: commands written into the bridge's
// request file, answers read from its response file.

#include "AppStateTestHarness.hpp"

#include "PlivarAutomationSupport/OnceFlag.hpp"
#include "PlivarAutomationSupport/UITestBridgeCommandEnvelope.hpp"
#include "Support/AtomicFile.hpp"

#include <glib.h>

namespace plivar::app_e2e {

// The test's side of the bridge: one request at a time, each with a new id,
// written whole and owner-only; the answer is the response carrying that id.
class BridgeDriver {
public:
    explicit BridgeDriver(const TempDirectory& directory)
        : requestPath(directory.filePath("request.json"))
        , responsePath(directory.filePath("response.json"))
    {
    }

    std::optional<UITestBridgeResponseEnvelope> send(Json command, std::chrono::seconds limit = std::chrono::seconds(90))
    {
        const std::string id = "e2e-" + std::to_string(++count_);
        command["id"] = id;
        const std::string text = command.dump();
        GError* error = nullptr;
        if (!g_file_set_contents_full(requestPath.c_str(), text.data(), static_cast<gssize>(text.size()),
                                      G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return std::nullopt;
        }
        std::optional<UITestBridgeResponseEnvelope> answer;
        iterateFor(
            [&] {
                const auto written = readTextFileIfPresent(responsePath);
                if (!written)
                    return false;
                auto response = decodeJsonText<UITestBridgeResponseEnvelope>(*written);
                if (response.id != id)
                    return false;
                answer = std::move(response);
                return true;
            },
            limit);
        if (!answer)
            ADD_FAILURE() << "no answer to " << text;
        return answer;
    }

    const std::string requestPath;
    const std::string responsePath;

private:
    int count_ = 0;
};

inline std::unique_ptr<AppState> makeBridgedAppState(const TempDirectory& temp, UITestBridgeConfiguration bridge,
                                              std::shared_ptr<FakeDialogPresenter> dialogs)
{
    return std::make_unique<AppState>(
        AppState::Collaborators {
            .dialogPresenter = std::move(dialogs),
            .preferencesStore = std::make_shared<UserDefaultsPreferencesStore>(
                JsonPreferencesFile(temp.filePath("preferences.json"))),
            .launchAutomationCoordinator = std::make_shared<LaunchAutomationCoordinator>(
                std::nullopt, std::nullopt, LaunchAutomationCoordinator::OnceFlags::fresh()),
            .uiTestBridgeCoordinator = std::make_shared<UITestBridgeCoordinator>(std::move(bridge), OnceFlag::make()),
        },
        std::make_shared<WorkspaceURLOpener>(), FileSnippetLoader {std::make_shared<DiskFileLoader>()},
        std::chrono::milliseconds(500));
}

// The running editor on a copy of the fixture with only the UI-test bridge
// configured, and the bridge started.
class BridgedEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = editor.unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        editor.appStateFactory = [this](const TempDirectory& temp) {
            return makeBridgedAppState(temp, {driver.requestPath, driver.responsePath}, dialogs);
        };
        ASSERT_TRUE(editor.openProject());
        // What the application does when its window first shows; with only
        // the bridge configured, that starts the bridge and nothing else.
        app().startConfiguredLaunchIfNeeded();
        ASSERT_TRUE(app().uiTestBridgeCoordinator().isRunning());
    }

    AppState& app() { return *editor.appState; }

    TempDirectory bridgeDirectory;
    BridgeDriver driver {bridgeDirectory};
    std::shared_ptr<FakeDialogPresenter> dialogs = std::make_shared<FakeDialogPresenter>();
    LiveEditor editor;
};

} // namespace plivar::app_e2e
