/*
 * Runs a program found on the search path and turns its result into true, or false with a reason
 * in `why`. runProgram blocks until the program ends; runProgramWhileLoopTurns keeps the default
 * main context running meanwhile, for programs that depend on work done there. On success `why` is
 * left as it was.
 */
#include "Fakes/RunProgram.hpp"

#include <glib.h>

namespace plivar::testing_support {
namespace {

// `args` as the null-ended array GLib's spawn functions take; it points into
// `args`, which must outlive it.
std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

bool runProgram(std::vector<std::string> args, std::string& why, std::string* output)
{
    if (args.empty()) {
        why = "no program to run";
        return false;
    }
    auto argv = argvOf(args);
    gint status = 0;
    GError* error = nullptr;
    gchar* printed = nullptr;
    // Without `output` no pipe is made, and the program writes to this process's own standard
    // output.
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, output ? &printed : nullptr,
                      nullptr, &status, &error)) {
        why = error ? error->message : args.front() + " could not be started";
        g_clear_error(&error);
        return false;
    }
    // Filled in before the exit status is checked, so the caller also gets what a failing program
    // printed.
    if (output)
        *output = printed ? printed : "";
    g_free(printed);
    if (!g_spawn_check_wait_status(status, nullptr)) {
        why = args.front() + " failed";
        return false;
    }
    return true;
}

bool runProgramWhileLoopTurns(std::vector<std::string> args, std::string& why, const std::function<void()>& eachTurn)
{
    if (args.empty()) {
        why = "no program to run";
        return false;
    }
    auto argv = argvOf(args);
    GPid pid = 0;
    GError* error = nullptr;
    // The child watch below needs the child left unreaped; otherwise its exit status would be
    // lost.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                       nullptr, nullptr, &pid, &error)) {
        why = error ? error->message : args.front() + " could not be started";
        g_clear_error(&error);
        return false;
    }
    // The watch writes here through a pointer, so the function has to stay in its loop until
    // `done` is set.
    struct Outcome {
        bool done = false;
        int status = 0;
    } outcome;
    g_child_watch_add(
        pid,
        [](GPid child, gint status, gpointer data) {
            auto* result = static_cast<Outcome*>(data);
            result->status = status;
            result->done = true;
            g_spawn_close_pid(child);
        },
        &outcome);
    while (!outcome.done) {
        // Sleeps until an event arrives; the child's exit is one, so the wait ends without
        // polling.
        g_main_context_iteration(nullptr, TRUE);
        if (eachTurn)
            eachTurn();
    }
    if (!g_spawn_check_wait_status(outcome.status, nullptr)) {
        why = args.front() + " failed";
        return false;
    }
    return true;
}

} // namespace plivar::testing_support
