#pragma once

// Blocking work (file system searches, short-lived processes) off the main
// loop, awaited from a task on it.

#include "Support/Async.hpp"

#include <gio/gio.h>

#include <exception>
#include <functional>
#include <memory>

namespace plivar {

// Runs `work` on a GLib worker thread; the result comes back to the awaiting
// task on the main loop. `work` must touch nothing the main loop owns.
template <class T>
Task<T> runOnWorkerThread(std::function<T()> work)
{
    using Work = std::function<T()>;
    auto shared = std::make_shared<Work>(std::move(work));
    // Named, not a temporary inside the co_await expression: GCC 12 may destroy
    // the argument temporaries of an awaited call twice.
    auto operation = awaitGio(
        [shared](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            GTask* task = g_task_new(nullptr, cancellable, callback, data);
            g_task_set_task_data(task, new Work(*shared), [](gpointer p) { delete static_cast<Work*>(p); });
            g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer taskData, GCancellable*) {
                try {
                    auto* value = new T((*static_cast<Work*>(taskData))());
                    g_task_return_pointer(running, value, [](gpointer p) { delete static_cast<T*>(p); });
                } catch (const std::exception& error) {
                    g_task_return_new_error(running, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error.what());
                }
            });
            g_object_unref(task);
        },
        [](GAsyncResult* result) {
            GError* error = nullptr;
            auto* value = static_cast<T*>(g_task_propagate_pointer(G_TASK(result), &error));
            throwIfError(error);
            T moved = std::move(*value);
            delete value;
            return moved;
        });
    co_return co_await std::move(operation);
}

} // namespace plivar
