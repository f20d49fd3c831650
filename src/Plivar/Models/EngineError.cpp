#include "Plivar/Models/EngineError.hpp"

#include <utility>

namespace plivar {

void fromJson(const Json& json, ErrorResponse& response)
{
    response.error = ObjectReader(json).required<std::string>("error");
}

Json toJson(const ErrorResponse& response)
{
    return ObjectWriter().set("error", response.error).take();
}

EngineError::EngineError(std::string message)
    : std::runtime_error(message)
    , message_(std::move(message))
{
}

EngineError EngineError::apiError(std::string message)
{
    return EngineError(std::move(message));
}

} // namespace plivar
