/*
 * Notices through GIO directory monitors that a project folder's path no longer leads to the same
 * directory. start() notes the folder's identity and connects the monitors, their handler calls
 * lookAgain(), and a failed comparison there ends the watch and emits the signal.
 */
#include "Plivar/Services/ProjectFolderWatch.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <vector>

namespace plivar {

struct ProjectFolderWatch::Monitors {
    std::vector<std::pair<GFileMonitor*, gulong>> monitors;

    ~Monitors()
    {
        for (auto [monitor, handler] : monitors) {
            // The handler carries a raw pointer to the watch, so it is cut before the monitor is
            // released.
            g_signal_handler_disconnect(monitor, handler);
            g_file_monitor_cancel(monitor);
            g_object_unref(monitor);
        }
    }
};

ProjectFolderWatch::ProjectFolderWatch() = default;

ProjectFolderWatch::~ProjectFolderWatch() = default;

void ProjectFolderWatch::start(const std::string& folder)
{
    stop();
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    folder_ = folder;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    monitors_ = std::make_unique<Monitors>();
    GFile* file = g_file_new_for_path(folder.c_str());
    GFile* parent = g_file_get_parent(file);
    for (GFile* watched : {file, parent}) {
        // The root directory has no parent, so the second entry can be null.
        if (!watched)
            continue;
        GFileMonitor* monitor = g_file_monitor_directory(watched, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
        // folder_ is already set, so isFolderPresent() still works when a monitor cannot be made.
        if (!monitor)
            continue;
        // Whatever happened in the folder or beside it, the path itself decides.
        const gulong handler = g_signal_connect(monitor, "changed",
            G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self) {
                static_cast<ProjectFolderWatch*>(self)->lookAgain();
            }),
            this);
        monitors_->monitors.emplace_back(monitor, handler);
    }
    if (parent)
        g_object_unref(parent);
    g_object_unref(file);
}

void ProjectFolderWatch::stop()
{
    monitors_.reset();
    folder_.reset();
}

bool ProjectFolderWatch::isFolderPresent() const
{
    if (!folder_)
        return true;
    struct stat info {};
    return ::stat(folder_->c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == device_
        && info.st_ino == inode_;
}

void ProjectFolderWatch::lookAgain()
{
    if (isFolderPresent())
        return;
    // The watch ends before the signal goes out, so a slot may call start() for another folder
    // without that new watch being stopped here.
    stop();
    folderVanished.emit();
}

} // namespace plivar
