#pragma once
// Cuts a code-peek excerpt out of a source file: the target line with a few
// lines of context on each side, numbered from 1 and with the target marked.
// Line breaks are "\n" or "\r\n"; a final line break does not start another
// line. Bytes that are not UTF-8 show as U+FFFD. Each line carries one plain
// token holding its whole text.

#include "Plivar/Interfaces/FileLoading.hpp"
#include "Plivar/Models/SourceLine.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

struct FileSnippetLoader {
    std::shared_ptr<FileLoading> fileLoader;

    // Lines `line - contextLines` to `line + contextLines` of `contents`,
    // clipped to the lines that exist (so a line past the end gives fewer
    // lines, or none). The line numbered `line` is the target.
    static std::vector<SourceLine> excerpt(std::string_view contents, std::int64_t line, std::int64_t contextLines);

    // Reads `path` through `fileLoader` and cuts the excerpt; throws what
    // the loader throws. The loader is kept alive until the read ends.
    Task<std::vector<SourceLine>> loadSnippet(std::string path, std::int64_t line, std::int64_t contextLines) const;
};

} // namespace plivar
