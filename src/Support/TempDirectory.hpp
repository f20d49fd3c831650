#pragma once

// A private temporary directory: created 0700 under g_get_tmp_dir() (TMPDIR)
// and removed with everything in it when the object dies. Removal does not
// follow symlinks, so a link inside never takes its target with it; failures
// during removal are ignored (a destructor cannot report them).

#include <string>
#include <string_view>

namespace plivar {

class TempDirectory {
public:
    // `nameTemplate` is a base name ending in "XXXXXX". Throws
    // std::system_error when the directory cannot be created.
    explicit TempDirectory(const std::string& nameTemplate = "plivar-XXXXXX");
    ~TempDirectory();

    TempDirectory(TempDirectory&& other) noexcept;
    TempDirectory& operator=(TempDirectory&& other) noexcept;
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    // Absolute path; empty after being moved from.
    const std::string& path() const noexcept { return path_; }
    // path() + "/" + relative.
    std::string filePath(std::string_view relative) const;

private:
    void remove() noexcept;

    std::string path_;
};

// Deletes `path` and everything below it without following symlinks.
// Returns false if anything could not be removed.
bool removeRecursively(const std::string& path) noexcept;

} // namespace plivar
