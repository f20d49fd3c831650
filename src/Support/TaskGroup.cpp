/*
 * Keeps the handles of started tasks in one vector, pruning it on each start and emptying it on
 * cancel.
 */
#include "Support/TaskGroup.hpp"

namespace plivar {

void TaskGroup::start(Task<void> task)
{
    // Finished handles stay until this next start.
    std::erase_if(tasks_, [](const std::unique_ptr<TaskHandle>& handle) { return !handle->isRunning(); });
    auto handle = std::make_unique<TaskHandle>();
    handle->start(std::move(task));
    tasks_.push_back(std::move(handle));
}

void TaskGroup::cancel()
{
    for (auto& handle : tasks_)
        handle->cancel();
    tasks_.clear();
}

} // namespace plivar
