/*
 * Maps the runtime's undo/redo answer and copy answer to JSON objects and back. Each pair of
 * functions uses the same keys in both directions, so a field added to a record must be added to
 * its reader and its writer, or it is lost.
 */
#include "Plivar/Canvas/CanvasResponse.hpp"

namespace plivar {

void fromJson(const Json& json, CanvasEditHistoryResult& result)
{
    ObjectReader reader(json);
    result.success = reader.required<bool>("success");
    result.type = reader.required<std::string>("type");
}

Json toJson(const CanvasEditHistoryResult& result)
{
    return ObjectWriter().set("success", result.success).set("type", result.type).take();
}

void fromJson(const Json& json, CanvasCopyPayload& payload)
{
    ObjectReader reader(json);
    payload.tag = reader.required<std::string>("tag");
    payload.className = reader.required<std::string>("className");
    payload.textContent = reader.required<std::string>("textContent");
}

Json toJson(const CanvasCopyPayload& payload)
{
    return ObjectWriter()
        .set("tag", payload.tag)
        .set("className", payload.className)
        .set("textContent", payload.textContent)
        .take();
}

} // namespace plivar
