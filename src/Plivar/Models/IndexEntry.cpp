/*
 * Converts the records of the element index to and from JSON. ElementInfo has the keys of
 * IndexEntry plus `oid`, and the file response reads its list through the ElementInfo overload. No
 * key here is optional, so a record either decodes in full or fails.
 */
#include "Plivar/Models/IndexEntry.hpp"

namespace plivar {

void fromJson(const Json& json, IndexEntry& entry)
{
    ObjectReader reader(json);
    entry.file = reader.required<std::string>("file");
    // Line and column are taken over as sent, with no shift between counting from 0 and from 1.
    entry.line = reader.required<std::int64_t>("line");
    entry.col = reader.required<std::int64_t>("col");
    entry.component = reader.required<std::string>("component");
}

Json toJson(const IndexEntry& entry)
{
    return ObjectWriter()
        .set("file", entry.file)
        .set("line", entry.line)
        .set("col", entry.col)
        .set("component", entry.component)
        .take();
}

void fromJson(const Json& json, ElementInfo& info)
{
    ObjectReader reader(json);
    info.oid = reader.required<std::string>("oid");
    info.file = reader.required<std::string>("file");
    info.line = reader.required<std::int64_t>("line");
    info.col = reader.required<std::int64_t>("col");
    info.component = reader.required<std::string>("component");
}

Json toJson(const ElementInfo& info)
{
    return ObjectWriter()
        .set("oid", info.oid)
        .set("file", info.file)
        .set("line", info.line)
        .set("col", info.col)
        .set("component", info.component)
        .take();
}

void fromJson(const Json& json, FileElementsResponse& response)
{
    ObjectReader reader(json);
    response.file = reader.required<std::string>("file");
    // A file without indexed elements has to arrive as an empty array; leaving the key out fails
    // the response.
    response.elements = reader.required<std::vector<ElementInfo>>("elements");
}

Json toJson(const FileElementsResponse& response)
{
    return ObjectWriter().set("file", response.file).set("elements", response.elements).take();
}

} // namespace plivar
