#pragma once
// The code peek: an excerpt of a source file, line by line with the target
// line marked, and the state of loading it. The root object clears it
// whenever it clears the selection.
//
// `changed` is emitted once per operation that changed anything. `clear()`
// always changes something: it raises the load revision, which only ever
// grows, and assigns the excerpt anew.
//
// Main loop only.

#include "Plivar/Models/SourceLine.hpp"
#include "Plivar/Services/FileSnippetLoader.hpp"
#include "Support/Async.hpp"

#include <sigc++/sigc++.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class CodePeekStore {
public:
    explicit CodePeekStore(FileSnippetLoader snippetLoader);
    CodePeekStore(const CodePeekStore&) = delete;
    CodePeekStore& operator=(const CodePeekStore&) = delete;

    const FileSnippetLoader& snippetLoader() const { return snippetLoader_; }
    const std::optional<std::string>& filePath() const { return filePath_; }
    const std::vector<SourceLine>& sourceLines() const { return sourceLines_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<std::string>& loadError() const { return loadError_; }
    // Raised by one on every clear, so a load begun before a clear can tell
    // that its result is stale.
    std::int64_t loadRevision() const { return loadRevision_; }

    // Cancels a pending load and returns to the initial state, except that
    // the load revision goes up by one.
    void clear();

    sigc::signal<void()> changed;

private:
    FileSnippetLoader snippetLoader_;
    TaskHandle loadTask_;
    std::int64_t loadRevision_ = 0;
    std::optional<std::string> filePath_;
    std::vector<SourceLine> sourceLines_;
    bool isLoading_ = false;
    std::optional<std::string> loadError_;
};

} // namespace plivar
