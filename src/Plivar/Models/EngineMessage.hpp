#pragma once
// The envelope of every message the engine pushes over its WebSocket: a
// `type` that names the event and an optional object `payload`. The payload
// is kept as plain JSON values so the engine client can decode it as the
// record its type names. A missing, null or non-string "type", or a payload
// that is not an object, fails the message; other keys are ignored. Encoding
// writes "payload" only when there is one. No equality (`AnyCodable` has none).

#include "Plivar/Models/AnyCodable.hpp"

#include <map>
#include <optional>
#include <string>

namespace plivar {

struct EngineMessage {
    std::string type;
    std::optional<std::map<std::string, AnyCodable>> payload;
};

void fromJson(const Json& json, EngineMessage& message);
Json toJson(const EngineMessage& message);

} // namespace plivar
