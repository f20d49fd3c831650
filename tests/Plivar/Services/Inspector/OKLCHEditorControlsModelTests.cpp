/*
 * Checks the arithmetic behind an editor for the four OKLCH channels. Components and percent flags
 * become cards, which carry a raw value, its bounds and a display style. Display text, typed
 * entries, drags and knob positions are then worked out from a card, and entries and drags give
 * back new components. The remaining tests cover the gradient stops, the components an editor
 * starts from, and the width at which the side-by-side arrangement fits.
 */
#include "Plivar/Services/Inspector/OKLCHEditorControlsModel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plivar {
namespace {

namespace M = OKLCHEditorControlsModel;
using Components = DesignTokenOKLCHComponents;

// Finds a card by channel, so the tests do not depend on grid order. If the channel is absent it
// returns a default card, and the caller's comparison fails instead of reading past the end.
M::Card card(M::Channel channel, const Components& components, M::PercentFlags flags = {})
{
    for (const auto& candidate : M::cards(components, flags)) {
        if (candidate.channel == channel)
            return candidate;
    }
    return {};
}

TEST(OKLCHEditorControlsModelTests, CardsFillTheGridInOrder)
{
    const Components components { 0.6, 0.2, 120, 0.5 };
    // The flags stand for lightness, chroma and alpha in that order; hue has none and stays in
    // degrees. A flag changes only the display style: lightness is shown as a percentage here, yet
    // its raw value stays 0.6 within 0 to 1.
    const auto cards = M::cards(components, { true, false, true });
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards[0], (M::Card { M::Channel::lightness, "L", 0.6, 0, 1, M::DisplayStyle::percent, 1 }));
    EXPECT_EQ(cards[1], (M::Card { M::Channel::chroma, "C", 0.2, 0, 0.4, M::DisplayStyle::unit, 0.4 }));
    EXPECT_EQ(cards[2], (M::Card { M::Channel::alpha, "A", 0.5, 0, 1, M::DisplayStyle::percent, 1 }));
    EXPECT_EQ(cards[3], (M::Card { M::Channel::hue, "H", 120, 0, 360, M::DisplayStyle::degrees, 360 }));
    EXPECT_EQ(M::valueFieldWidth(M::DisplayStyle::unit), 64);
    EXPECT_EQ(M::valueFieldWidth(M::DisplayStyle::percent), 58);
    EXPECT_EQ(M::valueFieldWidth(M::DisplayStyle::degrees), 58);
}

// One table for what a field shows and what typing into it does.
TEST(OKLCHEditorControlsModelTests, ValueFieldsShowAndTakeValues)
{
    // Lightness has five decimals so that both roundings show: 0.623 as a unit value and 62 as a
    // percentage.
    const Components start { 0.62345, 0.2, 120, 1 };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        M::Channel channel;
        M::PercentFlags flags;
        Components components;
        std::string separator;
        const char* shown;
        const char* typed;
        std::optional<double> entered; // the channel's new value; none = refused
    } cases[] = {
        { "lightness percent caps at 100%", M::Channel::lightness, { true, false, false }, start, ".", "62", "150", 1 },
        { "chroma unit caps at 0.4", M::Channel::chroma, {}, start, ".", "0.2", "0.55", 0.4 },
        { "hue caps at 360", M::Channel::hue, {}, start, ".", "120", "400", 360 },
        { "negative gives the lower bound", M::Channel::hue, {}, start, ".", "120", "-20", 0 },
        { "chroma percent of 0.4", M::Channel::chroma, { false, true, false }, start, ".", "50", "25", 0.1 },
        { "three decimals at most", M::Channel::lightness, {}, start, ".", "0.623", "0.5", 0.5 },
        { "percent lightness is whole", M::Channel::lightness, { true, false, false },
            Components { 0.625, 0, 0, 1 }, ".", "63", "40", 0.4 },
        { "comma separator", M::Channel::alpha, {}, Components { 0.5, 0, 0, 0.25 }, ",", "0,25", "0,5", 0.5 },
        { "point still reads with a comma separator", M::Channel::alpha, {}, start, ",", "1", "0.75", 0.75 },
        { "nan refused", M::Channel::lightness, {}, start, ".", "0.623", "nan", std::nullopt },
        { "inf refused", M::Channel::chroma, {}, start, ".", "0.2", "inf", std::nullopt },
        { "hex float refused", M::Channel::hue, {}, start, ".", "120", "0x1p3", std::nullopt },
        { "text refused", M::Channel::hue, {}, start, ".", "120", "red", std::nullopt },
        { "NaN shown as the lower bound", M::Channel::lightness, {}, Components { nan, 0.1, 10, 1 }.clamped(), ".",
            "0", "0.3", 0.3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same card is used for showing and for entry, so typed text is read in the style the
        // field displays: 25 is a percentage only because the card says so.
        const auto shownCard = card(c.channel, c.components, c.flags);
        EXPECT_EQ(M::displayText(shownCard, c.separator), c.shown);
        const auto entered = M::withEntry(c.components, shownCard, c.typed, c.separator);
        // Also guards the dereference of c.entered below: past this check and the continue, both
        // optionals hold a value.
        ASSERT_EQ(entered.has_value(), c.entered.has_value());
        if (!entered)
            continue;
        // A small tolerance is needed because percent entries are computed, as in 0.25 * 0.4. The
        // cards can be built without flags, since those do not affect the raw value.
        EXPECT_NEAR(card(c.channel, *entered).rawValue, *c.entered, 1e-12);
        // The other channels are copied unchanged.
        for (auto other : { M::Channel::lightness, M::Channel::chroma, M::Channel::alpha, M::Channel::hue }) {
            if (other != c.channel) {
                EXPECT_EQ(card(other, *entered).rawValue, card(other, c.components).rawValue);
            }
        }
    }
}

TEST(OKLCHEditorControlsModelTests, DragMapsTheFullWidthAndTheKnobIsInset)
{
    const Components components { 0.5, 0.2, 180, 1 };
    const auto hue = card(M::Channel::hue, components);
    EXPECT_EQ(M::withDrag(components, hue, 0, 200).hueDegrees, 0);
    EXPECT_EQ(M::withDrag(components, hue, 200, 200).hueDegrees, 360);
    // The pointer's share of the width maps onto the channel's range: 50 / 200 * 360 = 90.
    // Positions left of the track or past its end give the bounds.
    EXPECT_EQ(M::withDrag(components, hue, 50, 200).hueDegrees, 90);
    EXPECT_EQ(M::withDrag(components, hue, -30, 200).hueDegrees, 0);
    EXPECT_EQ(M::withDrag(components, hue, 900, 200).hueDegrees, 360);
    // A zero width counts as one point.
    EXPECT_EQ(M::withDrag(components, hue, 0.5, 0).hueDegrees, 180);
    EXPECT_EQ(M::withDrag(components, hue, 50, 200).chroma, 0.2);

    // The knob keeps 12 points clear at both ends, so a width of 224 leaves 200 of travel and hue
    // 180 sits at 12 + 100 = 112. A drag, in contrast, uses the full width.
    EXPECT_EQ(M::knobCenterX(hue, 224), 12 + 200 * 0.5);
    EXPECT_EQ(M::knobCenterX(card(M::Channel::hue, { 0.5, 0.2, 0, 1 }), 224), 12);
    EXPECT_EQ(M::knobCenterX(card(M::Channel::hue, { 0.5, 0.2, 360, 1 }), 224), 212);
    // The knob position itself is not clamped: chroma 0.6 over an upper bound of 0.4 is a fraction
    // of 1.5, which gives 312 on a track 224 wide.
    EXPECT_EQ(M::knobCenterX(card(M::Channel::chroma, { 0.5, 0.6, 0, 1 }), 224), 12 + 200 * 1.5);
    // A width of 10 is less than the two insets together, so the travel counts as 0 rather than
    // -14 and the knob stays at 12.
    EXPECT_EQ(M::knobCenterX(hue, 10), 12);
    M::Card empty = hue;
    // With equal bounds the fraction would divide by zero; the knob is expected in the middle, at
    // 12 + 76 * 0.5 = 50.
    empty.upper = empty.lower;
    EXPECT_EQ(M::knobCenterX(empty, 100), 50);
}

TEST(OKLCHEditorControlsModelTests, TrackStops)
{
    const Components grey { 0.6, 0, 40, 0.3 };
    const auto hue = M::trackStops(M::Channel::hue, grey);
    // Twenty-one stops make twenty equal steps of 18 degrees, so index 5 is hue 90 and index 10 is
    // hue 180. The size is asserted first because those indices are read below.
    ASSERT_EQ(hue.size(), 21u);
    EXPECT_EQ(hue.front().location, 0);
    EXPECT_EQ(hue.back().location, 1);
    // A grey's hue track still shows hues: drawn at chroma 0.06, opaque.
    EXPECT_EQ(hue[5].color, M::swatchColor({ 0.6, 0.06, 90, 1 }));
    // Compares opposite hues, because the first and last stops are 0 and 360 degrees, the same
    // hue.
    EXPECT_NE(hue[0].color, hue[10].color);
    EXPECT_EQ(hue[10].color.alpha, 1);

    const auto chroma = M::trackStops(M::Channel::chroma, grey);
    ASSERT_EQ(chroma.size(), 21u);
    // The chroma track keeps the colour's own lightness and hue but ignores its alpha of 0.3,
    // running from 0 to the channel's upper bound of 0.4.
    EXPECT_EQ(chroma.front().color, M::swatchColor({ 0.6, 0, 40, 1 }));
    EXPECT_EQ(chroma.back().color, M::swatchColor({ 0.6, 0.4, 40, 1 }));

    const auto lightness = M::trackStops(M::Channel::lightness, grey);
    EXPECT_EQ(lightness.front().color, (RGBA { 0, 0, 0, 1 }));
    EXPECT_EQ(lightness[10].location, 0.5);

    const auto alpha = M::trackStops(M::Channel::alpha, grey);
    // Seventeen stops make sixteen steps, hence 1 / 16 = 0.0625 for the second. The fade runs from
    // fully transparent to opaque whatever the current alpha is.
    ASSERT_EQ(alpha.size(), 17u);
    EXPECT_EQ(alpha[1].location, 0.0625);
    EXPECT_EQ(alpha.front().color.alpha, 0);
    EXPECT_EQ(alpha.back().color, M::swatchColor({ 0.6, 0, 40, 1 }));
}

TEST(OKLCHEditorControlsModelTests, SeededComponentsKeepTheLiteralsChannels)
{
    const auto value = DesignTokenColorValue::parse("oklch(0.7 0.3 150)");
    ASSERT_TRUE(value);
    // The literal's text is passed beside the parsed value because the parsed colour is clipped
    // and can no longer give back a chroma of 0.3.
    const auto seeded = M::seededComponents(*value, std::string("oklch(0.7 0.3 150)"));
    ASSERT_TRUE(seeded);
    EXPECT_EQ(*seeded, (Components { 0.7, 0.3, 150, 1 }));
    // Without the text the clipped colour is all there is.
    EXPECT_LT(M::seededComponents(*value, std::nullopt)->chroma, 0.29);
    // A slash opacity travels in the value's alpha.
    auto translucent = *value;
    translucent.color.alpha = 0.5;
    // The text carries no opacity, so alpha has to come from the value even when the other
    // channels are read from the text.
    EXPECT_EQ(M::seededComponents(translucent, std::string("oklch(0.7 0.3 150)"))->alpha, 0.5);
    // A hex literal yields no components, even with its text at hand.
    EXPECT_FALSE(M::seededComponents(*DesignTokenColorValue::parse("#ff0000"), std::string("#ff0000")));
}

TEST(OKLCHEditorControlsModelTests, WideArrangementNeedsRoomForPanelAndTwoColumns)
{
    // The limit is inclusive: beside a panel of 128, a width of 438 is just enough and 437 is not.
    // The popover case below offers 328, which is 110 short.
    EXPECT_TRUE(M::fitsWideArrangement(438, 128));
    EXPECT_FALSE(M::fitsWideArrangement(437, 128));
    // A 352-wide popover never has room: the panel goes above the grid.
    EXPECT_FALSE(M::fitsWideArrangement(352 - 24, 128));
}

} // namespace
} // namespace plivar
