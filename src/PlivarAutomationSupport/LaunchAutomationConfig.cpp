/*
 * Turns strings from the environment map into one LaunchAutomationConfig and builds the first
 * preview address from it. Small strict parsers at the top give either a whole-text result or
 * none, so the caller decides what an unreadable value becomes. Without a project path,
 * fromEnvironment stops at once; otherwise it fills the remaining fields, sending route lists
 * through splitList, splitAtArrows and normalizeRoutePath. Route steps are built from left to
 * right because the budget profile of a step depends on the one before it. No state is shared
 * between calls, and previewURL works only on the finished fields and its argument.
 */
#include "PlivarAutomationSupport/LaunchAutomationConfig.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace plivar {

namespace {

using RouteStep = LaunchAutomationConfig::ProjectNavigatorRouteStep;
using RouteBudgetProfile = LaunchAutomationConfig::RouteBudgetProfile;
using RecoveryFault = LaunchAutomationConfig::RecoveryFault;
using Scenario = LaunchAutomationConfig::Scenario;
using BudgetsMode = LaunchAutomationConfig::BudgetsMode;

constexpr std::string_view kLaboratoryPath = "/laboratory";

struct GFreeDeleter {
    void operator()(void* pointer) const { g_free(pointer); }
};
using OwnedText = std::unique_ptr<char, GFreeDeleter>;

// GUri objects are reference counted, so they are given up with g_uri_unref; g_free is for the
// plain strings GLib returns.
struct GUriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPointer = std::unique_ptr<GUri, GUriDeleter>;

bool isAsciiDigits(std::string_view text)
{
    // Empty text is not a number. This also makes the callers below reject a lone sign, since "+"
    // leaves nothing after the sign is removed.
    if (text.empty())
        return false;
    for (const char character : text) {
        if (character < '0' || character > '9')
            return false;
    }
    return true;
}

// A C-locale floating-point literal filling the whole text: optional sign,
// digits with an optional point, optional exponent, or the words for infinity
// and not-a-number. No white space, no hexadecimal form.
std::optional<double> parseDecimal(std::string_view text)
{
    std::string_view body = text;
    if (!body.empty() && body.front() == '+')
        body.remove_prefix(1); // std::from_chars takes '-' only
    // After a '+' is removed, a second sign must not slip through: "+-5" leaves "-5", which
    // std::from_chars would accept. The size comparison tells that case from a plain "-5", where
    // nothing was removed.
    if (body.empty() || body.front() == '+' || (body.size() != text.size() && body.front() == '-'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // Both checks are needed: the error code covers unreadable and out-of-range numbers, while the
    // end pointer catches trailing text. "1.5s" parses as 1.5 but stops before the "s", so it
    // gives none.
    if (error != std::errc() || end != body.data() + body.size())
        return std::nullopt;
    return value;
}

// An optional '+' or '-' and decimal digits, within the signed 64-bit range.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (!isAsciiDigits(digits))
        return std::nullopt;
    // Keep the '-' so that the most negative value stays in range.
    const std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The digits are already verified, so what fails here is range: "9223372036854775808" is one
    // above the maximum and gives none, not a wrapped value.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

// As parseInteger, within the unsigned 64-bit range; "-" only before zeros.
std::optional<std::uint64_t> parseUnsigned(std::string_view text)
{
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || negative))
        digits.remove_prefix(1);
    if (!isAsciiDigits(digits))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // The sign was stripped before parsing, so it has to be judged here: "-0" gives 0, while "-5"
    // was read as 5 and is rejected.
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

// Splits at every ',' and every line feed, dropping empty pieces.
std::vector<std::string_view> splitList(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The index runs one past the last character so that the end of the text closes the final
    // piece like a separator would. "a,,b" gives "a" and "b", because the empty piece has index
    // equal to start. The pieces are views into the argument, which must outlive them.
    for (std::size_t index = 0; index <= text.size(); ++index) {
        if (index == text.size() || text[index] == ',' || text[index] == '\n') {
            if (index > start)
                pieces.push_back(text.substr(start, index - start));
            start = index + 1;
        }
    }
    return pieces;
}

// Splits at each "=>" and keeps empty parts, so the result has at least one element and callers
// may read parts[0] unchecked. "/a=>/b" gives "/a" and "/b"; "=>/b" gives an empty part and "/b".
std::vector<std::string_view> splitAtArrows(std::string_view text)
{
    constexpr std::string_view arrow = "=>";
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto found = text.find(arrow, start);
        if (found == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, found - start));
        start = found + arrow.size();
    }
}

// The path of an absolute http(s) address, or none when `text` is not one.
std::optional<std::string> httpAddressPath(const std::string& text)
{
    // g_uri_parse accepts absolute addresses only, so plain paths such as "/login" end here with
    // none and are handled by normalizeRoutePath. Without the encoded flag, GLib decodes percent
    // escapes in the path it returns.
    UriPointer uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri)
        return std::nullopt;
    const char* scheme = g_uri_get_scheme(uri.get());
    if (!scheme || (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0))
        return std::nullopt;
    std::string path = g_uri_get_path(uri.get());
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return std::string("/");
    return path;
}

} // namespace

// The qualified this->expectedPath is required: the parameter of the same name has been moved from
// by then. It also relies on expectedPath being declared before budgetProfile, as members are
// initialised in declaration order.
LaunchAutomationConfig::ProjectNavigatorRouteStep::ProjectNavigatorRouteStep(std::string requestedPath,
    std::string expectedPath, std::optional<RouteBudgetProfile> budgetProfile)
    : requestedPath(std::move(requestedPath))
    , expectedPath(std::move(expectedPath))
    , budgetProfile(budgetProfile.value_or(
          this->expectedPath == kLaboratoryPath ? RouteBudgetProfile::largeFixture : RouteBudgetProfile::standard))
{
}

// The step's own path is checked first, so two "/laboratory" steps in a row both get largeFixture,
// and only a different path after them gets postLargeFixture. An absent previous path compares
// unequal, which makes a first step standard unless it is "/laboratory" itself.
RouteBudgetProfile LaunchAutomationConfig::ProjectNavigatorRouteStep::defaultBudgetProfile(
    std::string_view expectedPath, std::optional<std::string_view> previousExpectedPath)
{
    if (expectedPath == kLaboratoryPath)
        return RouteBudgetProfile::largeFixture;
    if (previousExpectedPath == kLaboratoryPath)
        return RouteBudgetProfile::postLargeFixture;
    return RouteBudgetProfile::standard;
}

std::string LaunchAutomationConfig::ProjectNavigatorRouteStep::description() const
{
    if (requestedPath == expectedPath)
        return requestedPath;
    return requestedPath + " => " + expectedPath;
}

std::vector<RecoveryFault> LaunchAutomationConfig::defaultRecoveryFaults()
{
    return { RecoveryFault::externalFileChange, RecoveryFault::devServerCrash, RecoveryFault::engineCrash };
}

std::optional<std::string> LaunchAutomationConfig::normalizeRoutePath(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    std::string trimmed = trimWhitespaceAndNewlines(*value);
    if (trimmed.empty())
        return std::nullopt;
    if (auto path = httpAddressPath(trimmed))
        return path;
    if (trimmed.front() == '/')
        return trimmed;
    return "/" + trimmed;
}

// Each entry is trimmed, split and normalized, then given a profile from its own and the previous
// expected path. "/laboratory,/old => /new" gives a largeFixture step, then a postLargeFixture
// step that requests "/old" and expects "/new". Parts after a second arrow are ignored.
std::vector<RouteStep> LaunchAutomationConfig::parseProjectNavigatorRouteSteps(const std::optional<std::string>& value)
{
    std::vector<RouteStep> steps;
    if (!value)
        return steps;
    std::optional<std::string> previousExpectedPath;
    for (const auto piece : splitList(*value)) {
        const std::string trimmed = trimWhitespaceAndNewlines(piece);
        if (trimmed.empty())
            continue;
        const auto parts = splitAtArrows(trimmed);
        const auto requestedPath = normalizeRoutePath(std::string(parts[0]));
        if (!requestedPath)
            continue;
        std::optional<std::string> expectedPath;
        if (parts.size() > 1)
            expectedPath = normalizeRoutePath(std::string(parts[1]));
        // Covers both an entry without an arrow and one with a blank right side: "/a=>" expects
        // "/a".
        if (!expectedPath)
            expectedPath = requestedPath;
        // The profile is passed explicitly because the constructor's own default knows nothing of
        // the previous step and cannot choose postLargeFixture.
        const auto profile = RouteStep::defaultBudgetProfile(*expectedPath,
            previousExpectedPath ? std::optional<std::string_view>(*previousExpectedPath) : std::nullopt);
        steps.emplace_back(*requestedPath, *expectedPath, profile);
        // Updated only for steps that were added, so a skipped entry does not break the link
        // between its neighbours.
        previousExpectedPath = expectedPath;
    }
    return steps;
}

std::vector<RecoveryFault> LaunchAutomationConfig::parseRecoveryFaults(const std::optional<std::string>& value)
{
    if (!value || value->empty())
        return defaultRecoveryFaults();
    std::vector<RecoveryFault> faults;
    for (const auto piece : splitList(*value)) {
        // A non-empty list holding only unknown names yields an empty result, not the default
        // faults.
        if (const auto fault = parseEnum<RecoveryFault>(trimWhitespaceAndNewlines(piece)))
            faults.push_back(*fault);
    }
    return faults;
}

std::optional<LaunchAutomationConfig> LaunchAutomationConfig::fromEnvironment(const Environment& environment)
{
    // An empty value counts as unset throughout this family.
    const auto value = [&](std::string_view name) -> std::optional<std::string> {
        auto found = environmentValue(environment, name);
        if (found && found->empty())
            return std::nullopt;
        return found;
    };
    const auto decimal = [&](std::string_view name, double fallback) {
        const auto text = value(name);
        const auto parsed = text ? parseDecimal(*text) : std::nullopt;
        return parsed.value_or(fallback);
    };
    // Readable numbers below 1 are raised to 1, while unreadable or out-of-range ones take the
    // fallback: for soak loops "0" and "-3" give 1, and "many" gives 3.
    const auto count = [&](std::string_view name, std::int64_t fallback) {
        const auto text = value(name);
        const auto parsed = text ? parseInteger(*text) : std::nullopt;
        return parsed ? std::max<std::int64_t>(*parsed, 1) : fallback;
    };

    auto projectPath = value("PLIVAR_AUTOMATION_PROJECT");
    if (!projectPath)
        return std::nullopt;

    LaunchAutomationConfig config;
    config.projectPath = std::move(*projectPath);
    if (const auto scenario = value("PLIVAR_AUTOMATION_SCENARIO"))
        config.scenario = parseEnum<Scenario>(*scenario).value_or(Scenario::phase3FixtureWorkspace);
    config.reportPath = value("PLIVAR_AUTOMATION_REPORT");
    config.previewPath = value("PLIVAR_AUTOMATION_PREVIEW_PATH");
    config.projectNavigatorRouteSteps = parseProjectNavigatorRouteSteps(value("PLIVAR_AUTOMATION_ROUTE_STEPS"));

    // A timeout that is not a finite, non-negative number cannot arm a timer;
    // such a value gets the default instead of failing every step at once or
    // never timing out.
    config.routeTimeoutSeconds = decimal("PLIVAR_AUTOMATION_ROUTE_TIMEOUT", kDefaultRouteTimeoutSeconds);
    if (!std::isfinite(config.routeTimeoutSeconds) || config.routeTimeoutSeconds < 0)
        config.routeTimeoutSeconds = kDefaultRouteTimeoutSeconds;

    config.routeWarningThresholdMs = decimal("PLIVAR_AUTOMATION_ROUTE_WARNING_BUDGET_MS", kDefaultRouteWarningThresholdMs);
    config.routeFailureThresholdMs = decimal("PLIVAR_AUTOMATION_ROUTE_FAILURE_BUDGET_MS", kDefaultRouteFailureThresholdMs);
    config.browserStartToCommitWarningThresholdMs = decimal(
        "PLIVAR_AUTOMATION_ROUTE_START_TO_COMMIT_WARNING_BUDGET_MS", kDefaultBrowserStartToCommitWarningThresholdMs);
    config.browserStartToCommitFailureThresholdMs = decimal(
        "PLIVAR_AUTOMATION_ROUTE_START_TO_COMMIT_FAILURE_BUDGET_MS", kDefaultBrowserStartToCommitFailureThresholdMs);
    config.browserCommitToFinishWarningThresholdMs = decimal(
        "PLIVAR_AUTOMATION_ROUTE_COMMIT_TO_FINISH_WARNING_BUDGET_MS", kDefaultBrowserCommitToFinishWarningThresholdMs);
    config.browserCommitToFinishFailureThresholdMs = decimal(
        "PLIVAR_AUTOMATION_ROUTE_COMMIT_TO_FINISH_FAILURE_BUDGET_MS", kDefaultBrowserCommitToFinishFailureThresholdMs);

    config.profileIterations = count("PLIVAR_AUTOMATION_PROFILE_ITERATIONS", kDefaultProfileIterations);
    config.soakLoops = count("PLIVAR_AUTOMATION_SOAK_LOOPS", kDefaultSoakLoops);
    config.undoActionCount = count("PLIVAR_AUTOMATION_UNDO_ACTIONS", kDefaultUndoActionCount);
    config.stressIterations = count("PLIVAR_AUTOMATION_STRESS_ITERATIONS", kDefaultStressIterations);
    // The seed does not go through count: 0 is kept as a seed, and values above the signed 64-bit
    // range are accepted.
    if (const auto seed = value("PLIVAR_AUTOMATION_CHAOS_SEED"))
        config.chaosSeed = parseUnsigned(*seed).value_or(kDefaultChaosSeed);
    config.chaosMutationsPerNode = count("PLIVAR_AUTOMATION_CHAOS_MUTATIONS_PER_NODE", kDefaultChaosMutationsPerNode);
    config.recoveryFaults = parseRecoveryFaults(value("PLIVAR_AUTOMATION_RECOVERY_FAULTS"));

    config.authEmail = value("PLIVAR_AUTOMATION_AUTH_EMAIL");
    config.authPassword = value("PLIVAR_AUTOMATION_AUTH_PASSWORD");
    // Unset leaves the login path empty, whereas a value of only white space is set but normalizes
    // to none and so becomes "/login".
    if (const auto loginPath = value("PLIVAR_AUTOMATION_AUTH_LOGIN_PATH"))
        config.authLoginPath = normalizeRoutePath(*loginPath).value_or("/login");

    // Anything but "report" keeps the budgets binding.
    if (const auto mode = value("PLIVAR_AUTOMATION_BUDGETS"))
        config.budgetsMode = parseEnum<BudgetsMode>(*mode).value_or(BudgetsMode::enforce);

    // Only the exact text "0" turns this off; an unset value and words such as "false" both leave
    // it true.
    config.terminateOnFinish = value("PLIVAR_AUTOMATION_EXIT_ON_FINISH") != std::optional<std::string>("0");
    return config;
}

std::optional<std::string> LaunchAutomationConfig::previewURL(const std::optional<std::string>& baseURL) const
{
    if (!baseURL)
        return std::nullopt;
    if (!previewPath || previewPath->empty() || *previewPath == "/")
        return baseURL;

    // The encoded flag keeps existing escapes in the user info as written, and the join below uses
    // the same flag so they are not escaped twice.
    UriPointer base(g_uri_parse(baseURL->c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!base)
        return baseURL;

    const std::string path = previewPath->front() == '/' ? *previewPath : "/" + *previewPath;
    // Set as a path: '?', '#' and '%' are escaped rather than starting a
    // query or fragment or an escape of their own.
    const OwnedText escapedPath(g_uri_escape_string(path.c_str(), "!$&'()*+,;=:@/", FALSE));
    const OwnedText rebuilt(g_uri_join(G_URI_FLAGS_ENCODED, g_uri_get_scheme(base.get()), g_uri_get_userinfo(base.get()),
        g_uri_get_host(base.get()), g_uri_get_port(base.get()), escapedPath.get(), nullptr, nullptr));
    if (!rebuilt)
        return baseURL;
    return std::string(rebuilt.get());
}

} // namespace plivar
