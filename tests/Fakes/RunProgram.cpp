#include "Fakes/RunProgram.hpp"

#include <glib.h>

namespace plivar::testing_support {

bool runProgram(std::vector<std::string> args, std::string& why, std::string* output)
{
    if (args.empty()) {
        why = "no program to run";
        return false;
    }
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    gint status = 0;
    GError* error = nullptr;
    gchar* printed = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, output ? &printed : nullptr,
                      nullptr, &status, &error)) {
        why = error ? error->message : args.front() + " could not be started";
        g_clear_error(&error);
        return false;
    }
    if (output)
        *output = printed ? printed : "";
    g_free(printed);
    if (!g_spawn_check_wait_status(status, nullptr)) {
        why = args.front() + " failed";
        return false;
    }
    return true;
}

} // namespace plivar::testing_support
