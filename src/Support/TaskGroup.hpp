#pragma once
// Tasks that run side by side, each kept until it ends or the group is
// cancelled; finished ones are let go as new ones start. Main loop only.

#include "Support/Async.hpp"

#include <memory>
#include <vector>

namespace plivar {

class TaskGroup {
public:
    TaskGroup() = default;
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    void start(Task<void> task);
    // Requests cancellation of every task and lets go of them.
    void cancel();

private:
    std::vector<std::unique_ptr<TaskHandle>> tasks_;
};

} // namespace plivar
