#pragma once
// One file that an undo or redo step writes back into the project: `file` is
// the path the element index names it by (relative to the project folder, as
// recorded when the edit was saved) and `content` its whole text before the
// saved edit (undo) or after it (redo). In a request body it is an object with
// exactly the keys "file" and "content", in that order, both always written.
//
// The editing history owns the snapshots; this record is what it hands the
// engine client, so it lives apart from the history itself.

#include "Support/Json.hpp"

#include <string>

namespace plivar {

struct RestoreFile {
    std::string file;
    std::string content;

    bool operator==(const RestoreFile&) const = default;
};

// The request form, keys in field order.
OrderedJson toOrderedJson(const RestoreFile& value);

void fromJson(const Json& json, RestoreFile& value);
Json toJson(const RestoreFile& value);

} // namespace plivar
