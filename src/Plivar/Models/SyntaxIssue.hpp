#pragma once
// A source file that currently fails to compile, as the engine reports it.
// The syntax-issue answer is a JSON array of these (empty when the project
// compiles); decode it with `decodeJson<std::vector<SyntaxIssue>>`. The root
// object reports the file, offers to open it in the editor and notices when
// the project compiles again. Decoded strictly; no field has a default.

#include "Support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace plivar {

struct SyntaxIssue {
    std::string file;
    // The kind of issue, in the engine's words.
    std::string kind;
    // For the user. A leading "Failed to instrument <file>: " is left for the
    // reader to strip when it shows the message.
    std::string message;
    // Counting from 1.
    std::optional<std::int64_t> line;
    // Counting from 0; add one wherever the position is shown or opened.
    std::optional<std::int64_t> col;

    // "kind:file": one issue per kind and file, whatever its line or message.
    std::string identity() const { return kind + ":" + file; }

    bool operator==(const SyntaxIssue&) const = default;
};

void fromJson(const Json& json, SyntaxIssue& value);
Json toJson(const SyntaxIssue& value);

} // namespace plivar
