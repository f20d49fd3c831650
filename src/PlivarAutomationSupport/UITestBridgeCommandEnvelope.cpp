/*
 * Converts a bridge command between JSON and its struct, using the same keys in both directions.
 * The bridge loop decodes each request this way before it runs anything.
 */
#include "PlivarAutomationSupport/UITestBridgeCommandEnvelope.hpp"

namespace plivar {

void fromJson(const Json& json, UITestBridgeCommandEnvelope& value)
{
    const ObjectReader reader(json);
    // Fields are filled one by one, so a throw part way leaves `value` half written; drop it on
    // failure.
    value.id = reader.required<std::string>("id");
    // Checks the type alone, not the fields it needs: {"id":"7","type":"login"} decodes with
    // `email` and `password` empty, and the executor has to handle that.
    value.type = reader.required<UITestBridgeCommandType>("type");
    value.path = reader.optional<std::string>("path");
    value.labels = reader.optional<std::vector<std::string>>("labels");
    value.value = reader.optional<std::string>("value");
    value.optionLabels = reader.optional<std::vector<std::string>>("optionLabels");
    value.email = reader.optional<std::string>("email");
    value.password = reader.optional<std::string>("password");
    value.settlePreview = reader.optional<bool>("settlePreview");
    value.timeoutSeconds = reader.optional<double>("timeoutSeconds");
}

Json toJson(const UITestBridgeCommandEnvelope& value)
{
    return ObjectWriter()
        .set("id", value.id)
        .set("type", value.type)
        .set("path", value.path)
        .set("labels", value.labels)
        .set("value", value.value)
        .set("optionLabels", value.optionLabels)
        .set("email", value.email)
        .set("password", value.password)
        .set("settlePreview", value.settlePreview)
        .set("timeoutSeconds", value.timeoutSeconds)
        .take();
}

} // namespace plivar
