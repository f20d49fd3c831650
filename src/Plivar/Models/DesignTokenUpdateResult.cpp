/*
 * Converts a token update's result, and the before and after contents of the files it changed, to
 * and from JSON. Both records are read key by key straight into the caller's object, so fields
 * read ahead of a failing key have already been overwritten.
 */
#include "Plivar/Models/DesignTokenUpdateResult.hpp"

namespace plivar {

void fromJson(const Json& json, DesignTokenChangedFile& value)
{
    const ObjectReader reader(json);
    value.file = reader.required<std::string>("file");
    value.beforeContent = reader.required<std::string>("beforeContent");
    value.afterContent = reader.required<std::string>("afterContent");
}

Json toJson(const DesignTokenChangedFile& value)
{
    return ObjectWriter()
        .set("file", value.file)
        .set("beforeContent", value.beforeContent)
        .set("afterContent", value.afterContent)
        .take();
}

void fromJson(const Json& json, DesignTokenUpdateResult& value)
{
    const ObjectReader reader(json);
    value.tokenId = reader.required<std::string>("tokenId");
    value.file = reader.required<std::string>("file");
    value.line = reader.optional<std::int64_t>("line");
    value.value = reader.required<std::string>("value");
    // The key itself is required, but an empty list decodes; a caller cannot count on at least one
    // changed file.
    value.changedFiles = reader.required<std::vector<DesignTokenChangedFile>>("changedFiles");
}

Json toJson(const DesignTokenUpdateResult& value)
{
    return ObjectWriter()
        .set("tokenId", value.tokenId)
        .set("file", value.file)
        .set("line", value.line)
        .set("value", value.value)
        .set("changedFiles", value.changedFiles)
        .take();
}

} // namespace plivar
