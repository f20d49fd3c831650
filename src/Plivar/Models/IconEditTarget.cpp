/*
 * Converts the icon answer to and from JSON, requiring only the kind and the editable flag.
 */
#include "Plivar/Models/IconEditTarget.hpp"

namespace plivar {

void fromJson(const Json& json, IconEditTarget& target)
{
    ObjectReader reader(json);
    target.kind = reader.required<IconEditTargetKind>("kind");
    // Read on its own, not derived from `kind`; nothing here checks that the two agree or that a
    // target that is not editable gives a reason.
    target.editable = reader.required<bool>("editable");
    target.provider = reader.optional<IconProvider>("provider");
    target.currentIconName = reader.optional<std::string>("currentIconName");
    target.localName = reader.optional<std::string>("localName");
    target.reason = reader.optional<std::string>("reason");
}

Json toJson(const IconEditTarget& target)
{
    return ObjectWriter()
        .set("kind", target.kind)
        .set("editable", target.editable)
        .set("provider", target.provider)
        .set("currentIconName", target.currentIconName)
        .set("localName", target.localName)
        .set("reason", target.reason)
        .take();
}

} // namespace plivar
