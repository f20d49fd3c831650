/*
 * Reads a file asynchronously and cuts numbered lines around a target out of its text. The member
 * call checks the loader and hands over to a coroutine, which awaits the contents and passes them
 * to the static cutter.
 */
#include "Plivar/Services/FileSnippetLoader.hpp"

#include "Support/Utf8LineBuffer.hpp"

#include <algorithm>
#include <stdexcept>

namespace plivar {

namespace {

// Parameters are taken by value so that they live in the coroutine frame: the loader outlasts the
// FileSnippetLoader that started the read.
Task<std::vector<SourceLine>> loadExcerpt(std::shared_ptr<FileLoading> loader,
                                          std::string path,
                                          std::int64_t line,
                                          std::int64_t contextLines)
{
    const std::string contents = co_await loader->loadFile(std::move(path));
    co_return FileSnippetLoader::excerpt(contents, line, contextLines);
}

} // namespace

std::vector<SourceLine> FileSnippetLoader::excerpt(std::string_view contents, std::int64_t line, std::int64_t contextLines)
{
    Utf8LineBuffer buffer;
    auto lines = buffer.append(contents);
    // Text after the last line break is still in the buffer; without this step a file lacking a
    // final newline would lose its last line.
    if (auto last = buffer.finish())
        lines.push_back(std::move(*last));

    const std::int64_t context = std::max<std::int64_t>(contextLines, 0);
    const auto count = static_cast<std::int64_t>(lines.size());
    // Arranged so that no sum overflows, whatever line number arrives.
    const std::int64_t first = line <= context ? 1 : std::max<std::int64_t>(line - context, 1);
    const std::int64_t lastNumber = line > count - context ? count : line + context;

    std::vector<SourceLine> excerpt;
    for (std::int64_t number = first; number <= lastNumber; ++number) {
        auto& text = lines[static_cast<std::size_t>(number - 1)];
        SourceLine sourceLine;
        sourceLine.number = number;
        sourceLine.isTarget = number == line;
        // The token copies the text, so it must be built before the text is moved out below.
        sourceLine.tokens.push_back(Token{text, TokenType::plain});
        sourceLine.text = std::move(text);
        excerpt.push_back(std::move(sourceLine));
    }
    return excerpt;
}

Task<std::vector<SourceLine>> FileSnippetLoader::loadSnippet(std::string path,
                                                             std::int64_t line,
                                                             std::int64_t contextLines) const
{
    if (!fileLoader)
        throw std::logic_error("FileSnippetLoader has no file loader");
    return loadExcerpt(fileLoader, std::move(path), line, contextLines);
}

} // namespace plivar
