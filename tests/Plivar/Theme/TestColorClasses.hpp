#pragma once
// Parsed colour classes as the engine reports them, for the colour editor
// tests: a solid background, a gradient stop written as a utility value and
// a gradient of such stops.

#include "Plivar/Models/ParsedTailwindClasses.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar::test {

// "bg-" + `value`, as written.
inline ParsedBackgroundClass solidBackground(BackgroundKind kind, std::string value, bool editable = true)
{
    ParsedBackgroundClass parsed;
    parsed.kind = kind;
    parsed.fullClass = "bg-" + value;
    parsed.value = std::move(value);
    parsed.editable = editable;
    return parsed;
}

// The role's prefix ("from-") + `value`, as written.
inline ParsedGradientStop gradientStop(GradientStopRole role, GradientStopKind kind, std::string value,
    bool editable = true, std::optional<std::string> reason = std::nullopt)
{
    ParsedGradientStop made;
    made.role = role;
    made.kind = kind;
    made.fullClass = std::string(toString(role)) + "-" + value;
    made.value = std::move(value);
    made.editable = editable;
    made.reason = std::move(reason);
    return made;
}

// An editable "bg-gradient-<direction>" with the given stops.
inline ParsedBackgroundClass gradientBackground(std::vector<ParsedGradientStop> stops, std::string direction = "to-r")
{
    ParsedBackgroundClass parsed;
    parsed.kind = BackgroundKind::gradient;
    parsed.editable = true;
    parsed.fullClass = "bg-gradient-" + direction;
    ParsedGradientInfo info;
    info.direction = direction;
    info.directionClass = "bg-gradient-" + direction;
    info.stops = std::move(stops);
    parsed.gradient = std::move(info);
    return parsed;
}

} // namespace plivar::test
