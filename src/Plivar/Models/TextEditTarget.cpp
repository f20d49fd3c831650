/*
 * Converts the engine's text-edit answer to and from JSON, where only editable is required.
 */
#include "Plivar/Models/TextEditTarget.hpp"

namespace plivar {

void fromJson(const Json& json, TextEditTarget& target)
{
    ObjectReader reader(json);
    target.editable = reader.required<bool>("editable");
    target.value = reader.optional<std::string>("value");
    // The enum is matched through its EnumStrings table, so "jsx-text" gives jsxText; a new way of
    // writing text needs an entry there first.
    target.type = reader.optional<TextEditTargetType>("type");
    target.reason = reader.optional<std::string>("reason");
    target.contentFile = reader.optional<std::string>("contentFile");
}

Json toJson(const TextEditTarget& target)
{
    return ObjectWriter()
        .set("editable", target.editable)
        .set("value", target.value)
        .set("type", target.type)
        .set("reason", target.reason)
        .set("contentFile", target.contentFile)
        .take();
}

} // namespace plivar
