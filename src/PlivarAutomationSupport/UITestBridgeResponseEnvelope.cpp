/*
 * Converts a bridge answer between JSON and its struct; the bridge loop encodes with `toJson`
 * before writing the response file.
 */
#include "PlivarAutomationSupport/UITestBridgeResponseEnvelope.hpp"

namespace plivar {

void fromJson(const Json& json, UITestBridgeResponseEnvelope& value)
{
    const ObjectReader reader(json);
    value.id = reader.required<std::string>("id");
    value.ok = reader.required<bool>("ok");
    value.error = reader.optional<std::string>("error");
    value.matchedLabel = reader.optional<std::string>("matchedLabel");
    // The page is decoded as a nested object, so a snapshot without one of its three flags fails
    // the whole response.
    value.snapshot = reader.optional<UITestCanvasPageSnapshot>("snapshot");
}

Json toJson(const UITestBridgeResponseEnvelope& value)
{
    return ObjectWriter()
        .set("id", value.id)
        .set("ok", value.ok)
        .set("error", value.error)
        .set("matchedLabel", value.matchedLabel)
        .set("snapshot", value.snapshot)
        .take();
}

} // namespace plivar
