#pragma once
// Reads files from the local disk without blocking the main loop (GIO's
// asynchronous whole-file load). A file that cannot be read throws GioError
// with GIO's message, which names the path.

#include "Plivar/Interfaces/FileLoading.hpp"

namespace plivar {

class DiskFileLoader final : public FileLoading {
public:
    Task<std::string> loadFile(std::string path) override;
};

} // namespace plivar
