#pragma once
// The edits applied to the canvas and not yet saved, oldest first. The
// editing store appends one per edit; the auto-save takes saved ones off the
// front, undoing an unsaved step takes the newest off the back, and closing a
// project empties it. A non-empty queue means unsaved work: the close path
// refuses to close while anything is left. No size limit. Main thread only.
//
// `changed` is emitted once per operation that altered `pending`, and never
// for one that did not (an empty removal, assigning an equal list).

#include "Plivar/Models/EditAction.hpp"

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace plivar {

class ActionQueue {
public:
    ActionQueue() = default;
    ActionQueue(const ActionQueue&) = delete;
    ActionQueue& operator=(const ActionQueue&) = delete;

    const std::vector<EditAction>& pending() const { return pending_; }
    bool isEmpty() const { return pending_.empty(); }

    void setPending(std::vector<EditAction> actions);
    void append(EditAction action);

    // Removes and returns the first min(count, size) actions, oldest first;
    // nothing for a count below 1.
    std::vector<EditAction> removeFirst(std::int64_t count);
    // Removes and returns the newest action; none when the queue is empty.
    std::optional<EditAction> removeLast();

    sigc::signal<void()> changed;

private:
    std::vector<EditAction> pending_;
};

} // namespace plivar
