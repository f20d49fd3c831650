/*
 * Signs the preview in by driving its login page through injected scripts, for two callers: the
 * UI-test launch and the profiling run. Both probe the page first and stop early if it is already
 * signed in; otherwise they bring up the login form, submit it, wait until the page has left it
 * and store the new address in the session and navigation stores. They share the probe and the
 * polling loops but differ in time limits, in error types and in how they treat a project change,
 * which only the UI-test launch watches for.
 */
#include "Plivar/Automation/PreviewSignIn.hpp"

#include "Plivar/Automation/Redaction.hpp"
#include "Plivar/Automation/RouteBudgetThresholds.hpp"
#include "Plivar/Automation/UITestError.hpp"
#include "Plivar/Automation/UITestPageScripts.hpp"
#include "Plivar/Canvas/URLComponents.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "PlivarAutomationSupport/UITestLaunchConfiguration.hpp"
#include "Plivar/Models/UserCharacters.hpp"
#include "Support/Json.hpp"
#include "Support/Deadline.hpp"
#include "Support/Strings.hpp"

#include <glib.h>

namespace plivar {

namespace {

using namespace std::chrono_literals;

// The UI-test launch's waits.
constexpr double kUITestFormTimeoutSeconds = 45;
constexpr double kUITestSubmitTimeoutSeconds = 20;
constexpr double kUITestSignedInTimeoutSeconds = 45;
// The pause between two probes. The time a probe itself takes comes on top, so the real period is
// longer.
constexpr auto kUITestPollInterval = 100ms;

// The profiling run's waits.
constexpr double kRunFormTimeoutSeconds = 30;
constexpr double kRunSubmitTimeoutSeconds = 20;
constexpr double kRunSignedInTimeoutSeconds = 45;
constexpr auto kRunPollInterval = 50ms;

} // namespace

// Only the addresses of the two stores are kept, so both must outlive this object and any sign-in
// still running on it.
PreviewSignIn::PreviewSignIn(ProjectSessionStore& session, NavigationStore& navigation, Host host)
    : session_(&session)
    , navigation_(&navigation)
    , host_(std::move(host))
{
}

// -- The page probe -----------------------------------------------------------------------------

const std::string& PreviewSignIn::canvasPageSnapshotScript()
{
    // One expression whose value is the JSON text of the snapshot, keys in
    // the record's order. Texts are trimmed; blank ones are null.
    static const std::string script = R"JS((() => {
  const normalize = (value) => {
    if (typeof value !== 'string') return null;
    const trimmed = value.trim();
    return trimmed.length > 0 ? trimmed : null;
  };
  const heading = document.querySelector('h1, h2');
  const alertText = Array.from(document.querySelectorAll('[role="alert"]'))
    .map((element) => element.textContent || '')
    .find((text) => text.trim().length > 0);
  return JSON.stringify({
    href: window.location.href,
    pathname: window.location.pathname,
    title: normalize(document.title),
    headingText: heading ? normalize(heading.textContent) : null,
    alertText: alertText === undefined ? null : normalize(alertText),
    hasEmailInput: document.querySelector('input[type="email"]') !== null,
    hasPasswordInput: document.querySelector('input[type="password"]') !== null,
    hasLoginSubmit: Array.from(document.querySelectorAll('button[type="submit"]'))
      .some((button) => /sign in/i.test(button.textContent || '')),
  });
})())JS";
    // The text is built on the first call and shared afterwards, so the returned reference stays
    // valid.
    return script;
}

Task<std::optional<CanvasPageSnapshot>> PreviewSignIn::canvasPageSnapshot()
{
    return canvasPageSnapshot(host_.evaluateScript);
}

// An empty answer means that no page could be read, whether the script failed, the value was not
// text or the text did not decode. Callers poll, so they treat this as "not yet" and probe again.
Task<std::optional<CanvasPageSnapshot>> PreviewSignIn::canvasPageSnapshot(ScriptEvaluator evaluate)
{
    CanvasScriptValue value;
    try {
        auto evaluation = evaluate(canvasPageSnapshotScript());
        value = co_await std::move(evaluation);
    } catch (const TaskCancelled&) {
        // Cancellation must leave the probe as an error. Turned into an empty answer, it would
        // look like a page that is still loading and the polling would go on.
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    // The script answers JSON text, so the value is a string that still has to be decoded, not an
    // object.
    if (!value || !value->is_string())
        co_return std::nullopt;
    try {
        co_return decodeJsonText<CanvasPageSnapshot>(value->get<std::string>());
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// -- Paths --------------------------------------------------------------------------------------

std::string PreviewSignIn::normalizedUITestRoutePath(const std::optional<std::string>& path)
{
    if (!path)
        return "/";
    const auto text = trimmedWhitespaceAndNewlines(*path);
    if (text.empty())
        return "/";
    if (const auto url = URLComponents::parse(text)) {
        const auto scheme = lowercased(url->scheme.value_or(""));
        if (scheme == "http" || scheme == "https") {
            std::string decoded = url->path;
            // GLib answers null for a malformed escape, and the path then stays as it was written.
            if (gchar* unescaped = g_uri_unescape_string(url->path.c_str(), nullptr)) {
                decoded = unescaped;
                g_free(unescaped);
            }
            return decoded.empty() ? "/" : decoded;
        }
    }
    // Text that is not a web address is not unescaped, and a query in it stays: "/login?x=1" is
    // returned unchanged.
    if (text.front() == '/')
        return text;
    return "/" + text;
}

std::string PreviewSignIn::uiTestLoginPath(const std::optional<std::string>& requestedPath,
    const std::optional<std::string>& configuredPath)
{
    // A requested path wins whenever it is present, even if blank, in which case the result is "/"
    // and the configured path is not consulted.
    if (requestedPath)
        return normalizedUITestRoutePath(requestedPath);
    return normalizedUITestRoutePath(configuredPath.value_or("/login"));
}

// -- Submitting the form ------------------------------------------------------------------------

Task<bool> PreviewSignIn::submitPasswordLogin(std::string email, std::string password)
{
    // Credentials go only into a page of the development server; the page
    // script checks its own origin as it fills the form.
    const auto server = session_->devServerURL();
    const auto components = server ? URLComponents::parse(*server) : std::nullopt;
    const auto origin = components ? components->origin() : std::nullopt;
    // Without a server address that yields an origin, no script is run. The caller sees the same
    // false as for a form that is not ready.
    if (!origin)
        co_return false;
    CanvasScriptValue value;
    try {
        auto evaluation = host_.evaluateScript(UITestPageScripts::submitPasswordLogin(email, password, *origin));
        value = co_await std::move(evaluation);
    } catch (const CanvasScriptError& error) {
        // The script carries the password in its text, so an error that quotes the script could
        // repeat it. The message is redacted before it travels on.
        throw CanvasScriptError(redacted(error.what(), password));
    }
    // Only a boolean true counts as submitted; no value, or a value of another type, means false.
    co_return value && value->is_boolean() && value->get<bool>();
}

// Tries to submit until it works or time runs out. The deadline is checked before an attempt and
// not during it, so the last one may end late; a timeout of zero or less makes no attempt.
Task<bool> PreviewSignIn::submitPasswordLoginWhenReady(std::string email, std::string password,
    double timeoutSeconds, std::optional<std::uint64_t> sessionGeneration)
{
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (isBefore(deadline)) {
        auto attempt = submitPasswordLogin(email, password);
        if (co_await std::move(attempt))
            co_return true;
        co_await sleepFor(submitRetryInterval);
        // The generation is compared after the sleep, before another attempt could type the
        // credentials into a different project's page. Without an expected generation or a host
        // callback the comparison is skipped.
        if (sessionGeneration && host_.sessionGeneration && *sessionGeneration != host_.sessionGeneration())
            co_return false;
    }
    co_return false;
}

// -- Signing in ---------------------------------------------------------------------------------

Task<std::optional<CanvasPageSnapshot>> PreviewSignIn::waitForPage(double timeoutSeconds,
    std::chrono::milliseconds interval, std::function<bool(const CanvasPageSnapshot&)> accept,
    std::function<void()> check)
{
    // Polls until `accept` takes a page and answers nothing on timeout. `check` runs after each
    // suspension, because the project may have changed meanwhile; it stops the wait by throwing.
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (isBefore(deadline)) {
        auto probing = canvasPageSnapshot();
        auto page = co_await std::move(probing);
        check();
        if (page && accept(*page))
            co_return page;
        co_await sleepFor(interval);
        check();
    }
    co_return std::nullopt;
}

Task<std::optional<CanvasPageSnapshot>> PreviewSignIn::waitForSignedIn(double timeoutSeconds,
    std::chrono::milliseconds interval, std::function<bool(const CanvasPageSnapshot&)> onLoginPath,
    std::function<void()> check)
{
    // The deadline can move but `bound` cannot. With a timeout of 45 seconds, a sign-in still at
    // work 30 seconds in moves the deadline to 75, or to `bound` if that comes first, so a page
    // that loads forever still times out.
    auto deadline = deadlineAfter(timeoutSeconds);
    const auto bound = deadlineAfter(timeoutSeconds + signInWorkAllowanceSeconds);
    while (isBefore(deadline)) {
        auto probing = canvasPageSnapshot();
        auto page = co_await std::move(probing);
        check();
        // Leaving the login path is not enough: a password form shown under another path still
        // counts as not signed in.
        if (page && !onLoginPath(*page) && !page->hasPasswordLoginForm())
            co_return page;
        // Both inputs are present, but no submit button reads "sign in" and no alert is shown.
        // This is taken as a submission in progress, for instance with a changed button label,
        // while an alert means the form has answered and earns no more time.
        const bool submitting = page && onLoginPath(*page) && page->hasEmailInput && page->hasPasswordInput
            && !page->hasLoginSubmit && !page->alertText;
        if (submitting || session_->isPreviewLoading())
            deadline = std::min(bound, deadlineAfter(timeoutSeconds));
        co_await sleepFor(interval);
        check();
    }
    co_return std::nullopt;
}

void PreviewSignIn::adoptPageAddress(const std::optional<CanvasPageSnapshot>& snapshot, bool strict,
    const std::string& secret)
{
    const auto href = snapshot ? snapshot->href : std::nullopt;
    const auto url = ProjectSessionStore::parseURL(href.value_or(""));
    // In strict mode an address that cannot be parsed leaves both stores as they were. Otherwise
    // the empty value is stored and replaces the earlier address.
    if (strict && !url)
        return;
    session_->setCurrentPreviewURL(url);
    // The event gets a redacted copy, since the page's address could contain the password; the
    // stores receive the address itself.
    session_->recordPreviewEvent("setCurrentPreviewURL", url ? std::optional(redacted(*url, secret)) : std::nullopt);
    navigation_->setCurrentPreviewURL(url);
}

Task<void> PreviewSignIn::authenticateUITestSession(UITestLaunchConfiguration configuration)
{
    // Without both credentials there is nothing to sign in with, and the launch goes on without an
    // error.
    if (!configuration.authEmail || !configuration.authPassword)
        co_return;
    const std::string email = *configuration.authEmail;
    const std::string password = *configuration.authPassword;
    const auto loginPath = normalizedUITestRoutePath(configuration.authLoginPath.value_or("/login"));
    const auto onLoginPath = [loginPath](const CanvasPageSnapshot& page) {
        return normalizedUITestRoutePath(page.pathname) == loginPath;
    };
    // A host without the callback gives 0 each time, so the comparison below then never sees a
    // change.
    const auto currentGeneration = [this] { return host_.sessionGeneration ? host_.sessionGeneration() : 0; };
    const auto generation = currentGeneration();
    // Called after the awaits in this method and inside the polling loops, so that nothing is
    // submitted or stored for a project that has since been replaced.
    const std::function<void()> stopIfSessionChanged = [currentGeneration, generation] {
        if (generation != currentGeneration())
            throw UITestError(UITestError::launchDomain, 3, "The project changed before the preview sign-in finished");
    };

    auto first = canvasPageSnapshot();
    const auto start = co_await std::move(first);
    stopIfSessionChanged();
    // A page that is neither on the login path nor showing the form counts as signed in already.
    // An empty probe does not, and goes on to the navigation.
    if (start && !start->hasPasswordLoginForm() && !onLoginPath(*start)) {
        adoptPageAddress(start, false, password);
        co_return;
    }

    if (!(start && onLoginPath(*start) && start->hasPasswordLoginForm())) {
        // If no preview URL can be built, the navigation is skipped and the submit loop below
        // works on whatever page is shown.
        if (const auto url = session_->previewURL(loginPath)) {
            host_.beginNavigation(*url, "ui-test-auth", PreviewNavigationMode::forceFullLoad);
            auto waiting = waitForPage(kUITestFormTimeoutSeconds, kUITestPollInterval,
                [this, onLoginPath](const CanvasPageSnapshot& page) {
                    // The form of the old page can still answer while the new one loads, so the
                    // wait also requires that loading has ended.
                    return onLoginPath(page) && page.hasPasswordLoginForm() && !session_->isPreviewLoading();
                },
                stopIfSessionChanged);
            if (!co_await std::move(waiting))
                throw UITestError::timedOut("password login form");
        }
    }

    auto submitting = submitPasswordLoginWhenReady(email, password, kUITestSubmitTimeoutSeconds, generation);
    const bool submitted = co_await std::move(submitting);
    // This comes before the look at `submitted`, because the submit loop also answers false when
    // the project changed, and that case should be reported as such.
    stopIfSessionChanged();
    if (!submitted)
        throw UITestError(UITestError::launchDomain, 1, "Could not submit the password login form");

    auto waiting = waitForSignedIn(kUITestSignedInTimeoutSeconds, kUITestPollInterval, onLoginPath, stopIfSessionChanged);
    if (!co_await std::move(waiting))
        throw UITestError::timedOut("authenticated preview route");

    // The page may have moved on through redirects since the wait accepted it, so the address is
    // taken from a fresh probe.
    auto last = canvasPageSnapshot();
    const auto signedIn = co_await std::move(last);
    stopIfSessionChanged();
    adoptPageAddress(signedIn, true, password);
    if (host_.record)
        host_.record("ui-test.launch.authenticated", "Authenticated preview session");
}

Task<std::pair<Phase3StepReport::Status, std::string>> PreviewSignIn::authenticatePreviewSession(
    std::optional<std::string> email, std::optional<std::string> password, std::optional<std::string> configuredPath)
{
    using Status = Phase3StepReport::Status;
    // Missing credentials count as a passed step. Past this point both optionals hold a value and
    // can be dereferenced.
    if (!email || !password)
        co_return std::pair {Status::passed, std::string("authentication not configured")};
    const auto loginPath = normalizedRoutePath(configuredPath.value_or("/login"));
    const auto onLoginPath = [loginPath](const CanvasPageSnapshot& page) {
        return normalizedRoutePath(page.pathname) == loginPath;
    };
    const auto signedIn = [onLoginPath](const CanvasPageSnapshot& page) {
        return !onLoginPath(page) && !page.hasPasswordLoginForm();
    };
    // The profiling run does not watch for a project change: its check does nothing, and no
    // generation is passed to the submit loop.
    const std::function<void()> goOn = [] {};

    auto first = canvasPageSnapshot();
    const auto start = co_await std::move(first);
    if (start && signedIn(*start)) {
        adoptPageAddress(start, true, *password);
        co_return std::pair {Status::passed, "already authenticated at " + normalizedRoutePath(start->pathname)};
    }

    // The page is probed again, as it may have changed since the first look. Navigation is skipped
    // only when the form already stands on the login path.
    auto second = canvasPageSnapshot();
    const auto shown = co_await std::move(second);
    if (!(shown && onLoginPath(*shown) && shown->hasPasswordLoginForm())) {
        const auto url = session_->previewURL(loginPath);
        // The UI-test launch carries on without a URL, while here its absence ends the step.
        if (!url)
            throw Phase3AutomationError::unexpectedState("Could not build preview URL for " + loginPath);
        host_.beginNavigation(*url, "automation:automation-auth", PreviewNavigationMode::automatic);
        auto waiting = waitForPage(kRunFormTimeoutSeconds, kRunPollInterval,
            [this, onLoginPath](const CanvasPageSnapshot& page) {
                return onLoginPath(page) && page.hasPasswordLoginForm() && !session_->isPreviewLoading();
            },
            goOn);
        if (!co_await std::move(waiting))
            throw Phase3AutomationError::timedOut("password login form");
    }

    auto submitting = submitPasswordLoginWhenReady(*email, *password, kRunSubmitTimeoutSeconds);
    if (!co_await std::move(submitting)) {
        // The page is probed once more so that the error describes what was shown when the
        // attempts ran out. An empty probe is passed on as it is.
        auto probing = canvasPageSnapshot();
        const auto page = co_await std::move(probing);
        throw Phase3AutomationError::unexpectedState(
            "Could not submit the password login form. " + describeCanvasPage(page));
    }

    auto waiting = waitForSignedIn(kRunSignedInTimeoutSeconds, kRunPollInterval, onLoginPath, goOn);
    if (!co_await std::move(waiting)) {
        auto probing = canvasPageSnapshot();
        const auto page = co_await std::move(probing);
        throw Phase3AutomationError::unexpectedState("Authentication did not complete. " + describeCanvasPage(page));
    }
    // If this last probe finds no page, strict mode leaves the stored address alone, and the
    // missing path is normalized for the detail text.
    auto last = canvasPageSnapshot();
    const auto newest = co_await std::move(last);
    adoptPageAddress(newest, true, *password);
    co_return std::pair {Status::passed, "authenticated to " + normalizedRoutePath(newest ? newest->pathname : std::nullopt)};
}

} // namespace plivar
