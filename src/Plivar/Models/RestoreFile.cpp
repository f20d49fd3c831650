/*
 * Converts a restore record to and from JSON. The ordered form assigns "file" before "content"
 * because the order of insertion is what sets the key order in the request body.
 */
#include "Plivar/Models/RestoreFile.hpp"

namespace plivar {

OrderedJson toOrderedJson(const RestoreFile& value)
{
    OrderedJson object = OrderedJson::object();
    object["file"] = value.file;
    object["content"] = value.content;
    return object;
}

void fromJson(const Json& json, RestoreFile& value)
{
    ObjectReader reader(json);
    value.file = reader.required<std::string>("file");
    value.content = reader.required<std::string>("content");
}

Json toJson(const RestoreFile& value)
{
    return ObjectWriter().set("file", value.file).set("content", value.content).take();
}

} // namespace plivar
