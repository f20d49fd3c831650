#pragma once
// The OKLCH controls without their widgets: four cards (lightness, chroma,
// alpha, hue), each a slider over a track of the colours its channel reaches
// and a value field, beside "Original" and "Adjusted" swatches.
//
// The controls keep no state: the caller passes the components and gets
// every change back as a complete new set (`withEntry`, `withDrag`), the
// other three channels copied unchanged. Values are limited to the editing
// ranges (lightness and alpha 0…1, chroma 0…0.4, hue 0…360) through
// `DesignTokenOKLCHComponents::clamped()`, which also turns NaN into the
// lower bound.
//
// Value fields show the user's decimal separator, which the view passes in
// (so no locale is read here); a percentage or degree is a whole number, a
// plain value has at most three decimals. Typed text is read strictly
// (`color_text::readDecimal`): "nan", "inf" and hexadecimal floats change
// nothing. Track colours are sRGB: GTK draws without colour management, so
// colours beyond sRGB are clipped rather than passed as Display P3.

#include "Plivar/Theme/DesignTokenColorValue.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar::OKLCHEditorControlsModel {

enum class Channel { lightness, chroma, alpha, hue };

enum class DisplayStyle {
    percent, // shown as raw / fullScale × 100, a whole number
    unit, // the raw value, up to three decimals
    degrees, // the raw value as whole degrees
};

// How the edited literal writes its channels (the oklch() notation's flags).
struct PercentFlags {
    bool lightness = false;
    bool chroma = false;
    bool opacity = false;
    bool operator==(const PercentFlags&) const = default;
};

struct Card {
    Channel channel = Channel::lightness;
    std::string_view badge; // "L", "C", "A", "H"
    double rawValue = 0;
    double lower = 0;
    double upper = 1;
    DisplayStyle style = DisplayStyle::unit;
    double fullScale = 1; // the raw value that reads 100 in percent style

    bool operator==(const Card&) const = default;
};

// L, C, A, H: the order the two-column grid fills (L C on top, A H below).
std::array<Card, 4> cards(const DesignTokenOKLCHComponents& components, PercentFlags flags);

// The value field's width: 64 for a plain value, 58 otherwise.
int valueFieldWidth(DisplayStyle style);

// The field's text for the card's value.
std::string displayText(const Card& card, std::string_view decimalSeparator);

// The components after the user committed `text` in the card's field; none
// when the text is not a number.
std::optional<DesignTokenOKLCHComponents> withEntry(const DesignTokenOKLCHComponents& components, const Card& card,
    std::string_view text, std::string_view decimalSeparator);

// The components after a press or drag at `x` across a slider `width` wide:
// the full width maps onto the range, beyond either end gives that end.
DesignTokenOKLCHComponents withDrag(const DesignTokenOKLCHComponents& components, const Card& card, double x,
    double width);

// The knob's centre: 12 from either edge at the ends of the range, half the
// width for an empty range; not clamped, so an out-of-range value puts the
// knob past the track's end.
double knobCenterX(const Card& card, double width);

struct TrackStop {
    double location = 0; // 0…1 along the track
    RGBA color;
    bool operator==(const TrackStop&) const = default;
};

// The card's track: 21 opaque stops for lightness, chroma and hue (the hue
// track at chroma 0.06 at least, so a grey still shows hues), 17 stops from
// transparent to the opaque colour for alpha (drawn over a checkerboard).
std::vector<TrackStop> trackStops(Channel channel, const DesignTokenOKLCHComponents& components);

// The sliders' starting components for a colour value, none unless it is
// written in oklch(). With the text it was read from, the text's own
// lightness, chroma and hue (a colour beyond sRGB keeps its channels; the
// sRGB colour would have lost them); the alpha is the value's, which carries
// any slash opacity of the utility.
std::optional<DesignTokenOKLCHComponents> seededComponents(const DesignTokenColorValue& value,
    const std::optional<std::string>& sourceText);

// A swatch's colour: the components in sRGB, alpha limited to 0…1.
RGBA swatchColor(const DesignTokenOKLCHComponents& components);

// Whether the preview panel fits beside a grid of two columns at least
// `columnMinimum` wide; otherwise it goes above the grid.
bool fitsWideArrangement(double availableWidth, double columnMinimum);

inline constexpr double kPreviewPanelWidth = 160;
inline constexpr double kColumnSpacing = 10;
inline constexpr double kPanelSpacing = 12;
inline constexpr double kKnobInset = 12;

} // namespace plivar::OKLCHEditorControlsModel
