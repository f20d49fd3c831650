#pragma once
// The box-model diagram of the spacing section without its widgets: the
// fixed geometry of the three nested boxes (margin, padding, content) and of
// the eight side menus, the values each menu offers, and what a pick writes.
//
// A side menu shows the side's parsed value, "0" when the side has none, and
// offers SPACING_SCALE; padding sides leave out "auto", which is no padding
// value. A value outside the scale (an arbitrary "[13px]") selects no entry,
// but a pick still replaces its utility.
//
// A pick replaces the side's own utility (prefix, "-", old value) with the
// new one (prefix, "-", picked value) through `replaceClass`. Picking "0"
// removes that utility and writes none, unless an all-sides or axis utility
// ("p-4", "py-2") would then still set the side: then it writes the explicit
// zero ("pt-0"), since removing alone would leave the side where it was. A
// pick that leaves the class list as it was writes nothing.

#include "Plivar/Models/ParsedTailwindClasses.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar::BoxModelDiagramModel {

inline constexpr std::array<std::string_view, 36> SPACING_SCALE {
    "0", "px", "0.5", "1", "1.5", "2", "2.5", "3", "3.5", "4", "5", "6",
    "7", "8", "9", "10", "11", "12", "14", "16", "20", "24", "28", "32",
    "36", "40", "44", "48", "52", "56", "60", "64", "72", "80", "96", "auto",
};

enum class Band { margin, padding };
enum class Side { top, right, bottom, left };

// Points, origin at the diagram's top-left corner, y downwards.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double centerX() const { return x + width / 2; }
    double centerY() const { return y + height / 2; }
    bool operator==(const Rect&) const = default;
};

struct Box {
    Rect rect;
    double cornerRadius = 0;
};

inline constexpr double diagramWidth = 308;
inline constexpr double diagramHeight = 196;
inline constexpr Box marginBox { { 0, 0, 308, 196 }, 8 };
inline constexpr Box paddingBox { { 59, 39, 190, 118 }, 6 };
inline constexpr Box contentBox { { 118, 78, 72, 40 }, 4 };

struct BoxLabel {
    std::string_view text;
    Rect rect;
};

// "Margin" and "Padding" sit in the corner cell above and left of the next
// box in; "Content" fills the content box.
inline constexpr std::array<BoxLabel, 3> boxLabels { {
    { "Margin", { 0, 0, 59, 39 } },
    { "Padding", { 59, 39, 59, 39 } },
    { "Content", { 118, 78, 72, 40 } },
} };

struct SideSlot {
    Band band;
    Side side;
    std::string_view prefix;
    Rect rect; // the band's rectangle; the menu sits at its centre
};

// In drawing order.
inline constexpr std::array<SideSlot, 8> sideSlots { {
    { Band::margin, Side::top, "mt", { 59, 1, 190, 38 } },
    { Band::margin, Side::bottom, "mb", { 59, 156, 190, 40 } },
    { Band::margin, Side::left, "ml", { 0.5, 39, 58.5, 118 } },
    { Band::margin, Side::right, "mr", { 248, 39, 60, 118 } },
    { Band::padding, Side::top, "pt", { 118, 40, 72, 38 } },
    { Band::padding, Side::bottom, "pb", { 118, 117, 72, 40 } },
    { Band::padding, Side::left, "pl", { 59.5, 78, 58.5, 40 } },
    { Band::padding, Side::right, "pr", { 189, 78, 60, 40 } },
} };

// The menus are this wide.
inline constexpr double menuWidth = 40;

// The parsed value of one side.
std::optional<std::string> sideValue(const SpacingClasses& spacing, Band band, Side side);

// What the menu shows as selected: the value, or "0" when there is none.
std::string shownValue(const std::optional<std::string>& value);

// The menu's entries for a side of `band`.
std::vector<std::string> menuValues(Band band);

// The class list after picking `picked` on the side of `slot` whose parsed
// value is `value`, or none when the list would come out unchanged.
std::optional<std::vector<std::string>> pick(const std::vector<std::string>& raw, const SideSlot& slot,
                                             const std::optional<std::string>& value, std::string_view picked);

} // namespace plivar::BoxModelDiagramModel
