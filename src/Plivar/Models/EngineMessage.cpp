/*
 * Converts the envelope around an engine event, a `type` text and an optional `payload` object, to
 * and from JSON.
 */
#include "Plivar/Models/EngineMessage.hpp"

namespace plivar {

void fromJson(const Json& json, EngineMessage& message)
{
    ObjectReader reader(json);
    message.type = reader.required<std::string>("type");
    message.payload = reader.optional<std::map<std::string, AnyCodable>>("payload");
}

Json toJson(const EngineMessage& message)
{
    Json result = ObjectWriter().set("type", message.type).take();
    if (message.payload) {
        // Starts as an object so that a present but empty payload is written as {}, while an
        // absent one gets no key.
        Json payload = Json::object();
        for (const auto& [key, member] : *message.payload) {
            try {
                payload[key] = toJson(member);
            } catch (const InvalidValueError& error) {
                // Prefixed from the inside out: a bad member "line" is reported under "payload",
                // then "line".
                throw error.prefixed(key).prefixed("payload");
            }
        }
        result["payload"] = std::move(payload);
    }
    return result;
}

} // namespace plivar
