#pragma once
// The History tab without its widgets: what the header, the timeline rows
// and the checkpoint details popover show, and the tab's one piece of own
// state, which row's details are open.
//
// The tab only reads the session history; undo, redo, jumps and "Open" go
// through the wiring's actions. While an undo, redo or jump is under way
// (`isBusy`) every control is disabled. A details popover is open for at
// most one row (`detailPopoverTarget`); any move of the history's cursor
// closes it, a change of the entries alone (a pending checkpoint being
// saved) keeps it open with new content.
//
// `changed` is emitted when the history, the busy flag, the project folder
// or the open details change. Main loop only; the stores of the wiring must
// outlive the model.

#include "Plivar/Services/Sidebar/HistoryGrouping.hpp"
#include "Plivar/Services/Sidebar/SidebarWiring.hpp"

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plivar {

// The colour role of a history badge: the secondary text colour, the
// accent, green or red.
enum class HistoryBadgeTone {
    neutral,
    modified,
    added,
    removed,
};

struct HistoryBadge {
    std::string text;
    HistoryBadgeTone tone = HistoryBadgeTone::neutral;
    bool operator==(const HistoryBadge&) const = default;
};

// The subject of a details popover: one checkpoint (a folded row's newest)
// or the Session Start row.
struct HistoryEntryTarget {
    std::string id;
    bool operator==(const HistoryEntryTarget&) const = default;
};
struct HistorySessionStartTarget {
    bool operator==(const HistorySessionStartTarget&) const = default;
};
using HistoryDetailsTarget = std::variant<HistoryEntryTarget, HistorySessionStartTarget>;

// The dot at the start of a row.
enum class HistoryMarkerTone {
    accent,
    secondary,
};
struct HistoryRowMarker {
    HistoryMarkerTone tone = HistoryMarkerTone::accent;
    double opacity = 1.0;
    bool operator==(const HistoryRowMarker&) const = default;
};
HistoryRowMarker historyRowMarker(bool isCurrent, bool isApplied, bool showsOriginMarker);

// A row's background: the accent's with an outline, or the secondary
// colour, stronger for applied rows than for undone ones.
enum class HistoryRowFill {
    current,
    applied,
    upcoming,
};

struct HistoryTimelineRow {
    std::string title;
    std::string detail;
    bool isApplied = false;
    bool isCurrent = false;
    // The Session Start row.
    bool showsOriginMarker = false;
    // "plivar.history.entry." and the cursor the row jumps to.
    std::string automationID;
    HistoryDetailsTarget detailsTarget;
    std::int64_t jumpCursor = 0;
    // The checkpoint the details show; none for Session Start.
    std::optional<SessionHistory::Entry> entry;

    HistoryRowMarker marker() const { return historyRowMarker(isCurrent, isApplied, showsOriginMarker); }
    HistoryRowFill fill() const;
    // Undone rows are dimmed.
    double opacity() const { return isApplied || isCurrent ? 1.0 : 0.6; }

    bool operator==(const HistoryTimelineRow&) const = default;
};

// The folded checkpoints, newest first, then the Session Start row; no rows
// at all for an empty history.
std::vector<HistoryTimelineRow> historyTimelineRows(const std::vector<SessionHistory::Entry>& entries,
                                                    std::size_t cursor);

// --- The details popover

enum class HistoryChangeKind {
    added,
    removed,
    modified,
};

struct HistoryDiffColumn {
    std::string title;
    // None: "No content".
    std::optional<std::string> text;
    HistoryBadgeTone tone = HistoryBadgeTone::neutral;
    bool operator==(const HistoryDiffColumn&) const = default;
};

// A checkpoint's file and line totals, each at least 1.
struct HistoryEntryOverview {
    std::int64_t fileCount = 1;
    std::int64_t lineCount = 1;
    bool operator==(const HistoryEntryOverview&) const = default;
};

struct HistoryChangeSummaryCard {
    std::string shortPath;
    HistoryBadge lineBadge;
    HistoryBadge lineCountBadge;
    HistoryChangeKind kind = HistoryChangeKind::modified;
    HistoryBadge kindBadge;
    std::optional<std::string> preview;
    HistoryDiffColumn before;
    HistoryDiffColumn after;
    // The file "Open" opens, inside the project folder; none: no "Open".
    std::optional<std::string> openPath;
    std::int64_t line = 1;
    bool operator==(const HistoryChangeSummaryCard&) const = default;
};

struct HistoryDetailsContent {
    bool isSessionStart = false;
    // "Checkpoint Details" or "Session Start".
    std::string popoverTitle;
    // "Start", "Pending" or "Saved".
    std::string badgeTitle;
    // The scroll viewport's largest height; none: no limit.
    std::optional<int> viewportMaximumHeight;
    std::string title;
    std::string detail;
    // Only a checkpoint without a recorded diff says so; the others have cards.
    std::optional<std::string> emptyDiffText;
    std::string changedFilesTitle;
    HistoryBadge filesBadge;
    HistoryBadge linesBadge;
    std::vector<HistoryChangeSummaryCard> cards;
    bool operator==(const HistoryDetailsContent&) const = default;
};

std::string historyDetailsBadgeTitle(const std::optional<SessionHistory::Entry>& entry);
std::optional<int> historyDetailsViewportHeight(const std::optional<SessionHistory::Entry>& entry);
HistoryEntryOverview historyOverview(const SessionHistory::Entry& entry);
HistoryChangeKind historyChangeKind(const SessionHistory::FileChangeSummary& summary);
// `projectDir` decides "Open": without one, or for a path that leaves it
// (after ".." and symlinks), there is none.
HistoryChangeSummaryCard historyChangeSummaryCard(const SessionHistory::FileChangeSummary& summary,
                                                  const std::optional<std::string>& projectDir);
// None: the Session Start row.
HistoryDetailsContent historyDetailsContent(const std::optional<SessionHistory::Entry>& entry,
                                            const std::optional<std::string>& projectDir);

class HistorySidebarModel {
public:
    explicit HistorySidebarModel(HistorySidebarWiring wiring);
    ~HistorySidebarModel();
    HistorySidebarModel(const HistorySidebarModel&) = delete;
    HistorySidebarModel& operator=(const HistorySidebarModel&) = delete;

    // --- What the tab shows
    const SessionHistory& history() const;
    // No entries: only "No edit history".
    bool isEmpty() const { return history().entries().empty(); }
    bool isBusy() const;
    const std::optional<std::string>& projectDir() const;
    bool canUndo() const;
    bool canRedo() const;
    std::vector<HistoryTimelineRow> rows() const;
    HistoryDetailsContent detailsContent(const HistoryTimelineRow& row) const;

    // --- The details popover: open for at most one target
    const std::optional<HistoryDetailsTarget>& detailPopoverTarget() const { return detailPopoverTarget_; }
    bool isDetailsShown(const HistoryDetailsTarget& target) const;
    // Showing makes `target` the open one; hiding clears only while `target`
    // is still the open one.
    void setDetailsShown(const HistoryDetailsTarget& target, bool shown);

    // --- Actions; each does nothing while busy (or when it is not possible)
    void undo();
    void redo();
    void jump(const HistoryTimelineRow& row);
    void open(const HistoryChangeSummaryCard& card);

    sigc::signal<void()> changed;

private:
    void historyChanged();
    void storesChanged();

    HistorySidebarWiring wiring_;
    std::optional<HistoryDetailsTarget> detailPopoverTarget_;
    std::size_t cursor_;
    bool busy_;
    std::optional<std::string> projectDir_;
    // Disconnected on destruction.
    std::vector<sigc::connection> connections_;
};

} // namespace plivar
