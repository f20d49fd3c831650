/*
 * Converts the image answer to and from JSON, with the kind passing through its string table.
 */
#include "Plivar/Models/ImageEditTarget.hpp"

namespace plivar {

void fromJson(const Json& json, ImageEditTarget& target)
{
    ObjectReader reader(json);
    target.kind = reader.required<ImageEditTargetKind>("kind");
    target.editable = reader.required<bool>("editable");
    // This and the next two keys may be absent whatever the kind is, so callers must test each
    // optional before using it.
    target.currentAssetPath = reader.optional<std::string>("currentAssetPath");
    target.localName = reader.optional<std::string>("localName");
    target.reason = reader.optional<std::string>("reason");
}

Json toJson(const ImageEditTarget& target)
{
    return ObjectWriter()
        .set("kind", target.kind)
        .set("editable", target.editable)
        .set("currentAssetPath", target.currentAssetPath)
        .set("localName", target.localName)
        .set("reason", target.reason)
        .take();
}

} // namespace plivar
