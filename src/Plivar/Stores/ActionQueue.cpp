/*
 * Keeps an ordered list of edits and signals after an alteration is complete, so a listener reads
 * the new state. Appending works at the back, removal at either end.
 */
#include "Plivar/Stores/ActionQueue.hpp"

#include <algorithm>
#include <iterator>

namespace plivar {

void ActionQueue::setPending(std::vector<EditAction> actions)
{
    if (actions == pending_)
        return;
    pending_ = std::move(actions);
    changed.emit();
}

void ActionQueue::append(EditAction action)
{
    pending_.push_back(std::move(action));
    changed.emit();
}

std::vector<EditAction> ActionQueue::removeFirst(std::int64_t count)
{
    if (count < 1 || pending_.empty())
        return {};
    // The two are compared as signed numbers before the cast: a count of 5 on a queue of 3 takes
    // 3.
    const auto taken = static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(pending_.size())));
    const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(taken);
    std::vector<EditAction> removed(std::make_move_iterator(pending_.begin()), std::make_move_iterator(end));
    pending_.erase(pending_.begin(), end);
    changed.emit();
    return removed;
}

std::optional<EditAction> ActionQueue::removeLast()
{
    if (pending_.empty())
        return std::nullopt;
    EditAction last = std::move(pending_.back());
    pending_.pop_back();
    changed.emit();
    return last;
}

} // namespace plivar
