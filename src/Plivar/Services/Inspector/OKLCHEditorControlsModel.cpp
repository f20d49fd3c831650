/*
 * Converts between OKLCH components and what the sliders, value fields and colour tracks need.
 * `cards` describes each channel's range and notation, and the text, entry, drag and knob
 * functions work from that card instead of knowing the channel. Entries and drags both end in
 * `withChannel`, so every edit passes through the same clamping. Tracks and swatches share
 * `swatchColor`, which keeps their colours consistent.
 */
#include "Plivar/Services/Inspector/OKLCHEditorControlsModel.hpp"

#include "Plivar/Theme/ColorText.hpp"

#include <algorithm>

namespace plivar::OKLCHEditorControlsModel {

namespace {

// Shared by the chroma card and its track, so a slider position and the colour under it stay in
// step.
constexpr double kChromaRange = 0.4;

DesignTokenOKLCHComponents withChannel(DesignTokenOKLCHComponents components, Channel channel, double value)
{
    switch (channel) {
    case Channel::lightness:
        components.lightness = value;
        break;
    case Channel::chroma:
        components.chroma = value;
        break;
    case Channel::alpha:
        components.alpha = value;
        break;
    case Channel::hue:
        components.hueDegrees = value;
        break;
    }
    // Clamps the complete set after the edit, so callers may pass raw numbers from typing or
    // dragging without checking them first.
    return components.clamped();
}

} // namespace

std::array<Card, 4> cards(const DesignTokenOKLCHComponents& components, PercentFlags flags)
{
    const auto percentOr = [](bool percent) { return percent ? DisplayStyle::percent : DisplayStyle::unit; };
    // Hue has no percent flag and is shown in degrees however the other channels are written.
    return { {
        { Channel::lightness, "L", components.lightness, 0, 1, percentOr(flags.lightness), 1 },
        { Channel::chroma, "C", components.chroma, 0, kChromaRange, percentOr(flags.chroma), kChromaRange },
        { Channel::alpha, "A", components.alpha, 0, 1, percentOr(flags.opacity), 1 },
        { Channel::hue, "H", components.hueDegrees, 0, 360, DisplayStyle::degrees, 360 },
    } };
}

int valueFieldWidth(DisplayStyle style)
{
    return style == DisplayStyle::unit ? 64 : 58;
}

std::string displayText(const Card& card, std::string_view decimalSeparator)
{
    switch (card.style) {
    case DisplayStyle::percent:
        // Percentages are relative to the card's full scale: chroma 0.1 of 0.4 reads 25. A scale
        // of zero gives 0 instead of a division by zero.
        return color_text::integerString(card.fullScale > 0 ? card.rawValue / card.fullScale * 100 : 0);
    case DisplayStyle::degrees:
        return color_text::integerString(card.rawValue);
    case DisplayStyle::unit:
        break;
    }
    return color_text::replacingAll(color_text::decimalString(card.rawValue, 3), ".", decimalSeparator);
}

std::optional<DesignTokenOKLCHComponents> withEntry(const DesignTokenOKLCHComponents& components, const Card& card,
    std::string_view text, std::string_view decimalSeparator)
{
    std::string normalised(color_text::trimmed(text));
    // With a comma as separator "0,25" becomes "0.25"; text already typed with a point passes
    // through unchanged.
    if (!decimalSeparator.empty() && decimalSeparator != ".")
        normalised = color_text::replacingAll(normalised, decimalSeparator, ".");
    const auto entered = color_text::readDecimal(normalised);
    if (!entered)
        return std::nullopt;
    // Reverses the percent display: 25 on the chroma card becomes 25 / 100 × 0.4 = 0.1.
    const double raw = card.style == DisplayStyle::percent ? *entered / 100 * card.fullScale : *entered;
    return withChannel(components, card.channel, raw);
}

DesignTokenOKLCHComponents withDrag(const DesignTokenOKLCHComponents& components, const Card& card, double x,
    double width)
{
    // The minimum width of 1 avoids dividing by zero before the slider has a size. On the hue
    // card, x = 50 of 200 gives 0.25 and so 90 degrees.
    const double fraction = std::clamp(x / std::max(width, 1.0), 0.0, 1.0);
    return withChannel(components, card.channel, card.lower + (card.upper - card.lower) * fraction);
}

double knobCenterX(const Card& card, double width)
{
    if (!(card.upper > card.lower))
        return width / 2;
    // At width 124 the knob has 100 to travel, so 0.5 on a 0 to 1 card sits at 12 + 50 = 62. Below
    // twice the inset the travel is zero and the knob stays at 12.
    return kKnobInset
        + std::max(width - 2 * kKnobInset, 0.0) * (card.rawValue - card.lower) / (card.upper - card.lower);
}

std::vector<TrackStop> trackStops(Channel channel, const DesignTokenOKLCHComponents& components)
{
    std::vector<TrackStop> stops;
    if (channel == Channel::alpha) {
        for (int index = 0; index <= 16; ++index) {
            // Sixteen steps of 0.0625 end at exactly 1, so the last stop is fully opaque.
            const double location = index * 0.0625;
            auto stop = components;
            stop.alpha = location;
            stops.push_back({ location, swatchColor(stop) });
        }
        return stops;
    }
    for (int index = 0; index <= 20; ++index) {
        const double t = index / 20.0;
        auto stop = components;
        stop.alpha = 1;
        switch (channel) {
        case Channel::lightness:
            stop.lightness = t;
            break;
        case Channel::chroma:
            stop.chroma = kChromaRange * t;
            break;
        case Channel::hue:
            stop.hueDegrees = 360 * t;
            stop.chroma = std::max(components.chroma, 0.06);
            break;
        // Alpha has already returned above; the case only completes the switch.
        case Channel::alpha:
            break;
        }
        stops.push_back({ t, swatchColor(stop) });
    }
    return stops;
}

std::optional<DesignTokenOKLCHComponents> seededComponents(const DesignTokenColorValue& value,
    const std::optional<std::string>& sourceText)
{
    if (!value.format.as<DesignTokenColorFormat::Oklch>())
        return std::nullopt;
    auto components = DesignTokenColorValue::rgbToOKLCH(value.color);
    if (sourceText) {
        // If the text cannot be parsed, the channels converted from the sRGB colour remain in
        // place.
        if (const auto written = DesignTokenColorValue::oklchComponents(*sourceText)) {
            components.lightness = written->lightness;
            components.chroma = written->chroma;
            components.hueDegrees = written->hueDegrees;
        }
    }
    components.alpha = value.color.alpha;
    return components;
}

RGBA swatchColor(const DesignTokenOKLCHComponents& components)
{
    return DesignTokenColorValue::srgbColor(components);
}

bool fitsWideArrangement(double availableWidth, double columnMinimum)
{
    // Room for the panel, the gap beside it, two columns and the gap between them: a column
    // minimum of 120 needs 160 + 12 + 240 + 10 = 422.
    return availableWidth >= kPreviewPanelWidth + kPanelSpacing + 2 * columnMinimum + kColumnSpacing;
}

} // namespace plivar::OKLCHEditorControlsModel
