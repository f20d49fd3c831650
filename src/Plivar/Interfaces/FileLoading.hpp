#pragma once
// How file contents are read for the code peek. One asynchronous operation:
// a path in, the file's bytes out. It throws when the file cannot be read
// (missing, unreadable, a directory); callers show the message.

#include "Support/Async.hpp"

#include <string>

namespace plivar {

class FileLoading {
public:
    FileLoading() = default;
    FileLoading(const FileLoading&) = delete;
    FileLoading& operator=(const FileLoading&) = delete;
    virtual ~FileLoading() = default;

    virtual Task<std::string> loadFile(std::string path) = 0;
};

} // namespace plivar
