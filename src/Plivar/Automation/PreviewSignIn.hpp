#pragma once
// Signing the canvas in to the previewed application with a password, the
// way a person would: open the application's login page, fill in its form,
// submit it and wait until the page has left the login page. One service for
// everything that signs in: the UI-test launch, the UI-test bridge's login
// command and the profiling run; and the page probe they all judge by.
//
// Credentials are typed only into a page of the development server's origin
// (the form script checks the page's own origin before touching the fields),
// and the password reaches no error text, preview event or diagnostic event:
// script errors are redacted, and so is every address that is recorded.
//
// Stateless: a value over the application's parts, built where it is used.
// Main loop only; the stores and the host's functions must outlive each
// operation. Waits sleep on the async clock, so a cancelled task stops at its
// next sleep.

#include "Plivar/Automation/Phase3ScenarioReport.hpp"
#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"
#include "Plivar/Models/PreviewNavigationMode.hpp"
#include "Support/Async.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace plivar {

class NavigationStore;
class ProjectSessionStore;
struct UITestLaunchConfiguration;

class PreviewSignIn {
public:
    // What the application lends the service.
    // Runs a script in the canvas page: none without a page; the page's
    // error is thrown as CanvasScriptError.
    using ScriptEvaluator = std::function<Task<CanvasScriptValue>(std::string script)>;

    struct Host {
        ScriptEvaluator evaluateScript;
        // Starts a preview navigation as the application's own would.
        std::function<void(const std::string& url, const std::string& source, PreviewNavigationMode mode)>
            beginNavigation;
        // Changes whenever another project session begins; a sign-in stops
        // once it changed, so another project's pages get nothing typed in.
        std::function<std::uint64_t()> sessionGeneration;
        // Records a diagnostic event (category, message).
        std::function<void(const std::string& category, const std::string& message)> record;
    };

    PreviewSignIn(ProjectSessionStore& session, NavigationStore& navigation, Host host);

    // -- The page probe
    // One expression whose value is the JSON text of the page's snapshot.
    static const std::string& canvasPageSnapshotScript();
    // What the canvas page shows; none when there is no page, the script
    // fails or its answer does not decode. Never throws but TaskCancelled.
    Task<std::optional<CanvasPageSnapshot>> canvasPageSnapshot();
    // The same through `evaluate`, for callers that hold no service.
    static Task<std::optional<CanvasPageSnapshot>> canvasPageSnapshot(ScriptEvaluator evaluate);

    // -- Paths
    // A route path beginning with "/": absent or blank gives "/", an http(s)
    // URL gives its decoded path, other text gets a leading "/" when it has
    // none. Nothing else changes (case, trailing "/", query).
    static std::string normalizedUITestRoutePath(const std::optional<std::string>& path);
    // The login page of a UI test: the requested path, else the launch's
    // configured one, else "/login"; normalised as above.
    static std::string uiTestLoginPath(const std::optional<std::string>& requestedPath,
        const std::optional<std::string>& configuredPath);

    // -- Submitting the form
    // One attempt: true when the form was found and submitted. False without
    // a development server or on a page of another origin. A page-script
    // error is thrown, redacted.
    Task<bool> submitPasswordLogin(std::string email, std::string password);
    // Tries every 300 ms until a form was submitted (true) or the time is up;
    // with a session generation, also stops (false) once another session began.
    Task<bool> submitPasswordLoginWhenReady(std::string email, std::string password, double timeoutSeconds,
        std::optional<std::uint64_t> sessionGeneration = std::nullopt);

    // -- Signing in
    // The UI-test launch's sign-in. Without both credentials nothing happens.
    // Throws UITestError (also when another project was opened meanwhile),
    // a page-script error or TaskCancelled; no error text carries the password.
    Task<void> authenticateUITestSession(UITestLaunchConfiguration configuration);
    // The profiling run's sign-in step: its status and detail ("authentication
    // not configured", "already authenticated at <path>", "authenticated to
    // <path>"). Throws Phase3AutomationError whose text describes the page
    // (never its query), a page-script error or TaskCancelled.
    Task<std::pair<Phase3StepReport::Status, std::string>> authenticatePreviewSession(
        std::optional<std::string> email, std::optional<std::string> password,
        std::optional<std::string> loginPath);

    // Makes the page's address the session's current preview address. Strict:
    // only a parsable address is taken; loose: an unparsable or absent one
    // clears it. The recorded event never carries `secret`.
    void adoptPageAddress(const std::optional<CanvasPageSnapshot>& snapshot, bool strict, const std::string& secret);

    static constexpr std::chrono::milliseconds submitRetryInterval {300};
    // How much longer than its window the wait for the signed-in page goes on
    // while the page is still working on the submission.
    static constexpr double signInWorkAllowanceSeconds = 180;

private:
    // Polls the page every `interval` until `accept` holds (returns that
    // snapshot) or the deadline passes (returns none); `check` runs after
    // each probe and each sleep and may throw to end the wait.
    Task<std::optional<CanvasPageSnapshot>> waitForPage(double timeoutSeconds, std::chrono::milliseconds interval,
        std::function<bool(const CanvasPageSnapshot&)> accept, std::function<void()> check);
    // The wait for the signed-in page after submitting. While the page is
    // still working on the submission (a full load in progress, or the form
    // with its sign-in button replaced, as pages show a pending sign-in)
    // the window of `timeoutSeconds` starts again, up to
    // `signInWorkAllowanceSeconds` more: the development server compiles the
    // page that follows on its first request, which on a busy machine takes
    // longer than the window.
    Task<std::optional<CanvasPageSnapshot>> waitForSignedIn(double timeoutSeconds,
        std::chrono::milliseconds interval, std::function<bool(const CanvasPageSnapshot&)> onLoginPath,
        std::function<void()> check);

    ProjectSessionStore* session_;
    NavigationStore* navigation_;
    Host host_;
};

} // namespace plivar
