#pragma once
// The application's side of the file-based UI-test bridge. While it runs, the
// loop watches the request file (every 100 ms when idle), hands each new
// command to the executor it was started with, writes the answer into the
// response file and discards the request. It carries out no command itself.
//
// What a test driver can rely on:
// - A request is claimed before it is executed: the loop renames it to
//   "<request>.claimed", so the request path is free again while the command
//   runs. A newer request written there meanwhile waits for the next pass;
//   it is never deleted unread. The claimed copy is removed once its response
//   has been written.
// - The response carries the command's id and is written atomically (a
//   reader sees the previous response or the new one, never a mix), as an
//   owner-only (0600) file; it is never removed. New parent directories of
//   both files are created owner-only (0700).
// - A request file must be a regular file of this user that group and others
//   cannot write; any other is answered with `ok` false and not executed.
//   The claimed copy is made owner-only (0600) while its command runs.
// - The same id twice in a row runs once; the repeated request stays in
//   place, unexecuted, until a request with another id replaces it. Only the
//   last handled id is remembered.
// - A complete JSON object with a string `id` that is not a valid command (an
//   unknown `type`, a field of the wrong type) is answered with `ok` false
//   and the decoding error, so the driver learns about it instead of waiting.
//   Text that is not JSON or has no readable id (for instance a file still
//   being written) is left in place, logged as "ui-test.bridge.failed" and
//   looked at again 200 ms later.
// - An executor that throws (cancellation included) is answered with `ok`
//   false and the exception's text; the answer is written before the loop
//   stops. A response that cannot be written puts the request back, unless a
//   newer one has arrived, so the command runs again on a later pass.
//
// The bridge starts at most once per process (see OnceFlag); after `cancel()`
// it is not started again. Main thread only.

#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "PlivarAutomationSupport/OnceFlag.hpp"
#include "PlivarAutomationSupport/UITestBridgeCommandEnvelope.hpp"
#include "PlivarAutomationSupport/UITestBridgeConfiguration.hpp"
#include "PlivarAutomationSupport/UITestBridgeResponseEnvelope.hpp"
#include "Support/Async.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plivar {

// Carries out one bridge command on the main thread and answers it. It must
// not fail: every failure comes back as a response with `ok` false and the
// command's id. The loop keeps the function object alive while a command runs.
// The root object's executor holds the root object weakly and answers with
// `lostAppStateResponse` once it is gone.
using UITestBridgeCommandExecutor = std::function<Task<UITestBridgeResponseEnvelope>(UITestBridgeCommandEnvelope)>;

class UITestBridgeCoordinator {
public:
    static constexpr std::chrono::milliseconds kPollInterval { 100 };
    static constexpr std::chrono::milliseconds kRetryDelay { 200 };

    // The flag the application's coordinator shares with any other in this process.
    static std::shared_ptr<OnceFlag> processStartFlag();

    // Starts nothing. `logger` must outlive the loop (the shared logger does).
    explicit UITestBridgeCoordinator(
        std::optional<UITestBridgeConfiguration> configuration = UITestBridgeConfiguration::fromEnvironment(),
        std::shared_ptr<OnceFlag> startFlag = processStartFlag(),
        ChaosDiagnosticsLogger& logger = ChaosDiagnosticsLogger::shared());

    UITestBridgeCoordinator(const UITestBridgeCoordinator&) = delete;
    UITestBridgeCoordinator& operator=(const UITestBridgeCoordinator&) = delete;

    // Cancels the loop.
    ~UITestBridgeCoordinator() = default;

    // Starts the loop and logs "ui-test.bridge.started"; true when it did.
    // False without a configuration, while the loop runs, and once the
    // bridge has been started in this process before.
    bool startIfConfigured(UITestBridgeCommandExecutor executeCommand);

    // Cancels the loop, if any, and forgets it: `isRunning()` is false at
    // once. A command in progress still finishes (it sees the cancellation at
    // its next await) and its answer is still written.
    void cancel();

    // None means the bridge is off.
    const std::optional<UITestBridgeConfiguration>& configuration() const { return configuration_; }
    bool isRunning() const { return bridgeTask_.isRunning(); }

    // The answer for a command that arrives after the root object is gone:
    // `ok` false, error "UI test bridge lost its app state".
    static UITestBridgeResponseEnvelope lostAppStateResponse(const UITestBridgeCommandEnvelope& command);

private:
    std::optional<UITestBridgeConfiguration> configuration_;
    std::shared_ptr<OnceFlag> startFlag_;
    ChaosDiagnosticsLogger& logger_;
    TaskHandle bridgeTask_;
};

} // namespace plivar
