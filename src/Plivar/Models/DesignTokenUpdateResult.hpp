#pragma once
// The engine's answer to a design-token update: DesignTokenUpdateResult,
// naming where the new value was written, with one DesignTokenChangedFile per
// rewritten file.
//
// The root object tells the user where the token was written ("file" and, when
// present, "line"); it and the edit pipeline keep each changed file's before
// and after contents as the snapshots of a history checkpoint, so `file` is in
// the form the engine accepts back when history restores it. Decoded
// strictly; no field has a default.

#include "Support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

struct DesignTokenChangedFile {
    std::string file;
    std::string beforeContent;
    std::string afterContent;

    bool operator==(const DesignTokenChangedFile&) const = default;
};

struct DesignTokenUpdateResult {
    std::string tokenId;
    std::string file;
    std::optional<std::int64_t> line;
    // The value as written.
    std::string value;
    std::vector<DesignTokenChangedFile> changedFiles;

    bool operator==(const DesignTokenUpdateResult&) const = default;
};

void fromJson(const Json& json, DesignTokenChangedFile& value);
Json toJson(const DesignTokenChangedFile& value);

void fromJson(const Json& json, DesignTokenUpdateResult& value);
Json toJson(const DesignTokenUpdateResult& value);

} // namespace plivar
