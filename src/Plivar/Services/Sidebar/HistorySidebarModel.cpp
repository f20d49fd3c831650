/*
 * Builds what the history timeline and its details popover show, and passes the user's commands on
 * to the owner's callbacks. The free functions derive rows and details purely from entries, a
 * cursor and a project directory; the model feeds them the stores' present values on each call.
 * The model itself keeps which details are open, plus the last seen cursor, busy flag and project
 * directory, which serve only to detect changes. Store signals lead to `historyChanged` or
 * `storesChanged`, which emit `changed` so that a listener can read the rows again.
 */
#include "Plivar/Services/Sidebar/HistorySidebarModel.hpp"

#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Support/Paths.hpp"
#include "Support/Strings.hpp"

namespace plivar {

namespace {

constexpr const char* entryIdentifierPrefix = "plivar.history.entry.";

// Only a count of exactly 1 takes the singular: 0 gives "0 lines".
std::string countText(std::int64_t count, const char* singular, const char* plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// The changed lines when there are any, else the one-line preview.
std::optional<std::string> columnText(const std::vector<std::string>& snippet,
                                      const std::optional<std::string>& preview)
{
    if (!snippet.empty())
        return joined(snippet, "\n");
    return preview;
}

} // namespace

HistoryRowMarker historyRowMarker(bool isCurrent, bool isApplied, bool showsOriginMarker)
{
    // The current row is decided first because its `isApplied` is false: groups set that flag only
    // for targets below the cursor. Tested later, the current checkpoint would get the marker of
    // an undone one.
    if (isCurrent)
        return {HistoryMarkerTone::accent, 1.0};
    if (showsOriginMarker)
        return {HistoryMarkerTone::secondary, isApplied ? 0.9 : 0.6};
    return {HistoryMarkerTone::accent, isApplied ? 0.9 : 0.55};
}

HistoryRowFill HistoryTimelineRow::fill() const
{
    if (isCurrent)
        return HistoryRowFill::current;
    return isApplied ? HistoryRowFill::applied : HistoryRowFill::upcoming;
}

std::vector<HistoryTimelineRow> historyTimelineRows(const std::vector<SessionHistory::Entry>& entries,
                                                    std::size_t cursor)
{
    std::vector<HistoryTimelineRow> rows;
    // Without checkpoints there is no "Session Start" row either, so an empty result means an
    // empty history.
    if (entries.empty())
        return rows;
    for (auto& group : visualGroups(entries, cursor)) {
        // Initialisers in braces run in the order written, so `entry` has to stay last: it moves
        // `primaryEntry` out of the group, and the title, detail and id before it still read from
        // that checkpoint. The group is a temporary of this loop, so nothing else sees it emptied.
        rows.push_back(HistoryTimelineRow {
            .title = group.title(),
            .detail = group.detail(),
            .isApplied = group.isApplied,
            .isCurrent = group.isCurrent,
            .showsOriginMarker = false,
            .automationID = entryIdentifierPrefix + std::to_string(group.targetCursor),
            .detailsTarget = HistoryEntryTarget {group.primaryEntry.id},
            .jumpCursor = group.targetCursor,
            .entry = std::move(group.primaryEntry),
        });
    }
    // The start row goes last, below the oldest checkpoint. Its cursor 0 cannot clash with a
    // group's, because target cursors begin at 1, which keeps the identifiers distinct as well. It
    // counts as applied once the cursor has left 0, and it has no entry, which the details
    // functions take to mean the session start.
    rows.push_back(HistoryTimelineRow {
        .title = "Session Start",
        .detail = "Return to the original source state for this session",
        .isApplied = cursor > 0,
        .isCurrent = cursor == 0,
        .showsOriginMarker = true,
        .automationID = std::string(entryIdentifierPrefix) + "0",
        .detailsTarget = HistorySessionStartTarget {},
        .jumpCursor = 0,
        .entry = std::nullopt,
    });
    return rows;
}

// -- Details -----------------------------------------------------------------------------

std::string historyDetailsBadgeTitle(const std::optional<SessionHistory::Entry>& entry)
{
    if (!entry)
        return "Start";
    return entry->isPending() ? "Pending" : "Saved";
}

std::optional<int> historyDetailsViewportHeight(const std::optional<SessionHistory::Entry>& entry)
{
    if (!entry)
        return std::nullopt;
    const auto files = entry->changeSummaries.size();
    // An entry without recorded files shares the one-file height; only the session start has no
    // limit.
    if (files <= 1)
        return 380;
    return files == 2 ? 460 : 520;
}

HistoryEntryOverview historyOverview(const SessionHistory::Entry& entry)
{
    std::int64_t lines = 0;
    for (const auto& summary : entry.changeSummaries)
        lines += summary.changedLineCount;
    // Both totals are raised to at least 1. Two summaries with 3 and 0 changed lines give 2 files
    // and 3 lines; one summary with 0 changed lines gives 1 and 1.
    return HistoryEntryOverview {
        .fileCount = std::max<std::int64_t>(1, static_cast<std::int64_t>(entry.changeSummaries.size())),
        .lineCount = std::max<std::int64_t>(1, lines),
    };
}

HistoryChangeKind historyChangeKind(const SessionHistory::FileChangeSummary& summary)
{
    // A side exists if it has a preview, even an empty one, or at least one snippet line. With
    // both sides or neither present, the change counts as modified.
    const bool before = summary.beforePreview || !summary.beforeSnippet.empty();
    const bool after = summary.afterPreview || !summary.afterSnippet.empty();
    if (after && !before)
        return HistoryChangeKind::added;
    if (before && !after)
        return HistoryChangeKind::removed;
    return HistoryChangeKind::modified;
}

HistoryChangeSummaryCard historyChangeSummaryCard(const SessionHistory::FileChangeSummary& summary,
                                                  const std::optional<std::string>& projectDir)
{
    const auto kind = historyChangeKind(summary);
    HistoryBadge kindBadge;
    switch (kind) {
    case HistoryChangeKind::added:
        kindBadge = {"Added", HistoryBadgeTone::added};
        break;
    case HistoryChangeKind::removed:
        kindBadge = {"Removed", HistoryBadgeTone::removed};
        break;
    case HistoryChangeKind::modified:
        kindBadge = {"Modified", HistoryBadgeTone::modified};
        break;
    }
    // The path stays empty without a project directory or a file path, and `open` then does
    // nothing for this card.
    std::optional<std::string> openPath;
    if (projectDir && !summary.filePath.empty())
        openPath = resolvedWithinRoot(*projectDir, summary.filePath);
    return HistoryChangeSummaryCard {
        .shortPath = EditingStore::shortPath(summary.filePath),
        .lineBadge = {"L" + std::to_string(summary.startLine), HistoryBadgeTone::neutral},
        .lineCountBadge = {countText(summary.changedLineCount, "line", "lines"), HistoryBadgeTone::neutral},
        .kind = kind,
        .kindBadge = kindBadge,
        .preview = summary.preview,
        .before = {"Before", columnText(summary.beforeSnippet, summary.beforePreview),
                   kind == HistoryChangeKind::added ? HistoryBadgeTone::neutral : HistoryBadgeTone::removed},
        .after = {"After", columnText(summary.afterSnippet, summary.afterPreview),
                  kind == HistoryChangeKind::removed ? HistoryBadgeTone::neutral : HistoryBadgeTone::added},
        .openPath = std::move(openPath),
        .line = summary.startLine,
    };
}

HistoryDetailsContent historyDetailsContent(const std::optional<SessionHistory::Entry>& entry,
                                            const std::optional<std::string>& projectDir)
{
    HistoryDetailsContent content {
        .isSessionStart = !entry,
        .popoverTitle = entry ? "Checkpoint Details" : "Session Start",
        .badgeTitle = historyDetailsBadgeTitle(entry),
        .viewportMaximumHeight = historyDetailsViewportHeight(entry),
    };
    // From here on `entry` is dereferenced freely, so the session start must return first. It
    // leaves the badges, the cards and the empty-diff text at their defaults.
    if (!entry) {
        content.title = "Session Start";
        content.detail = "This restores the original source state from when the current project session began.";
        return content;
    }
    content.title = historyPastTenseTitle(entry->label);
    content.detail = entry->detail.value_or("");
    // A checkpoint without summaries returns before the overview, whose minimum of 1 would
    // otherwise announce "1 file" and "1 line" beside the message that no diff is recorded.
    if (entry->changeSummaries.empty()) {
        content.emptyDiffText = "This checkpoint does not have a recorded file diff yet.";
        return content;
    }
    const auto overview = historyOverview(*entry);
    content.changedFilesTitle = entry->changeSummaries.size() == 1 ? "Changed File" : "Changed Files";
    content.filesBadge = {countText(overview.fileCount, "file", "files"), HistoryBadgeTone::neutral};
    content.linesBadge = {countText(overview.lineCount, "line", "lines"), HistoryBadgeTone::neutral};
    for (const auto& summary : entry->changeSummaries)
        content.cards.push_back(historyChangeSummaryCard(summary, projectDir));
    return content;
}

// -- The model ------------------------------------------------------------------------------

HistorySidebarModel::HistorySidebarModel(HistorySidebarWiring wiring)
    : wiring_(std::move(wiring))
    , cursor_(history().cursor())
    , busy_(wiring_.editingStore.isHistoryOperationInProgress())
    , projectDir_(wiring_.projectSessionStore.projectDir())
{
    connections_.emplace_back(
        wiring_.editingStore.sessionHistory().changed.connect([this] { historyChanged(); }));
    connections_.emplace_back(wiring_.editingStore.changed.connect([this] { storesChanged(); }));
    connections_.emplace_back(wiring_.projectSessionStore.changed.connect([this] { storesChanged(); }));
}

HistorySidebarModel::~HistorySidebarModel()
{
    // The connected lambdas capture `this`, so a store signal arriving after destruction would
    // call into a dead object.
    for (auto& connection : connections_)
        connection.disconnect();
}

const SessionHistory& HistorySidebarModel::history() const
{
    return wiring_.editingStore.sessionHistory();
}

bool HistorySidebarModel::isBusy() const
{
    // Asks the store rather than `busy_`, which holds the value last announced and may lag until
    // `storesChanged` runs.
    return wiring_.editingStore.isHistoryOperationInProgress();
}

const std::optional<std::string>& HistorySidebarModel::projectDir() const
{
    return wiring_.projectSessionStore.projectDir();
}

bool HistorySidebarModel::canUndo() const
{
    // With 5 entries, cursor 5 allows only undo, cursor 0 only redo, and cursor 3 both. While a
    // history operation runs, neither is possible.
    return history().cursor() >= 1 && !isBusy();
}

bool HistorySidebarModel::canRedo() const
{
    return history().cursor() < history().entries().size() && !isBusy();
}

std::vector<HistoryTimelineRow> HistorySidebarModel::rows() const
{
    return historyTimelineRows(history().entries(), history().cursor());
}

HistoryDetailsContent HistorySidebarModel::detailsContent(const HistoryTimelineRow& row) const
{
    // The entry is the copy made when the row was built, whereas the project directory is read
    // now.
    return historyDetailsContent(row.entry, projectDir());
}

bool HistorySidebarModel::isDetailsShown(const HistoryDetailsTarget& target) const
{
    return detailPopoverTarget_ == target;
}

void HistorySidebarModel::setDetailsShown(const HistoryDetailsTarget& target, bool shown)
{
    if (shown) {
        if (detailPopoverTarget_ == target)
            return;
        detailPopoverTarget_ = target;
    } else {
        // Hiding acts only on the target that is showing. If B's details have replaced A's, a late
        // request to hide A leaves B open and emits nothing.
        if (detailPopoverTarget_ != target)
            return;
        detailPopoverTarget_.reset();
    }
    changed.emit();
}

void HistorySidebarModel::undo()
{
    if (canUndo() && wiring_.onUndo)
        wiring_.onUndo();
}

void HistorySidebarModel::redo()
{
    if (canRedo() && wiring_.onRedo)
        wiring_.onRedo();
}

void HistorySidebarModel::jump(const HistoryTimelineRow& row)
{
    // Unlike undo and redo, this makes no cursor check, so a jump to the current row is passed on
    // too. The start row passes 0.
    if (!isBusy() && wiring_.onJumpToCursor)
        wiring_.onJumpToCursor(row.jumpCursor);
}

void HistorySidebarModel::open(const HistoryChangeSummaryCard& card)
{
    if (!isBusy() && card.openPath && wiring_.onOpenFile)
        wiring_.onOpenFile(*card.openPath, card.line, 1);
}

void HistorySidebarModel::historyChanged()
{
    const auto cursor = history().cursor();
    // A moved cursor closes the details, for example on an undo from 3 to 2. If the entries change
    // while the cursor stays, the details remain open, but `changed` is still emitted because the
    // rows may differ.
    if (cursor != cursor_) {
        cursor_ = cursor;
        detailPopoverTarget_.reset();
    }
    changed.emit();
}

void HistorySidebarModel::storesChanged()
{
    const bool busy = isBusy();
    // The stores also signal changes that do not matter here, so only a different busy state or
    // project directory gets through. Both are stored before emitting, so a listener that triggers
    // this again finds them up to date.
    if (busy == busy_ && projectDir() == projectDir_)
        return;
    busy_ = busy;
    projectDir_ = projectDir();
    changed.emit();
}

} // namespace plivar
