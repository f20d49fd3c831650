/*
 * Converts the class-edit answer to and from JSON; only `editable` must be present, and nothing
 * here ties `value` or `reason` to whether it is true.
 */
#include "Plivar/Models/ClassEditTarget.hpp"

namespace plivar {

void fromJson(const Json& json, ClassEditTarget& target)
{
    ObjectReader reader(json);
    target.editable = reader.required<bool>("editable");
    target.value = reader.optional<std::string>("value");
    target.reason = reader.optional<std::string>("reason");
}

Json toJson(const ClassEditTarget& target)
{
    return ObjectWriter()
        .set("editable", target.editable)
        .set("value", target.value)
        .set("reason", target.reason)
        .take();
}

} // namespace plivar
