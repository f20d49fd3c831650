/*
 * Turns the linear history into display groups by walking it from newest to oldest and letting the
 * last group take in the next older entry for as long as `canAbsorb` agrees. A checkpoint is
 * numbered by its target cursor, its index plus 1, and comparing that number with the session
 * cursor gives its state. Groups hold copies of their entries, not references into the history.
 */
#include "Plivar/Services/Sidebar/HistoryGrouping.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace plivar {

namespace {

bool isFoldableKind(EditActionKind kind)
{
    return kind == EditActionKind::classEdit || kind == EditActionKind::textEdit
        || kind == EditActionKind::imageSwap || kind == EditActionKind::iconSwap;
}

} // namespace

bool VisualHistoryGroup::canAbsorb(const SessionHistory::Entry& entry, std::int64_t entryTargetCursor,
                                   const std::string& entryStateBucket) const
{
    // Phase, state, key and kind are compared with the run's newest checkpoint, while the cursor
    // test uses its oldest: with `oldestTargetCursor` 4, only target 3 fits.
    return primaryEntry.phase == entry.phase && stateBucket == entryStateBucket
        && primaryEntry.action.historyGroupingKey() == entry.action.historyGroupingKey()
        && oldestTargetCursor - entryTargetCursor == 1 && isFoldableKind(primaryEntry.kind)
        && isFoldableKind(entry.kind) && count < maximumCount;
}

std::string VisualHistoryGroup::detail() const
{
    if (count == 1)
        return primaryEntry.detail.value_or("");
    return "Latest: " + entries.front().detail.value_or("");
}

std::string VisualHistoryGroup::title() const
{
    const std::string title = historyPastTenseTitle(primaryEntry.label);
    if (count == 1)
        return title;
    return std::to_string(count) + "x " + title;
}

std::string historyStateBucket(std::int64_t targetCursor, std::int64_t cursor)
{
    // With cursor 3, targets 1 and 2 are "applied", 3 is "current" and 4 onwards are "upcoming".
    if (targetCursor == cursor)
        return "current";
    return targetCursor < cursor ? "applied" : "upcoming";
}

std::vector<VisualHistoryGroup> visualGroups(const std::vector<SessionHistory::Entry>& entries, std::size_t cursor)
{
    std::vector<VisualHistoryGroup> groups;
    const auto applied = static_cast<std::int64_t>(cursor);
    // The decrement sits in the test, so the unsigned index is still handled at 0 and an empty
    // history never enters the body.
    for (std::size_t index = entries.size(); index-- > 0;) {
        const auto& entry = entries[index];
        const auto target = static_cast<std::int64_t>(index) + 1;
        const std::string bucket = historyStateBucket(target, applied);
        if (!groups.empty() && groups.back().canAbsorb(entry, target, bucket)) {
            auto& group = groups.back();
            // `count`, `entries` and `oldestTargetCursor` must move together, since the next
            // `canAbsorb` and the group's title and detail read them. Six undone text edits with
            // equal key and phase become a group of 4 and one of 2.
            ++group.count;
            group.entries.push_back(entry);
            group.oldestTargetCursor = std::min(group.oldestTargetCursor, target);
            continue;
        }
        groups.push_back(VisualHistoryGroup {
            .primaryEntry = entry,
            .entries = {entry},
            .targetCursor = target,
            .oldestTargetCursor = target,
            .isApplied = target < applied,
            .isCurrent = target == applied,
            .stateBucket = bucket,
            .count = 1,
        });
    }
    return groups;
}

std::string historyPastTenseTitle(const std::string& label)
{
    // (prefix, text before the rest, text after the rest), first match wins.
    static constexpr std::array<std::array<std::string_view, 3>, 10> rules {{
        {"Move ", "", " Moved"},
        {"Delete ", "", " Deleted"},
        {"Insert ", "", " Inserted"},
        {"Paste ", "", " Pasted"},
        {"Add Classes to ", "Classes Added to ", ""},
        {"Clear Classes on ", "Classes Cleared on ", ""},
        {"Update Classes on ", "Classes Updated on ", ""},
        {"Edit Text in ", "Text Edited in ", ""},
        {"Change Image in ", "Image Changed in ", ""},
        {"Change Icon in ", "Icon Changed in ", ""},
    }};
    for (const auto& [prefix, before, after] : rules) {
        // "Delete Card" loses its 7-character prefix and becomes "Card" plus " Deleted"; the match
        // is case-sensitive.
        if (label.starts_with(prefix))
            return std::string(before) + label.substr(prefix.size()) + std::string(after);
    }
    return label;
}

} // namespace plivar
