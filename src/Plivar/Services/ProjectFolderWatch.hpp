#pragma once
// Tells when an open project's folder goes away: renamed, moved or deleted
// while it is open, or replaced by another folder at the same path.
//
// `start(folder)` records what the folder is (its device and inode) and
// watches the folder itself and the folder that holds it. Every event of
// either is a reason to look again; the look is a stat of the path, so a
// missed or coalesced event costs nothing but the next one. When the path no
// longer leads to the same folder, `folderVanished` is emitted, once, and the
// watch ends. `isFolderPresent()` looks now, for callers about to write.
//
// A path outside any watched folder can still change (a grandparent
// renamed); callers that write check `isFolderPresent()` first, and the
// engine refuses writes on its own as well. Main loop only.

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>

namespace plivar {

class ProjectFolderWatch {
public:
    ProjectFolderWatch();
    ~ProjectFolderWatch();
    ProjectFolderWatch(const ProjectFolderWatch&) = delete;
    ProjectFolderWatch& operator=(const ProjectFolderWatch&) = delete;

    // Replaces any earlier watch. A folder that cannot be looked at now is
    // not watched (opening it fails on its own).
    void start(const std::string& folder);
    void stop();

    const std::optional<std::string>& folder() const { return folder_; }
    // True while no folder is watched.
    bool isFolderPresent() const;

    sigc::signal<void()> folderVanished;

private:
    struct Monitors;
    void lookAgain();

    std::optional<std::string> folder_;
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
    std::unique_ptr<Monitors> monitors_;
};

} // namespace plivar
