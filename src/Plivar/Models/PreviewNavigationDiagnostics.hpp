#pragma once
// What the web view did during one preview navigation: counters and time
// stamps that the project session fills in from the canvas's reports and the
// profiling harness turns into timings.
//
// Created when a navigation begins; the first four fields never change after
// that. Counters start at 0. Time stamps are milliseconds since 1970-01-01 UTC
// on the system clock (with fractions), absent until set. URLs are absolute
// URL strings.

#include "Plivar/Models/PreviewCompletion.hpp"
#include "Plivar/Models/PreviewNavigationMode.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace plivar {

struct PreviewNavigationDiagnostics {
    std::string navigationID;
    std::optional<std::string> requestedURL;
    PreviewNavigationMode mode = PreviewNavigationMode::automatic;
    double startedAtMs = 0;

    std::int64_t nativeLoadRequestCount = 0;
    std::int64_t browserInitiatedLoadCount = 0;
    std::int64_t mainFrameActionCount = 0;
    std::int64_t reloadActionCount = 0;
    std::int64_t samePageReloadActionCount = 0;
    std::int64_t cancelledSamePageReloadActionCount = 0;
    std::int64_t requestedTargetActionCount = 0;
    std::int64_t staleCurrentCommitCount = 0;
    std::int64_t browserLoadStartCount = 0;
    std::int64_t browserCommitCount = 0;
    std::int64_t browserFinishCount = 0;
    std::int64_t serverRedirectCount = 0;

    std::optional<double> browserLoadStartedAtMs;   // first start
    std::optional<double> browserLoadCommittedAtMs; // latest commit
    std::optional<double> browserLoadFinishedAtMs;  // latest finish
    std::optional<double> locationObservedAtMs;     // first observed client-side location
    std::optional<double> renderedAtMs;             // first render report
    std::optional<double> finishedAtMs;

    std::optional<std::string> latestObservedURL; // last URL any report carried
    std::optional<std::string> finishedURL;
    std::optional<PreviewCompletion::Path> completionPath;
    std::optional<std::string> fallbackReason;
    std::optional<std::string> browserFailure;
    // The latest failure was a load stopped before it completed (a newer load
    // replaced it), as opposed to one failing on its own. Read from the web
    // view's error, never from its localised message.
    bool browserFailureIsCancellation = false;

    bool operator==(const PreviewNavigationDiagnostics&) const = default;
};

} // namespace plivar
