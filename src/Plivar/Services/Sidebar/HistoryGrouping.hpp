#pragma once
// The rows of the History tab: the session history's checkpoints, newest
// first, with runs of small edits of one element folded into one row, and
// each row's past-tense title and one-line detail. Pure functions of the
// history's entries and cursor; nothing is kept between calls.
//
// A run folds when its checkpoints are neighbours in the history, in the
// same phase (pending or saved) and the same state (applied, current or
// undone), edit the same thing (equal `EditAction::historyGroupingKey()`),
// and are class, text, image or icon edits; at most four share a row. The
// current checkpoint therefore always has a row of its own, and moves,
// deletions, insertions, pastes and design-token updates never fold.

#include "Plivar/Stores/SessionHistory.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plivar {

struct VisualHistoryGroup {
    static constexpr std::int64_t maximumCount = 4;

    // The newest checkpoint of the run: its title, identity and details.
    SessionHistory::Entry primaryEntry;
    // Newest first; the first is `primaryEntry`.
    std::vector<SessionHistory::Entry> entries;
    // The cursor just after `primaryEntry`: its index plus 1.
    std::int64_t targetCursor = 0;
    // The cursor just after the run's oldest checkpoint.
    std::int64_t oldestTargetCursor = 0;
    bool isApplied = false;
    bool isCurrent = false;
    // "current", "applied" or "upcoming" (undone).
    std::string stateBucket;
    std::int64_t count = 0;

    // Whether the checkpoint just older than the run may join it.
    bool canAbsorb(const SessionHistory::Entry& entry, std::int64_t entryTargetCursor,
                   const std::string& entryStateBucket) const;
    // The primary checkpoint's detail; for a run, "Latest: " and that detail.
    std::string detail() const;
    // The past-tense title, prefixed "<count>x " for a run.
    std::string title() const;

    bool operator==(const VisualHistoryGroup&) const = default;
};

// The state of the checkpoint with target cursor `targetCursor` under `cursor`.
std::string historyStateBucket(std::int64_t targetCursor, std::int64_t cursor);

// Newest first.
std::vector<VisualHistoryGroup> visualGroups(const std::vector<SessionHistory::Entry>& entries, std::size_t cursor);

// "Move Card" → "Card Moved", "Add Classes to Card" → "Classes Added to
// Card", …; a label none of the known verbs starts is returned unchanged.
std::string historyPastTenseTitle(const std::string& label);

} // namespace plivar
