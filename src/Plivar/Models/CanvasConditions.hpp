#pragma once
// What the canvas renders under, as far as the class in effect depends on it:
// the page's width in CSS pixels (the breakpoints it reaches) and whether it
// shows its dark colour scheme. The canvas reports both with a selection; the
// inspector asks for class reports under them.

#include <cstdint>

namespace plivar {

struct CanvasConditions {
    std::int64_t viewportWidth = 0;
    bool dark = false;

    bool operator==(const CanvasConditions&) const = default;
};

} // namespace plivar
