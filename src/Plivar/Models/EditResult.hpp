#pragma once
// The engine's answer to every source-rewriting request except the
// design-token update: moves, class, text, image and icon edits, deletes,
// inserts, copy-pastes and history restores. Failures are told by the HTTP
// status, not by `ok`: a record whose `ok` is false is still a decoded answer.
// The application reads `file`, `sourceFile`, `copyMode`, `fallbackReason`,
// `transferredImports`, `unresolvedReferences` and `note`; the rest is
// decoded and carried along. It only ever decodes this record.

#include "Support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

struct EditResult {
    bool ok = false; // must be present; nobody acts on its value
    std::optional<std::string> file; // the file written: after a move the one holding the element, after a copy-paste the one receiving it
    std::optional<std::string> oldClassName;
    std::optional<std::string> newClassName;
    std::optional<bool> noop;
    std::optional<bool> redirected;
    std::optional<bool> llmAssisted;
    std::optional<std::string> traceId;
    std::optional<std::string> copyMode; // "source" or "fallback" are told to the user; anything else is not
    std::optional<std::string> fallbackReason; // explains a "fallback" copy when there are no unresolved references
    std::optional<std::int64_t> targetLine;
    std::optional<std::string> sourceFile; // differs from `file` when the change crossed files
    std::optional<std::int64_t> sourceLine;
    std::optional<std::vector<std::string>> transferredImports; // empty means none
    std::optional<std::vector<std::string>> unresolvedReferences; // when not empty, explain a "fallback" copy
    std::optional<std::string> note; // a class edit written elsewhere than asked (a component's variant): where, and what it changes

    bool operator==(const EditResult&) const = default;
};

void fromJson(const Json& json, EditResult& result);
Json toJson(const EditResult& result);

} // namespace plivar
