/*
 * Converts the engine's error body to and from JSON and builds the exception that carries its text
 * and file list.
 */
#include "Plivar/Models/EngineError.hpp"

#include <utility>

namespace plivar {

void fromJson(const Json& json, ErrorResponse& response)
{
    const ObjectReader reader(json);
    response.error = reader.required<std::string>("error");
    // A missing key becomes an empty list, so absent and empty are the same here, and toJson
    // leaves the key out for both.
    response.changedOutside = reader.optional<std::vector<std::string>>("changedOutside", {});
}

Json toJson(const ErrorResponse& response)
{
    ObjectWriter writer;
    writer.set("error", response.error);
    if (!response.changedOutside.empty())
        writer.set("changedOutside", response.changedOutside);
    return writer.take();
}

// The base is initialised first and gets a copy; moving `message` there would leave `message_`
// without the text.
EngineError::EngineError(std::string message, std::vector<std::string> changedOutside)
    : std::runtime_error(message)
    , message_(std::move(message))
    , changedOutside_(std::move(changedOutside))
{
}

EngineError EngineError::apiError(std::string message)
{
    return EngineError(std::move(message), {});
}

// An empty `files` gives an error that cannot be told from one made by apiError.
EngineError EngineError::filesChangedOutside(std::string message, std::vector<std::string> files)
{
    return EngineError(std::move(message), std::move(files));
}

} // namespace plivar
