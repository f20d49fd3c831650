/*
 * Resets the peek: the pending load is cancelled first, and listeners hear only once the fields
 * are empty.
 */
#include "Plivar/Stores/CodePeekStore.hpp"

namespace plivar {

CodePeekStore::CodePeekStore(FileSnippetLoader snippetLoader) : snippetLoader_(std::move(snippetLoader)) {}

void CodePeekStore::clear()
{
    loadTask_.cancel();
    ++loadRevision_;
    filePath_.reset();
    sourceLines_.clear();
    isLoading_ = false;
    loadError_.reset();
    changed.emit();
}

} // namespace plivar
