#pragma once
// What the canvas renders under, as far as the class in effect depends on it:
// the page's width in CSS pixels (the breakpoints it reaches), whether it
// shows its dark colour scheme, and the variants of the selection's classes
// that test the element itself and hold for it as rendered ("has-[>svg]:",
// "data-[state=open]:"). The canvas reports them with a selection; the
// inspector asks for class reports under them.

#include <cstdint>
#include <string>
#include <vector>

namespace plivar {

struct CanvasConditions {
    std::int64_t viewportWidth = 0;
    bool dark = false;
    std::vector<std::string> holdingVariants;

    bool operator==(const CanvasConditions&) const = default;
};

} // namespace plivar
