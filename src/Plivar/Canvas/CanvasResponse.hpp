#pragma once
// Structured answers of the canvas runtime and how they are read.
//
// The bridge asks the page for "JSON.stringify(<command>)", so a structured
// answer arrives as JSON text. `CanvasResponse::decode` reads that text into a
// record: no value when the page answered nothing or something that is not a
// string; a DecodingError when the text is not JSON or does not fit the
// record (the runtime's `null` for an empty undo stack or an unknown element
// is such a text). Every field of both records is required.

#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"
#include "Support/Json.hpp"

#include <optional>
#include <string>

namespace plivar {

// The answer of the runtime's undo() and redo().
struct CanvasEditHistoryResult {
    bool success = false;
    // "move", "classEdit", "textEdit", "delete" or "insert".
    std::string type;

    bool operator==(const CanvasEditHistoryResult&) const = default;
};

void fromJson(const Json& json, CanvasEditHistoryResult& result);
Json toJson(const CanvasEditHistoryResult& result);

// The answer of the runtime's copyElement(); its `innerHTML` is not kept.
struct CanvasCopyPayload {
    std::string tag;
    std::string className;
    std::string textContent;

    bool operator==(const CanvasCopyPayload&) const = default;
};

void fromJson(const Json& json, CanvasCopyPayload& payload);
Json toJson(const CanvasCopyPayload& payload);

namespace CanvasResponse {

template <class T>
std::optional<T> decode(const CanvasScriptValue& result)
{
    if (!result || !result->is_string())
        return std::nullopt;
    return decodeJsonText<T>(result->get_ref<const std::string&>());
}

} // namespace CanvasResponse

} // namespace plivar
