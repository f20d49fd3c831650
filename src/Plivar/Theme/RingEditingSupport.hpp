#pragma once
// Reads an element's ring utilities for the ring editor: which width and
// which colour it sets, and which ring utilities are shown but not edited
// (ring-inset, ring-offset-*, ring-opacity-*, bracketed widths). The engine's
// class parse has no ring section, so these rules work on the element's list
// of utilities directly. Ring colours are edited with the border colour rules
// on `colorValue`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

struct RingInspectorState {
    // "0", "1", "2", "4", "8", or "DEFAULT" for the bare "ring".
    std::optional<std::string> widthValue;
    // "ring" or "ring-" and the width.
    std::optional<std::string> widthClass;
    // The colour utility after "ring-": "blue-500", "blue-500/40", "[#2563eb]".
    std::optional<std::string> colorValue;
    std::optional<std::string> colorClass;
    // Ring utilities shown read-only, in class order.
    std::vector<std::string> readOnlyUtilities;

    bool operator==(const RingInspectorState&) const = default;
};

struct RingEditingSupport {
    // Visits the utilities in class order; the last width and the last colour
    // win. Any "ring-" suffix that is neither an editable width nor read-only
    // counts as a colour, whether or not it names one.
    static RingInspectorState parse(const std::vector<std::string>& raw);

    // The utility that sets a width: "ring" for "DEFAULT", none for no width.
    static std::optional<std::string> widthClass(const std::optional<std::string>& widthValue);
};

} // namespace plivar
