/*
 * Keeps the state of one project session and announces edits to it through the `changed` signal.
 * Most mutators write fields through a local Batch, which remembers whether something really
 * differed, and call notify last, so listeners get at most one signal per operation and see it
 * finished. A preview navigation runs from beginPreviewNavigation through commit or fallback to
 * finishPreviewNavigation; the recorders in between edit the active diagnostics and are ignored
 * when there are none. Scenario applications follow the same pattern of an active record that
 * moves to a last record. Recent projects live in the preferences store, and the list held here is
 * a filtered view of it.
 */
#include "Plivar/Stores/ProjectSessionStore.hpp"

#include "PlivarAutomationSupport/Environment.hpp"
#include "Support/Identifiers.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace plivar {

namespace {

// Starting point of the bar once the engine answers, as a fraction of 1. handleEngineReady assigns
// it directly, so it may lower a higher figure left from before.
constexpr double engineReadyProgress = 0.05;

// Absent text becomes "nil" in log lines while an empty string stays empty, so the two can be told
// apart.
std::string orNil(const std::optional<std::string>& text)
{
    return text ? *text : std::string("nil");
}

// Ignores trailing slashes: for "/home/a/site//" the last other character is at 11 and the slash
// before it at 7, so 4 characters from 8 give "site". A path made only of slashes gives "/", and
// an empty one stays empty.
std::string lastPathComponent(const std::string& path)
{
    const auto end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return path.empty() ? std::string() : std::string("/");
    const auto slash = path.rfind('/', end);
    const auto begin = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(begin, end + 1 - begin);
}

// GLib follows symbolic links for this test, so a link to a folder counts as a folder.
bool isExistingFolder(const std::string& path)
{
    return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

// Splits at every line break of a text: LF, VT, FF, CR, NEL, LS and PS. A CR
// LF pair yields an empty piece between them, which the caller drops.
std::vector<std::string_view> splitLines(std::string_view text)
{
    // The pieces are views into the caller's text and must not outlive it.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        std::size_t length = 0;
        const auto byte = static_cast<unsigned char>(text[index]);
        // The single-byte breaks form one range, and the longer ones are matched on their UTF-8
        // bytes. The length is tested before each look ahead, so a text that ends in half a
        // sequence is not read past its end.
        if (byte >= 0x0A && byte <= 0x0D)
            length = 1;
        else if (byte == 0xC2 && index + 1 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x85)
            length = 2;
        else if (byte == 0xE2 && index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x80
                 && (static_cast<unsigned char>(text[index + 2]) == 0xA8
                     || static_cast<unsigned char>(text[index + 2]) == 0xA9))
            length = 3;
        if (length == 0) {
            // Stepping one byte at a time is fine inside multi-byte characters: UTF-8 continuation
            // bytes lie between 0x80 and 0xBF and cannot be mistaken for a break's first byte.
            ++index;
            continue;
        }
        pieces.push_back(text.substr(start, index - start));
        index += length;
        start = index;
    }
    // The tail is pushed even when empty, so an empty text yields one empty piece and "a" plus LF
    // yields "a" and an empty piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

// Drops the oldest entries from the front. With 5 entries and a limit of 3, the erase ends at
// index 2 and the first two go.
template <class T>
void keepLast(std::vector<T>& list, std::size_t limit)
{
    if (list.size() > limit)
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(limit));
}

// Owns a string that GLib allocated. The pointer is public so that its address can be handed to
// GLib as an output argument, g_free accepts null for outputs that were not filled, and copying is
// disabled because two owners would free the same memory twice.
struct GFreeString {
    gchar* text = nullptr;
    ~GFreeString() { g_free(text); }
    GFreeString() = default;
    GFreeString(const GFreeString&) = delete;
    GFreeString& operator=(const GFreeString&) = delete;
};

} // namespace

// Gathers the writes of one operation into at most one signal. Writes take effect at once; only
// the announcement waits. The destructor does not emit, so an operation that leaves out notify
// changes state silently.
class ProjectSessionStore::Batch {
public:
    template <class T, class U>
    void assign(T& field, U&& value)
    {
        // The comparison has to come before the forward, which may move from the value. An equal
        // value is neither stored nor counted as a change.
        if (field == value)
            return;
        field = std::forward<U>(value);
        changed_ = true;
    }
    // For edits that bypass assign, such as resetting an optional or appending to a list in place.
    void markChanged() { changed_ = true; }
    void notify(ProjectSessionStore& store)
    {
        // The flag is cleared before the signal goes out, so a second notify on the same batch
        // stays silent unless something was written in between.
        if (std::exchange(changed_, false))
            store.changed.emit();
    }

private:
    bool changed_ = false;
};

// The preferences store is read during construction, so the pointer must not be null.
ProjectSessionStore::ProjectSessionStore(std::shared_ptr<PreferencesStoring> preferences, WallClock wallClock)
    : preferencesStore_(std::move(preferences)), wallClock_(std::move(wallClock))
{
    // An empty clock function means real time. A supplied one drives both the diagnostics times
    // and the event log stamps.
    if (!wallClock_)
        wallClock_ = [] { return std::chrono::system_clock::now(); };
    // This batch is dropped without notify, since no listener can be connected to an object still
    // being built.
    Batch batch;
    reloadRecentProjects(batch);
}

// Accepts an absolute URI in visible ASCII and returns it unchanged, not normalised. Other input
// gives nullopt.
std::optional<std::string> ProjectSessionStore::parseURL(std::string_view text)
{
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        // Refuses control characters, spaces and non-ASCII bytes. This also catches an embedded
        // NUL, at which the C string check below would stop and judge only the first part.
        if (byte <= 0x20 || byte >= 0x7F)
            return std::nullopt;
    }
    // A string_view need not be NUL-terminated, and GLib needs a C string.
    const std::string owned(text);
    if (!g_uri_is_valid(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr))
        return std::nullopt;
    return owned;
}

// Milliseconds since the clock's epoch, with the fraction kept. It is wall time, so a clock
// adjustment can make a later reading smaller than an earlier one.
double ProjectSessionStore::nowMs() const
{
    return std::chrono::duration<double, std::milli>(wallClock_().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------
// Plain assignments

void ProjectSessionStore::setPhase(std::optional<StartupPhase> phase)
{
    Batch batch;
    batch.assign(phase_, phase);
    batch.notify(*this);
}

// Unlike the setters around it, this one does not compare, so setting the same error again signals
// again.
void ProjectSessionStore::setStartupError(std::optional<StartupError> error)
{
    startupError_ = std::move(error);
    changed.emit();
}

void ProjectSessionStore::setConfiguringStage(std::optional<ConfiguringStage> stage)
{
    Batch batch;
    batch.assign(configuringStage_, stage);
    batch.notify(*this);
}

void ProjectSessionStore::setExternalChangeFile(std::optional<std::string> file)
{
    Batch batch;
    batch.assign(externalChangeFile_, std::move(file));
    batch.notify(*this);
}

void ProjectSessionStore::setCurrentPreviewURL(std::optional<std::string> url)
{
    Batch batch;
    batch.assign(currentPreviewURL_, std::move(url));
    batch.notify(*this);
}

void ProjectSessionStore::setDevServerURL(std::optional<std::string> url)
{
    Batch batch;
    batch.assign(devServerURL_, std::move(url));
    batch.notify(*this);
}

void ProjectSessionStore::setEngineConnectionLost(bool lost)
{
    Batch batch;
    batch.assign(isEngineConnectionLost_, lost);
    batch.notify(*this);
}

void ProjectSessionStore::setProjectFolderGone(bool gone)
{
    Batch batch;
    batch.assign(isProjectFolderGone_, gone);
    batch.notify(*this);
}

// Replaces the shown list in memory only. Nothing is saved, and the next add or remove reloads the
// list from the preferences store.
void ProjectSessionStore::setRecentProjects(std::vector<std::string> paths)
{
    Batch batch;
    batch.assign(recentProjects_, std::move(paths));
    batch.notify(*this);
}

// Swaps the record of a navigation in progress. It cannot start one: updateDiagnostics returns
// early when no record is active.
void ProjectSessionStore::setActivePreviewNavigationDiagnostics(PreviewNavigationDiagnostics diagnostics)
{
    updateDiagnostics([&](PreviewNavigationDiagnostics& active) { active = std::move(diagnostics); });
}

// ---------------------------------------------------------------------------
// Project lifecycle

void ProjectSessionStore::clearPendingNavigation(Batch& batch)
{
    // Forgets the last scenario and diagnostics records as well as the active ones. URLs, loading
    // flags and the last completion are left to the caller.
    batch.assign(previewNavigationID_, std::nullopt);
    batch.assign(previewRenderStrategy_, std::nullopt);
    batch.assign(pendingPreviewFallbackReason_, std::nullopt);
    batch.assign(activeScenarioApplication_, std::nullopt);
    batch.assign(lastScenarioApplication_, std::nullopt);
    batch.assign(activePreviewNavigationDiagnostics_, std::nullopt);
    batch.assign(lastPreviewNavigationDiagnostics_, std::nullopt);
    batch.assign(previewNavigationMode_, PreviewNavigationMode::automatic);
}

// Clears what belonged to the previous project before the new folder is recorded, under a single
// signal. The phase is left as it is. The path is not checked: a folder that does not exist is
// still stored as recent, but hidden from the shown list.
void ProjectSessionStore::prepareForProjectOpen(const std::string& path)
{
    Batch batch;
    batch.assign(projectDir_, path);
    batch.assign(projectName_, lastPathComponent(path));
    // The error is reset by hand, so the batch must be told, and only if there was an error to
    // remove.
    if (startupError_) {
        startupError_.reset();
        batch.markChanged();
    }
    batch.assign(configuringStage_, std::nullopt);
    batch.assign(devServerURL_, std::nullopt);
    batch.assign(requestedPreviewURL_, std::nullopt);
    batch.assign(currentPreviewURL_, std::nullopt);
    clearPendingNavigation(batch);
    batch.assign(lastPreviewCompletion_, std::nullopt);
    batch.assign(externalChangeFile_, std::nullopt);
    batch.assign(isEngineConnectionLost_, false);
    batch.assign(isProjectFolderGone_, false);
    batch.assign(startupActivityLines_, std::vector<std::string>{});
    batch.assign(previewEventLog_, std::vector<std::string>{});
    batch.assign(lastDocumentResponse_, std::nullopt);
    batch.assign(configuringProgressFraction_, 0.0);
    batch.assign(isPreviewLoading_, false);
    batch.assign(isAwaitingPreviewRender_, false);

    addToRecentProjects(batch, path);
    // Has to follow the clearing of the log above, so that the new project's log opens with this
    // line.
    appendEvent(batch, "prepareForProjectOpen", path);
    batch.notify(*this);
}

// Turns a chunk of output into trimmed, non-blank lines. "one", CR LF, LF, "two " adds just "one"
// and "two", because the empty pieces between the breaks are dropped. A chunk with nothing but
// blanks causes no signal.
void ProjectSessionStore::appendStartupActivity(std::string_view text)
{
    std::vector<std::string> lines;
    for (const auto piece : splitLines(text)) {
        std::string line = trimWhitespaceAndNewlines(piece);
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    if (lines.empty())
        return;
    startupActivityLines_.insert(startupActivityLines_.end(), std::make_move_iterator(lines.begin()),
                                 std::make_move_iterator(lines.end()));
    // Trimming after the insert also bounds a single chunk that is longer than the limit by
    // itself.
    keepLast(startupActivityLines_, maxStartupActivityLines);
    changed.emit();
}

// Returns to having no project. Unlike prepareForProjectOpen it clears the phase too, leaves
// recent projects alone and logs no event, so the event log ends empty and a repeated reset emits
// nothing.
void ProjectSessionStore::resetProjectState()
{
    Batch batch;
    batch.assign(projectDir_, std::nullopt);
    batch.assign(projectName_, std::nullopt);
    batch.assign(phase_, std::nullopt);
    if (startupError_) {
        startupError_.reset();
        batch.markChanged();
    }
    batch.assign(startupActivityLines_, std::vector<std::string>{});
    batch.assign(configuringProgressFraction_, 0.0);
    batch.assign(configuringStage_, std::nullopt);
    batch.assign(devServerURL_, std::nullopt);
    batch.assign(requestedPreviewURL_, std::nullopt);
    batch.assign(currentPreviewURL_, std::nullopt);
    batch.assign(isPreviewLoading_, false);
    batch.assign(isAwaitingPreviewRender_, false);
    clearPendingNavigation(batch);
    batch.assign(lastPreviewCompletion_, std::nullopt);
    batch.assign(previewEventLog_, std::vector<std::string>{});
    batch.assign(externalChangeFile_, std::nullopt);
    batch.assign(isEngineConnectionLost_, false);
    batch.assign(isProjectFolderGone_, false);
    batch.notify(*this);
}

// Progress reported here can only rise. With 0.4 stored, 0.25 leaves 0.4, while 1.7 is clamped and
// stores 1.0. Opening, resetting or engine start are what bring the bar down.
void ProjectSessionStore::advanceConfiguringProgress(double fraction)
{
    // A NaN or infinite figure is a caller's fault, not a progress report.
    if (!std::isfinite(fraction))
        return;
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    Batch batch;
    batch.assign(configuringProgressFraction_, std::max(clamped, configuringProgressFraction_));
    batch.notify(*this);
}

void ProjectSessionStore::handleEngineReady(std::string_view devServerURL,
                                            const std::optional<std::string>& initialPreviewURL)
{
    Batch batch;
    batch.assign(devServerURL_, parseURL(devServerURL));
    // Relies on the line above having already stored the new server URL, which serves as the first
    // page when no initial one is given. If that URL failed to parse, the fallback is nullopt too.
    batch.assign(requestedPreviewURL_, initialPreviewURL ? initialPreviewURL : devServerURL_);
    batch.assign(currentPreviewURL_, requestedPreviewURL_);
    batch.assign(isPreviewLoading_, true);
    batch.assign(isAwaitingPreviewRender_, false);
    clearPendingNavigation(batch);
    // A plain assignment, not advanceConfiguringProgress, which would keep a higher old figure.
    batch.assign(configuringProgressFraction_, engineReadyProgress);
    batch.assign(configuringStage_, ConfiguringStage::preparingWorkspace);
    batch.assign(phase_, StartupPhase::configuringProject);
    // Logs the text as received, so a URL that parseURL refused can still be seen in the log.
    appendEvent(batch, "handleEngineReady",
                "devServer=" + std::string(devServerURL) + " initialPreview=" + orNil(initialPreviewURL));
    batch.notify(*this);
}

// Ends the configuring phase. It clears the phase it tests for, so a repeated or late call does
// nothing.
void ProjectSessionStore::markPreviewConfigured()
{
    if (phase_ != StartupPhase::configuringProject)
        return;
    Batch batch;
    batch.assign(configuringProgressFraction_, 1.0);
    batch.assign(configuringStage_, std::nullopt);
    batch.assign(phase_, std::nullopt);
    batch.assign(startupActivityLines_, std::vector<std::string>{});
    appendEvent(batch, "markPreviewConfigured", std::nullopt);
    batch.notify(*this);
}

// ---------------------------------------------------------------------------
// Recent projects

void ProjectSessionStore::reloadRecentProjects(Batch& batch)
{
    // Missing folders are filtered from the shown list only. A folder that comes back is shown
    // again at the next reload, because its stored entry is untouched.
    std::vector<std::string> shown = preferencesStore_->loadRecentProjects();
    std::erase_if(shown, [](const std::string& path) { return !isExistingFolder(path); });
    batch.assign(recentProjects_, std::move(shown));
}

void ProjectSessionStore::editRecentProjects(Batch& batch,
                                             const std::function<void(std::vector<std::string>&)>& edit)
{
    // Edit the stored list, not the one shown: folders hidden because they
    // are missing right now must survive the save.
    std::vector<std::string> stored = preferencesStore_->loadRecentProjects();
    edit(stored);
    preferencesStore_->saveRecentProjects(stored);
    // The shown list is read back from the store after the save, so it reflects what the store
    // returns, not the edited copy.
    reloadRecentProjects(batch);
}

void ProjectSessionStore::addToRecentProjects(Batch& batch, const std::string& path)
{
    // Moves the path to the front: with A, B, C stored, adding C gives C, A, B. Paths are compared
    // as exact text, so "/a" and "/a/" are two entries. Hidden missing folders count towards the
    // limit, and the oldest entries fall off the end.
    editRecentProjects(batch, [&](std::vector<std::string>& stored) {
        std::erase(stored, path);
        stored.insert(stored.begin(), path);
        if (stored.size() > maxRecentProjects)
            stored.resize(maxRecentProjects);
    });
}

void ProjectSessionStore::addToRecentProjects(const std::string& path)
{
    Batch batch;
    addToRecentProjects(batch, path);
    batch.notify(*this);
}

void ProjectSessionStore::removeRecentProject(const std::string& path)
{
    Batch batch;
    // The stored list is saved even if the path was not in it, but listeners hear of it only if
    // the shown list comes out different.
    editRecentProjects(batch, [&](std::vector<std::string>& stored) { std::erase(stored, path); });
    batch.notify(*this);
}

// ---------------------------------------------------------------------------
// Event log

void ProjectSessionStore::appendEvent(Batch& batch, std::string_view name, const std::optional<std::string>& detail)
{
    // Rounds down to whole seconds first, because to_time_t may either round or truncate a finer
    // time. A moment 59.9 seconds into a minute is stamped 59.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(wallClock_()));
    std::tm utc {};
    // UTC, to match the literal Z in the format, and written to a local buffer instead of the
    // static one that gmtime shares.
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);

    std::string line = std::string(stamp) + " " + std::string(name);
    // An empty detail counts as none, so the line does not end in a bare colon.
    if (detail && !detail->empty())
        line += ": " + *detail;
    previewEventLog_.push_back(std::move(line));
    keepLast(previewEventLog_, maxPreviewEventLogLines);
    // The log is edited in place, out of assign's sight. As a result an operation that logs an
    // event signals even if its other fields stayed equal.
    batch.markChanged();
}

void ProjectSessionStore::recordPreviewEvent(std::string_view name, const std::optional<std::string>& detail)
{
    Batch batch;
    appendEvent(batch, name, detail);
    batch.notify(*this);
}

// ---------------------------------------------------------------------------
// Preview navigation

std::optional<std::string> ProjectSessionStore::previewURL(std::string_view location) const
{
    // Joins the server's scheme, user info, host and port with the location's path, query and
    // fragment. The server's own path is not used: with a server path of "/app", the location
    // "about?x=1" leads to "/about?x=1". A location that is a full URL loses its own host in
    // favour of the server's.
    if (!devServerURL_)
        return std::nullopt;

    GFreeString scheme, userinfo, host, serverPath, serverQuery, serverFragment;
    // GLib uses -1 for a URI without a port, and g_uri_join then leaves the port out.
    gint port = -1;
    if (!g_uri_split(devServerURL_->c_str(), G_URI_FLAGS_ENCODED, &scheme.text, &userinfo.text, &host.text, &port,
                     &serverPath.text, &serverQuery.text, &serverFragment.text, nullptr))
        return std::nullopt;

    const std::string owned(location);
    std::string path;
    GFreeString query, fragment;
    GFreeString locationPath;
    // The split accepts relative references as well. The encoded flag keeps percent escapes as
    // they are, so an escaped "?" in the path does not turn into the start of a query when joined.
    if (g_uri_split(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, nullptr, nullptr, &locationPath.text,
                    &query.text, &fragment.text, nullptr)) {
        path = locationPath.text ? locationPath.text : "";
    } else {
        // Not a URI reference (a stray "%"): the whole text is the path.
        g_free(std::exchange(query.text, nullptr));
        // Both outputs must be null here, since the join below would otherwise attach them to the
        // escaped path.
        g_free(std::exchange(fragment.text, nullptr));
        GFreeString escaped;
        // "%", "?" and "#" are not among the characters let through, so "50%?x" becomes
        // "50%25%3Fx" and stays one path instead of being cut at the question mark.
        escaped.text = g_uri_escape_string(owned.c_str(), "!$&'()*+,;=:@/", FALSE);
        path = escaped.text;
    }
    // A path after a host must begin with a slash. An empty location becomes "/", and "?x=1"
    // becomes "/?x=1".
    if (path.empty() || path.front() != '/')
        path.insert(path.begin(), '/');

    GFreeString joined;
    joined.text = g_uri_join(G_URI_FLAGS_ENCODED, scheme.text, userinfo.text, host.text, port, path.c_str(),
                             query.text, fragment.text);
    if (!joined.text)
        return std::nullopt;
    // Holds the joined text to the same rule as the server URL.
    return parseURL(joined.text);
}

void ProjectSessionStore::beginPreviewNavigation(const std::optional<std::string>& url, PreviewNavigationMode mode)
{
    // Starts a navigation under a fresh ID. The current URL stays, since that page is in place
    // until the new one commits. Diagnostics of a navigation still active are replaced, not moved
    // to the last record.
    Batch batch;
    batch.assign(requestedPreviewURL_, url);
    batch.assign(isPreviewLoading_, true);
    batch.assign(isAwaitingPreviewRender_, false);
    const std::string navigationID = randomUUID();
    batch.assign(previewNavigationID_, navigationID);
    batch.assign(previewRenderStrategy_, std::nullopt);
    batch.assign(previewNavigationMode_, mode);
    batch.assign(pendingPreviewFallbackReason_, std::nullopt);

    // A new record, so its counters belong to this navigation alone. It carries the same ID that
    // finishPreviewNavigation later copies into the completion.
    PreviewNavigationDiagnostics diagnostics;
    diagnostics.navigationID = navigationID;
    diagnostics.requestedURL = url;
    diagnostics.mode = mode;
    diagnostics.startedAtMs = nowMs();
    batch.assign(activePreviewNavigationDiagnostics_, std::move(diagnostics));

    appendEvent(batch, "beginPreviewNavigation",
                "url=" + orNil(url) + " navigationID=" + navigationID + " mode=" + std::string(toString(mode)));
    batch.notify(*this);
}

void ProjectSessionStore::setPreviewLoading(bool isLoading)
{
    Batch batch;
    // Must be read before the assignment, after which the two are equal. It keeps repeated calls
    // with the same value out of the log.
    const bool valueChanged = isPreviewLoading_ != isLoading;
    batch.assign(isPreviewLoading_, isLoading);
    // Stopping also ends the wait for a render, even if loading was already false. The navigation
    // ID and diagnostics remain until finishPreviewNavigation.
    if (!isLoading) {
        batch.assign(isAwaitingPreviewRender_, false);
        batch.assign(previewRenderStrategy_, std::nullopt);
    }
    if (valueChanged)
        appendEvent(batch, "setPreviewLoading", std::string(isLoading ? "true" : "false"));
    batch.notify(*this);
}

void ProjectSessionStore::markPreviewNavigationCommitted(const std::optional<std::string>& url,
                                                         PreviewRenderStrategy strategy)
{
    Batch batch;
    batch.assign(currentPreviewURL_, url);
    // A commit is not the end: loading stays on, and finishPreviewNavigation clears this flag.
    batch.assign(isAwaitingPreviewRender_, true);
    batch.assign(previewRenderStrategy_, strategy);
    appendEvent(batch, "markPreviewNavigationCommitted",
                "url=" + orNil(url) + " strategy=" + std::string(toString(strategy)));
    batch.notify(*this);
}

void ProjectSessionStore::markPreviewNavigationFallback(const std::string& reason)
{
    Batch batch;
    // Held apart from the diagnostics because finishPreviewNavigation uses it to choose the
    // completion path, whether or not a diagnostics record exists.
    batch.assign(pendingPreviewFallbackReason_, reason);
    if (activePreviewNavigationDiagnostics_) {
        PreviewNavigationDiagnostics updated = *activePreviewNavigationDiagnostics_;
        updated.fallbackReason = reason;
        batch.assign(activePreviewNavigationDiagnostics_, std::move(updated));
    }
    appendEvent(batch, "markPreviewNavigationFallback", reason);
    batch.notify(*this);
}

void ProjectSessionStore::finishPreviewNavigation(const std::optional<std::string>& url,
                                                  std::optional<PreviewCompletion::Path> completionPath)
{
    // An explicit path wins. Otherwise a pending fallback reason means hardLoadFallback, and none
    // means fullLoad.
    const PreviewCompletion::Path path = completionPath.value_or(
        pendingPreviewFallbackReason_ ? PreviewCompletion::Path::hardLoadFallback : PreviewCompletion::Path::fullLoad);
    // Captures the navigation ID and fallback reason now, because the batch below clears both.
    PreviewCompletion completion {path, url, previewNavigationID_, pendingPreviewFallbackReason_};

    Batch batch;
    batch.assign(lastPreviewCompletion_, completion);
    batch.assign(currentPreviewURL_, url);
    batch.assign(requestedPreviewURL_, std::nullopt);
    batch.assign(isPreviewLoading_, false);
    batch.assign(isAwaitingPreviewRender_, false);
    batch.assign(previewNavigationID_, std::nullopt);
    batch.assign(previewRenderStrategy_, std::nullopt);
    batch.assign(previewNavigationMode_, PreviewNavigationMode::automatic);
    batch.assign(pendingPreviewFallbackReason_, std::nullopt);

    // Without an active record the last diagnostics keep describing the earlier navigation.
    if (activePreviewNavigationDiagnostics_) {
        PreviewNavigationDiagnostics finished = *activePreviewNavigationDiagnostics_;
        finished.finishedAtMs = nowMs();
        // A missing final URL does not erase the latest one observed, though the finished URL
        // below does become nullopt.
        if (url)
            finished.latestObservedURL = url;
        finished.finishedURL = url;
        finished.completionPath = path;
        // Taken from the completion, as the pending reason has been cleared by this point.
        finished.fallbackReason = completion.fallbackReason;
        batch.assign(lastPreviewNavigationDiagnostics_, std::move(finished));
    }
    batch.assign(activePreviewNavigationDiagnostics_, std::nullopt);

    appendEvent(batch, "finishPreviewNavigation",
                "url=" + orNil(url) + " completionPath=" + std::string(toString(path)));
    batch.notify(*this);
}

// ---------------------------------------------------------------------------
// Diagnostics recorders

void ProjectSessionStore::updateDiagnostics(const std::function<void(PreviewNavigationDiagnostics&)>& change)
{
    // Browser events that arrive outside a navigation are dropped here, which spares the recorders
    // a check of their own.
    if (!activePreviewNavigationDiagnostics_)
        return;
    // The change is made on a copy so that assign can compare old with new. Editing the record in
    // place would leave nothing to compare and no signal.
    PreviewNavigationDiagnostics updated = *activePreviewNavigationDiagnostics_;
    change(updated);
    Batch batch;
    batch.assign(activePreviewNavigationDiagnostics_, std::move(updated));
    batch.notify(*this);
}

namespace {

// A missing URL leaves the last known one in place.
void observe(PreviewNavigationDiagnostics& diagnostics, const std::optional<std::string>& url)
{
    if (url)
        diagnostics.latestObservedURL = url;
}

} // namespace

void ProjectSessionStore::recordStaleCurrentCommit(const std::optional<std::string>& url)
{
    updateDiagnostics([&](PreviewNavigationDiagnostics& diagnostics) {
        ++diagnostics.staleCurrentCommitCount;
        observe(diagnostics, url);
    });
}

void ProjectSessionStore::recordNativePreviewLoadRequested()
{
    updateDiagnostics([](PreviewNavigationDiagnostics& diagnostics) { ++diagnostics.nativeLoadRequestCount; });
}

void ProjectSessionStore::recordBrowserInitiatedPreviewLoadRequested()
{
    updateDiagnostics([](PreviewNavigationDiagnostics& diagnostics) { ++diagnostics.browserInitiatedLoadCount; });
}

void ProjectSessionStore::recordCancelledSamePageReloadAction(const std::optional<std::string>& requestURL)
{
    updateDiagnostics([&](PreviewNavigationDiagnostics& diagnostics) {
        ++diagnostics.cancelledSamePageReloadActionCount;
        observe(diagnostics, requestURL);
    });
}

void ProjectSessionStore::recordBrowserNavigationAction(const std::optional<std::string>& requestURL,
                                                        bool isMainFrame,
                                                        const std::optional<std::string>& typeLabel,
                                                        bool matchesCurrent, bool matchesTarget)
{
    // Subframe actions are left out of the diagnostics entirely, including the observed URL.
    if (!isMainFrame)
        return;
    updateDiagnostics([&](PreviewNavigationDiagnostics& diagnostics) {
        ++diagnostics.mainFrameActionCount;
        // An absent label compares unequal to "reload". The counters overlap: a reload of the
        // current page that is also the target raises four of them by one each.
        if (typeLabel == "reload") {
            ++diagnostics.reloadActionCount;
            if (matchesCurrent)
                ++diagnostics.samePageReloadActionCount;
        }
        if (matchesTarget)
            ++diagnostics.requestedTargetActionCount;
        observe(diagnostics, requestURL);
    });
}

void ProjectSessionStore::recordBrowserNavigationStarted(const std::optional<std::string>& url)
{
    const double now = nowMs();
    updateDiagnostics([&](PreviewNavigationDiagnostics& diagnostics) {
        ++diagnostics.browserLoadStartCount;
        // Keeps the time of the first start. Later starts in the same navigation only raise the
        // counter.
        if (!diagnostics.browserLoadStartedAtMs)
            diagnostics.browserLoadStartedAtMs = now;
        observe(diagnostics, url);
    });
}

void ProjectSessionStore::recordBrowserNavigationRedirect(const std::optional<std::string>& url)
{
    updateDiagnostics([&](PreviewNavigationDiagnostics& diagnostics) {
        ++diagnostics.serverRedirectCount;
        observe(diagnostics, url);
    });
}

void ProjectSessionStore::recordBrowserNavigationCommitted(const std::optional<std::string>& url)
{
    const double now = nowMs();
    updateDiagnostics([&](PreviewNavigationDiagnostics& diagnostics) {
        ++diagnostics.browserCommitCount;
        // The latest commit wins, in contrast to the start time; the finish time is handled the
        // same way.
        diagnostics.browserLoadCommittedAtMs = now;
        observe(diagnostics, url);
    });
}

// Keeps one response, the newest, and emits no signal. It needs no active navigation, unlike the
// diagnostics recorders.
void ProjectSessionStore::recordDocumentResponse(const std::string& url, int status)
{
    // Not shown by itself: read when the page's element tree arrives.
    lastDocumentResponse_ = DocumentResponse {url, status};
}

void ProjectSessionStore::recordBrowserNavigationFinished(const std::optional<std::string>& url)
{
    const double now = nowMs();
    updateDiagnostics([&](PreviewNavigationDiagnostics& diagnostics) {
        ++diagnostics.browserFinishCount;
        diagnostics.browserLoadFinishedAtMs = now;
        observe(diagnostics, url);
    });
}

void ProjectSessionStore::recordBrowserNavigationFailure(const std::string& failure,
                                                         const std::optional<std::string>& url, bool cancelled)
{
    updateDiagnostics([&](PreviewNavigationDiagnostics& diagnostics) {
        // A later failure replaces an earlier one together with its cancellation flag, so the pair
        // describes the same event.
        diagnostics.browserFailure = failure;
        diagnostics.browserFailureIsCancellation = cancelled;
        observe(diagnostics, url);
    });
}

void ProjectSessionStore::recordPreviewNavigationLocationObserved(const std::optional<std::string>& url)
{
    const double now = nowMs();
    updateDiagnostics([&](PreviewNavigationDiagnostics& diagnostics) {
        // The first sighting sets the time, and later ones update just the observed URL.
        if (!diagnostics.locationObservedAtMs)
            diagnostics.locationObservedAtMs = now;
        observe(diagnostics, url);
    });
}

void ProjectSessionStore::recordPreviewNavigationRendered(const std::optional<std::string>& url)
{
    const double now = nowMs();
    updateDiagnostics([&](PreviewNavigationDiagnostics& diagnostics) {
        // Marks the first render; repeated reports do not shift it.
        if (!diagnostics.renderedAtMs)
            diagnostics.renderedAtMs = now;
        observe(diagnostics, url);
    });
}

// ---------------------------------------------------------------------------
// Scenario applications

void ProjectSessionStore::beginScenarioApplication(const std::string& scenarioID,
                                                   const std::optional<std::string>& presetID,
                                                   ScenarioApplyMode applyMode,
                                                   const std::optional<std::string>& requestedPath)
{
    // One reading serves both records, so the superseded application ends at the very moment the
    // new one starts.
    const double now = nowMs();
    Batch batch;
    // An application still running is closed as failed and moved to the last record, so it is not
    // lost. This adds no log line of its own.
    if (activeScenarioApplication_) {
        ScenarioApplication superseded = *activeScenarioApplication_;
        superseded.finishedAtMs = now;
        superseded.status = ScenarioApplication::Status::failed;
        superseded.message = "Superseded by a new scenario application.";
        batch.assign(lastScenarioApplication_, std::move(superseded));
    }
    ScenarioApplication application;
    application.scenarioID = scenarioID;
    application.presetID = presetID;
    application.applyMode = applyMode;
    application.requestedPath = requestedPath;
    application.startedAtMs = now;
    application.status = ScenarioApplication::Status::applying;
    batch.assign(activeScenarioApplication_, std::move(application));
    appendEvent(batch, "beginScenarioApplication",
                "scenarioID=" + scenarioID + " mode=" + std::string(toString(applyMode))
                    + " requestedPath=" + orNil(requestedPath));
    batch.notify(*this);
}

void ProjectSessionStore::completeScenarioApplication(const std::optional<std::string>& resolvedPath)
{
    // Without an active application, such as on a second completion, the last record stays
    // untouched and nothing is logged.
    if (!activeScenarioApplication_)
        return;
    ScenarioApplication finished = *activeScenarioApplication_;
    finished.finishedAtMs = nowMs();
    finished.resolvedPath = resolvedPath;
    finished.status = ScenarioApplication::Status::succeeded;

    Batch batch;
    // Built before the next line moves the record away, after which its scenario ID could no
    // longer be relied on.
    const std::string detail = "scenarioID=" + finished.scenarioID + " resolvedPath=" + orNil(resolvedPath);
    batch.assign(lastScenarioApplication_, std::move(finished));
    batch.assign(activeScenarioApplication_, std::nullopt);
    appendEvent(batch, "completeScenarioApplication", detail);
    batch.notify(*this);
}

// Counterpart of completeScenarioApplication with the same guard; it also keeps the message in the
// record and the log.
void ProjectSessionStore::failScenarioApplication(const std::string& message,
                                                  const std::optional<std::string>& resolvedPath)
{
    if (!activeScenarioApplication_)
        return;
    ScenarioApplication finished = *activeScenarioApplication_;
    finished.finishedAtMs = nowMs();
    finished.resolvedPath = resolvedPath;
    finished.status = ScenarioApplication::Status::failed;
    finished.message = message;

    Batch batch;
    // Needs the scenario ID, so it too must come before the move.
    const std::string detail = "scenarioID=" + finished.scenarioID + " resolvedPath=" + orNil(resolvedPath)
                               + " error=" + message;
    batch.assign(lastScenarioApplication_, std::move(finished));
    batch.assign(activeScenarioApplication_, std::nullopt);
    appendEvent(batch, "failScenarioApplication", detail);
    batch.notify(*this);
}

} // namespace plivar
