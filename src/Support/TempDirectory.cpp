#include "Support/TempDirectory.hpp"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <ftw.h>
#include <system_error>
#include <utility>

namespace plivar {

TempDirectory::TempDirectory(const std::string& nameTemplate)
{
    GError* error = nullptr;
    gchar* created = g_dir_make_tmp(nameTemplate.c_str(), &error);  // mode 0700
    if (!created) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                "Could not create a temporary directory: " + message);
    }
    path_ = created;
    g_free(created);
}

TempDirectory::~TempDirectory()
{
    remove();
}

TempDirectory::TempDirectory(TempDirectory&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDirectory& TempDirectory::operator=(TempDirectory&& other) noexcept
{
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

std::string TempDirectory::filePath(std::string_view relative) const
{
    return path_ + "/" + std::string(relative);
}

void TempDirectory::remove() noexcept
{
    if (!path_.empty())
        removeRecursively(path_);
    path_.clear();
}

bool removeRecursively(const std::string& path) noexcept
{
    // FTW_DEPTH visits children before their directory; FTW_PHYS reports
    // symlinks as links instead of walking into their targets. The walk goes
    // on past a failure so that as much as possible is removed.
    static thread_local bool failed;
    failed = false;
    const int walked = ::nftw(
        path.c_str(),
        [](const char* entry, const struct stat*, int, struct FTW*) {
            if (::remove(entry) != 0)
                failed = true;
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
    return walked == 0 && !failed;
}

} // namespace plivar
