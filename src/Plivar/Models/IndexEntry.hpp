#pragma once
// Where the engine's element index says an element is written.
// Holds IndexEntry (the answer for one oid), ElementInfo and
// FileElementsResponse (the indexed elements of one source file). Lines and
// columns are counted as the engine counts them; files are relative to the
// project folder. One element that does not decode fails the whole response.
// These records have no equality.

#include "Support/Json.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace plivar {

struct IndexEntry {
    std::string file;
    std::int64_t line = 0;
    std::int64_t col = 0;
    std::string component;
};

struct ElementInfo {
    std::string oid;
    std::string file;
    std::int64_t line = 0;
    std::int64_t col = 0;
    std::string component;
};

struct FileElementsResponse {
    std::string file; // as the engine names it
    std::vector<ElementInfo> elements; // in the engine's order
};

void fromJson(const Json& json, IndexEntry& entry);
Json toJson(const IndexEntry& entry);
void fromJson(const Json& json, ElementInfo& info);
Json toJson(const ElementInfo& info);
void fromJson(const Json& json, FileElementsResponse& response);
Json toJson(const FileElementsResponse& response);

} // namespace plivar
