/*
 * Reads CSS colour text into an sRGB colour together with the notation it was written in, and
 * writes colours back in that notation. parse tries the hex, rgb, hsl and oklch readers in turn;
 * the function readers split their arguments with the same helpers and share readAlpha, and
 * formattedString later picks the writer from the stored format. OKLCH text has a second path that
 * keeps its own components, and rewritingOKLCH uses it to edit only the items that changed. The
 * conversions from OKLCH, Lab and Display P3 pass through D65 XYZ, and colours outside the target
 * gamut are clipped channel by channel at the final encoding. Nothing is kept between calls.
 */
#include "Plivar/Theme/DesignTokenColorValue.hpp"

#include "Plivar/Theme/ColorText.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace plivar {

namespace {

using namespace color_text;

// The chroma that "100%" stands for in oklch(). The reader, the writer and clamped() share it, so
// "50%" is read as 0.2 and written again as "50%".
constexpr double kChromaForFullPercent = 0.4;

// At or below 0 becomes 0, above 1 becomes 1.
double clampUnit(double value)
{
    // Written as a negated comparison so that a NaN also ends up as 0.
    if (!(value > 0))
        return 0;
    return value > 1 ? 1 : value;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

std::string withoutPercents(std::string_view text)
{
    return replacingAll(text, "%", "");
}

// The text between the first "(" and a closing ")". A text without "(" is
// taken whole, and a "(" with nothing after it leaves the text before it.
std::string_view argumentText(std::string_view text)
{
    // The result is a view into text, not a copy. It must not outlive the text, and rewritingOKLCH
    // relies on it to work out positions in the original.
    const std::size_t open = text.find('(');
    std::string_view arguments = text;
    if (open != std::string_view::npos)
        arguments = open + 1 < text.size() ? text.substr(open + 1) : text.substr(0, open);
    // Only a closing parenthesis is dropped: "rgb(1 2 3" keeps its last number
    // rather than losing it to a missing ")".
    if (!arguments.empty() && arguments.back() == ')')
        arguments.remove_suffix(1);
    return arguments;
}

std::vector<std::string> argumentItems(std::string_view arguments, bool commasSeparate)
{
    // Each "/" gets spaces round it and so becomes an item of its own: "1 2 3/50%" gives "1", "2",
    // "3", "/", "50%". When commas do not separate, they stay attached to their item and
    // readDecimal then refuses it.
    std::string spaced(arguments);
    if (commasSeparate)
        std::replace(spaced.begin(), spaced.end(), ',', ' ');
    return splitOnWhitespace(replacingAll(spaced, "/", " / "));
}

// The defaults, opaque and without a percent sign, are what a colour with no alpha item gets.
struct AlphaReading {
    double alpha = 1;
    bool usesPercent = false;
};

// The item after the first "/" is the alpha; in comma syntax without a "/",
// the fourth item is. An unreadable alpha item leaves the colour opaque.
AlphaReading readAlpha(const std::vector<std::string>& items, bool legacyCommas)
{
    const std::string* alphaItem = nullptr;
    const auto slash = std::find(items.begin(), items.end(), "/");
    if (slash != items.end()) {
        if (slash + 1 != items.end())
            alphaItem = &*(slash + 1);
    } else if (legacyCommas && items.size() >= 4) {
        // Only comma syntax has a fourth item as alpha. In "rgb(1 2 3 4)" the 4 is ignored and the
        // colour stays opaque.
        alphaItem = &items[3];
    }
    if (alphaItem == nullptr)
        return {};
    AlphaReading reading;
    reading.usesPercent = contains(*alphaItem, "%");
    std::optional<double> number;
    if (alphaItem->ends_with('%')) {
        if (auto percent = readDecimal(withoutPercents(*alphaItem)))
            number = *percent / 100;
    } else {
        number = readDecimal(*alphaItem);
    }
    // Values out of range are limited rather than refused: "150%" becomes 1.
    if (number)
        reading.alpha = clampUnit(*number);
    return reading;
}

std::optional<double> parseAngle(std::string_view item)
{
    // The view below points into this string, so the string has to stay alive until the number is
    // read.
    const std::string lower = asciiLowercased(item);
    std::string_view text = lower;
    double factor = 1;
    if (text.ends_with("deg")) {
        text.remove_suffix(3);
    } else if (text.ends_with("turn")) {
        text.remove_suffix(4);
        // Factors convert to degrees: "0.25turn" gives 90, and so does "100grad". The "grad" test
        // has to come before "rad", because "100grad" also ends in "rad" and would leave "100g",
        // which is no number.
        factor = 360;
    } else if (text.ends_with("grad")) {
        text.remove_suffix(4);
        factor = 0.9;
    } else if (text.ends_with("rad")) {
        text.remove_suffix(3);
        factor = 180 / std::numbers::pi;
    }
    const auto number = readDecimal(text);
    if (!number)
        return std::nullopt;
    // fmod keeps the sign of its input, so a negative angle needs a full turn added: "-90deg"
    // gives 270. "360deg" gives 0.
    double degrees = std::fmod(*number * factor, 360.0);
    if (degrees < 0)
        degrees += 360;
    return degrees;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that isHexDigit accepts; anything else gives a meaningless value.
// parseHexColor checks all digits before it comes here.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

std::optional<DesignTokenColorValue> parseHexColor(std::string_view text)
{
    // The "#" is optional, so "fff" is read like "#fff".
    while (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '#')
        text.remove_suffix(1);
    const std::size_t length = text.size();
    if (length != 3 && length != 4 && length != 6 && length != 8)
        return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), isHexDigit))
        return std::nullopt;
    std::string digits;
    if (length <= 4) {
        // Short notation doubles each digit: "f80" becomes "ff8800". After this there are 6 or 8
        // digits, which the pair lookup below depends on.
        for (char c : text)
            digits.append(2, c);
    } else {
        digits = text;
    }
    // Reads the two digits of one channel: "80" is 8 * 16 + 0 = 128, and 128 / 255 is about 0.502.
    const auto pair = [&](std::size_t index) {
        return (hexDigitValue(digits[index * 2]) * 16 + hexDigitValue(digits[index * 2 + 1])) / 255.0;
    };
    RGBA color { pair(0), pair(1), pair(2), digits.size() == 8 ? pair(3) : 1.0 };
    return DesignTokenColorValue { color, DesignTokenColorFormat::Hex {} };
}

std::optional<DesignTokenColorValue> parseRGBColor(std::string_view text)
{
    // The prefix test also lets "rgba" through; the notation is decided by the commas, not by the
    // name.
    if (!asciiLowercased(text).starts_with("rgb"))
        return std::nullopt;
    const std::string_view arguments = argumentText(text);
    // Has to look at the raw arguments, because argumentItems turns the commas into spaces.
    const bool legacyCommas = contains(arguments, ",");
    const auto items = argumentItems(arguments, true);
    if (items.size() < 3)
        return std::nullopt;
    double channels[3] {};
    for (int index = 0; index < 3; ++index) {
        const std::string& item = items[index];
        std::optional<double> number;
        // A percentage is a share of 1 and a plain number a share of 255, so "20%" and "51" both
        // give 0.2. The two kinds may be mixed. An unreadable channel refuses the whole colour,
        // whereas an unreadable alpha only leaves it opaque.
        if (item.ends_with('%')) {
            if (auto percent = readDecimal(withoutPercents(item)))
                number = *percent / 100;
        } else if (auto value = readDecimal(item)) {
            number = *value / 255;
        }
        if (!number)
            return std::nullopt;
        channels[index] = clampUnit(*number);
    }
    const AlphaReading alpha = readAlpha(items, legacyCommas);
    return DesignTokenColorValue {
        { channels[0], channels[1], channels[2], alpha.alpha },
        DesignTokenColorFormat::Rgb { legacyCommas, alpha.usesPercent },
    };
}

std::optional<DesignTokenColorValue> parseHSLColor(std::string_view text)
{
    if (!asciiLowercased(text).starts_with("hsl"))
        return std::nullopt;
    const std::string_view arguments = argumentText(text);
    const bool legacyCommas = contains(arguments, ",");
    const auto items = argumentItems(arguments, true);
    if (items.size() < 3)
        return std::nullopt;
    const auto hue = parseAngle(items[0]);
    // The percent sign is optional here: "50" and "50%" both mean 0.5 once divided below.
    const auto saturation = readDecimal(withoutPercents(items[1]));
    const auto lightness = readDecimal(withoutPercents(items[2]));
    if (!hue || !saturation || !lightness)
        return std::nullopt;
    const AlphaReading alpha = readAlpha(items, legacyCommas);
    const auto rgb = DesignTokenColorValue::hslToRGB(*hue, clampUnit(*saturation / 100), clampUnit(*lightness / 100));
    // Only the "deg" unit is remembered. A hue given in turns, radians or gradians is stored as
    // bareDegrees and would be written as a plain number of degrees.
    const auto hueStyle = contains(items[0], "deg") ? DesignTokenColorAngleStyle::degrees
                                                    : DesignTokenColorAngleStyle::bareDegrees;
    return DesignTokenColorValue {
        { rgb.red, rgb.green, rgb.blue, alpha.alpha },
        DesignTokenColorFormat::Hsl { legacyCommas, hueStyle, alpha.usesPercent },
    };
}

// An oklch() text read as written: its own lightness, chroma, hue and alpha
// (not derived back from an sRGB colour) and the notation's flags.
struct OKLCHReading {
    DesignTokenOKLCHComponents components;
    DesignTokenColorFormat::Oklch format;
};

std::optional<OKLCHReading> readOKLCH(std::string_view text)
{
    if (!asciiLowercased(text).starts_with("oklch"))
        return std::nullopt;
    // Commas are no separators in oklch(): a comma-separated text is refused.
    const auto items = argumentItems(argumentText(text), false);
    if (items.size() < 3)
        return std::nullopt;
    const bool lightnessUsesPercent = contains(items[0], "%");
    const bool chromaUsesPercent = contains(items[1], "%");
    const auto hueStyle = contains(items[2], "deg") ? DesignTokenColorAngleStyle::degrees
                                                    : DesignTokenColorAngleStyle::bareDegrees;

    std::optional<double> lightness;
    // "70%" and "0.7" give the same lightness; the flag read above is what keeps the two spellings
    // apart for the writer.
    if (items[0].ends_with('%')) {
        if (auto percent = readDecimal(withoutPercents(items[0])))
            lightness = clampUnit(*percent / 100);
    } else if (auto value = readDecimal(items[0])) {
        lightness = clampUnit(*value);
    }

    std::optional<double> chroma;
    if (items[1].ends_with('%')) {
        if (auto percent = readDecimal(withoutPercents(items[1])))
            chroma = clampUnit(*percent / 100) * kChromaForFullPercent;
    } else if (auto value = readDecimal(items[1])) {
        // A plain chroma has no upper limit, unlike a percentage, which stops at 0.4. "0.5"
        // therefore stays 0.5 here, and clamped() would lower it to 0.4.
        chroma = std::max(*value, 0.0);
    }

    const auto hue = parseAngle(items[2]);
    if (!lightness || !chroma || !hue)
        return std::nullopt;
    // With false, a fourth item counts as alpha only after a "/".
    const AlphaReading alpha = readAlpha(items, false);
    return OKLCHReading {
        { *lightness, *chroma, *hue, alpha.alpha },
        { lightnessUsesPercent, chromaUsesPercent, hueStyle, alpha.usesPercent },
    };
}

std::optional<DesignTokenColorValue> parseOKLCHColor(std::string_view text)
{
    const auto reading = readOKLCH(text);
    if (!reading)
        return std::nullopt;
    const auto& components = reading->components;
    // The sRGB channels are clipped to 0...1 on this path, so a vivid colour loses chroma in the
    // RGBA. oklchComponents gives the values as written.
    const auto rgb = DesignTokenColorValue::xyzToSRGB(
        DesignTokenColorValue::oklchToXYZ(components.lightness, components.chroma, components.hueDegrees));
    return DesignTokenColorValue { { rgb.red, rgb.green, rgb.blue, components.alpha }, reading->format };
}

// A number with an optional unit from `units` ("", "%", "deg").
bool isChannelNumber(std::string_view item, std::initializer_list<std::string_view> units)
{
    // The number must fill the item up to the unit. The size test refuses a unit standing alone,
    // such as "deg" or "%".
    for (std::string_view unit : units) {
        if (item.size() > unit.size() && item.ends_with(unit)
            && readDecimal(item.substr(0, item.size() - unit.size())))
            return true;
    }
    return false;
}

std::string alphaText(double alpha, bool usesPercent)
{
    // The percent form is whole and the decimal form has up to three places, so 0.125 becomes
    // "13%" or "0.125".
    return usesPercent ? integerString(alpha * 100) + "%" : decimalString(alpha, 3);
}

// From this alpha upwards the rgb, hsl and oklch writers leave the alpha out. formatHex decides by
// the rounded byte instead.
constexpr double kOpaqueAlpha = 0.999;

std::string oklchLightnessText(double lightness, bool usesPercent)
{
    return usesPercent ? integerString(lightness * 100) + "%" : decimalString(lightness, 3);
}

std::string oklchChromaText(double chroma, bool usesPercent)
{
    // Undoes the reader's scaling: a chroma of 0.1 is 0.1 / 0.4, written as "25%".
    return usesPercent ? integerString(chroma / kChromaForFullPercent * 100) + "%" : decimalString(chroma, 3);
}

std::string oklchHueText(double hueDegrees, DesignTokenColorAngleStyle style)
{
    // The hue is written in whole degrees, so 359.6 becomes "360".
    std::string text = integerString(hueDegrees);
    if (style == DesignTokenColorAngleStyle::degrees)
        text += "deg";
    return text;
}

// Where each item of a function's arguments sits in the text: the items are
// the text's own characters, separated only by white space and "/", so each
// is the first match after the one before it.
std::vector<std::size_t> itemOffsets(std::string_view arguments, const std::vector<std::string>& items)
{
    std::vector<std::size_t> offsets;
    std::size_t cursor = 0;
    for (const auto& item : items) {
        // Searching from the end of the previous item keeps equal items apart: in "0.1 0.1 0.1"
        // the offsets are 0, 4 and 8. The items must have been split from these same arguments, or
        // find returns npos and the offsets are useless.
        cursor = arguments.find(item, cursor);
        offsets.push_back(cursor);
        cursor += item.size();
    }
    return offsets;
}

std::string formatHex(const RGBA& color)
{
    std::string text = "#" + hexByte(componentByte(color.red)) + hexByte(componentByte(color.green))
        + hexByte(componentByte(color.blue));
    const int alphaByte = componentByte(color.alpha);
    // Alpha digits appear only when the byte is below 255: 0.5 adds "80", while 0.999 rounds to
    // 255 and adds nothing. Colours are written with two digits per channel, so "#fff" comes back
    // as "#ffffff".
    if (alphaByte <= 254)
        text += hexByte(alphaByte);
    return text;
}

std::string formatRGB(const RGBA& color, const DesignTokenColorFormat::Rgb& format)
{
    const std::string r = integerString(color.red * 255);
    const std::string g = integerString(color.green * 255);
    const std::string b = integerString(color.blue * 255);
    const bool translucent = color.alpha < kOpaqueAlpha;
    const std::string a = alphaText(color.alpha, format.opacityUsesPercent);
    // Half-transparent red is "rgba(255, 0, 0, 0.5)" with commas and "rgb(255 0 0 / 0.5)" without.
    // Only the comma form changes the function name for an alpha.
    if (format.legacyCommas) {
        return translucent ? "rgba(" + r + ", " + g + ", " + b + ", " + a + ")"
                           : "rgb(" + r + ", " + g + ", " + b + ")";
    }
    return translucent ? "rgb(" + r + " " + g + " " + b + " / " + a + ")"
                       : "rgb(" + r + " " + g + " " + b + ")";
}

std::string formatHSL(const RGBA& color, const DesignTokenColorFormat::Hsl& format)
{
    // Hue, saturation and lightness are worked out from the sRGB colour and then rounded to whole
    // numbers, so they need not equal the figures the author first wrote.
    const auto hsl = DesignTokenColorValue::rgbToHSL(color);
    std::string h = integerString(hsl.hueDegrees);
    if (format.hueStyle == DesignTokenColorAngleStyle::degrees)
        h += "deg";
    const std::string s = integerString(hsl.saturation * 100) + "%";
    const std::string l = integerString(hsl.lightness * 100) + "%";
    const bool translucent = color.alpha < kOpaqueAlpha;
    const std::string a = alphaText(color.alpha, format.opacityUsesPercent);
    if (format.legacyCommas) {
        return translucent ? "hsla(" + h + ", " + s + ", " + l + ", " + a + ")"
                           : "hsl(" + h + ", " + s + ", " + l + ")";
    }
    return translucent ? "hsl(" + h + " " + s + " " + l + " / " + a + ")"
                       : "hsl(" + h + " " + s + " " + l + ")";
}

// The sRGB transfer function, shared by Display P3.
double encodeTransfer(double linear)
{
    // This limit is where colours outside the target gamut are clipped, for sRGB and Display P3
    // alike. A linear 0.5 encodes to about 0.735.
    const double v = clampUnit(linear);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

double decodeTransfer(double encoded)
{
    // Inverse of encodeTransfer, but without a limit of its own; an encoded 0.5 gives about 0.214
    // in linear light.
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

} // namespace

DesignTokenOKLCHComponents DesignTokenOKLCHComponents::clamped() const
{
    // A NaN fails the comparison and becomes 0, so the upper limits below work on ordinary
    // numbers.
    const auto floorAtZero = [](double value) { return value > 0 ? value : 0.0; };
    DesignTokenOKLCHComponents result {
        floorAtZero(lightness), floorAtZero(chroma), floorAtZero(hueDegrees), floorAtZero(alpha)
    };
    result.lightness = std::min(result.lightness, 1.0);
    result.chroma = std::min(result.chroma, kChromaForFullPercent);
    // The hue is limited, not wrapped: 360 stays 360 and 400 becomes 360, not 40.
    result.hueDegrees = std::min(result.hueDegrees, 360.0);
    result.alpha = std::min(result.alpha, 1.0);
    return result;
}

std::optional<DesignTokenOKLCHComponents> DesignTokenColorValue::oklchComponents(std::string_view text)
{
    // The values come back as read, with no gamut clipping and no upper limit on a plain chroma.
    const auto reading = readOKLCH(trimmed(text));
    if (!reading)
        return std::nullopt;
    return reading->components;
}

bool DesignTokenColorValue::isBareColorChannels(std::string_view text)
{
    // Accepts channel lists that stand without a function name, such as "210 50% 40%" or "210 50%
    // 40% / 0.5". A comma stays part of its item, so comma-separated channels fail the number
    // test.
    const auto items = splitOnWhitespace(replacingAll(trimmed(text), "/", " / "));
    // Three channels alone, or three channels, the "/" and an alpha. Only the form is checked and
    // no range, so "900 300 300" passes too.
    if (items.size() != 3 && items.size() != 5)
        return false;
    if (items.size() == 5 && (items[3] != "/" || !isChannelNumber(items[4], { "", "%" })))
        return false;
    return isChannelNumber(items[0], { "", "deg" }) && isChannelNumber(items[1], { "", "%" })
        && isChannelNumber(items[2], { "", "%" });
}

std::optional<RGBA> DesignTokenColorValue::labColor(std::string_view text)
{
    // Lower-casing the whole text, not just the name, lets "NONE" match the keyword below.
    const std::string lower = asciiLowercased(trimmed(text));
    const bool isOklab = lower.starts_with("oklab(");
    if (!isOklab && !lower.starts_with("lab("))
        return std::nullopt;
    const auto items = argumentItems(argumentText(lower), false);
    if (items.size() < 3)
        return std::nullopt;
    // A percentage is of the notation's reference range: 100 for lab()'s
    // lightness, 1 for oklab()'s; 125 for lab()'s a and b, 0.4 for oklab()'s.
    const auto component = [&](const std::string& item, double fullPercent) -> std::optional<double> {
        if (item == "none")
            return 0.0;
        if (item.ends_with('%')) {
            const auto percent = readDecimal(withoutPercents(item));
            // For the a component, "50%" gives 62.5 in lab() and 0.2 in oklab().
            return percent ? std::optional(*percent / 100 * fullPercent) : std::nullopt;
        }
        return readDecimal(item);
    };
    const auto lightness = component(items[0], isOklab ? 1 : 100);
    const auto a = component(items[1], isOklab ? 0.4 : 125);
    const auto b = component(items[2], isOklab ? 0.4 : 125);
    if (!lightness || !a || !b)
        return std::nullopt;
    const double alpha = readAlpha(items, false).alpha;
    XYZComponents xyz;
    if (isOklab) {
        // Turns a and b into the angle and length that oklchToXYZ takes, so both notations share
        // one conversion. atan2 may give a negative angle, which does no harm because only its
        // sine and cosine are used.
        const double hue = std::atan2(*b, *a) * 180 / std::numbers::pi;
        xyz = oklchToXYZ(clampUnit(*lightness), std::hypot(*a, *b), hue);
    } else {
        // CIE Lab is relative to D50 white; sRGB's XYZ is D65 (Bradford).
        constexpr double kappa = 24389.0 / 27;
        constexpr double epsilon = 216.0 / 24389;
        // Lightness is limited to its range, while a and b are taken as written; what they push
        // outside sRGB is clipped at the end.
        const double l = std::clamp(*lightness, 0.0, 100.0);
        // Undoes the CIE Lab encoding. For white, lightness 100 with a and b at 0, fy is 116 / 116
        // = 1, fx and fz are 1 as well, and all three ratios below come out as 1.
        const double fy = (l + 16) / 116;
        const double fx = *a / 500 + fy;
        const double fz = fy - *b / 200;
        const double xr = fx * fx * fx > epsilon ? fx * fx * fx : (116 * fx - 16) / kappa;
        // The product kappa * epsilon is 8: above that lightness the cube applies, at or below it
        // the straight line near black.
        const double yr = l > kappa * epsilon ? fy * fy * fy : l / kappa;
        const double zr = fz * fz * fz > epsilon ? fz * fz * fz : (116 * fz - 16) / kappa;
        // The ratios are scaled by the D50 white point, which is about 0.9643, 1 and 0.8251.
        const double x50 = xr * 0.3457 / 0.3585;
        const double y50 = yr;
        const double z50 = zr * (1.0 - 0.3457 - 0.3585) / 0.3585;
        // Adapts D50 to D65, taking D50 white to about 0.9505, 1 and 1.089. It must come before
        // xyzToSRGB, whose matrix expects D65; without it neutral greys would come out tinted.
        xyz = {
            0.955473421488075 * x50 - 0.02309845494876471 * y50 + 0.06325924320057072 * z50,
            -0.0283697093338637 * x50 + 1.0099953980813041 * y50 + 0.021041441191917323 * z50,
            0.012314014864481998 * x50 - 0.020507649298898964 * y50 + 1.330365926242124 * z50,
        };
    }
    const auto rgb = xyzToSRGB(xyz);
    return RGBA { rgb.red, rgb.green, rgb.blue, alpha };
}

std::optional<DesignTokenColorValue> DesignTokenColorValue::parse(std::string_view text)
{
    const std::string_view trimmedText = trimmed(text);
    if (trimmedText.empty())
        return std::nullopt;
    // Each function reader checks its own name first, so at most one of the four accepts a given
    // text. lab() and oklab() are not tried here; labColor reads those.
    if (auto value = parseHexColor(trimmedText))
        return value;
    if (auto value = parseRGBColor(trimmedText))
        return value;
    if (auto value = parseHSLColor(trimmedText))
        return value;
    return parseOKLCHColor(trimmedText);
}

std::string DesignTokenColorValue::formattedString(const RGBA& color) const
{
    // Only the notation comes from this value; the colour written is the one passed in. Any format
    // that is not rgb, hsl or oklch ends in the hex form.
    if (const auto* rgb = format.as<DesignTokenColorFormat::Rgb>())
        return formatRGB(color, *rgb);
    if (const auto* hsl = format.as<DesignTokenColorFormat::Hsl>())
        return formatHSL(color, *hsl);
    if (const auto* oklch = format.as<DesignTokenColorFormat::Oklch>()) {
        // The OKLCH figures are derived from sRGB here, so they can differ from the author's own.
        // formatOKLCH and rewritingOKLCH take components directly and avoid that.
        return formatOKLCH(rgbToOKLCH(color), oklch->lightnessUsesPercent, oklch->chromaUsesPercent,
            oklch->hueStyle, oklch->opacityUsesPercent);
    }
    return formatHex(color);
}

std::string DesignTokenColorValue::formatOKLCH(const DesignTokenOKLCHComponents& components,
    bool lightnessUsesPercent, bool chromaUsesPercent, DesignTokenColorAngleStyle hueStyle, bool opacityUsesPercent)
{
    const std::string l = oklchLightnessText(components.lightness, lightnessUsesPercent);
    const std::string c = oklchChromaText(components.chroma, chromaUsesPercent);
    const std::string h = oklchHueText(components.hueDegrees, hueStyle);
    if (components.alpha < kOpaqueAlpha)
        return "oklch(" + l + " " + c + " " + h + " / " + alphaText(components.alpha, opacityUsesPercent) + ")";
    return "oklch(" + l + " " + c + " " + h + ")";
}

std::optional<std::string> DesignTokenColorValue::rewritingOKLCH(std::string_view text,
    const DesignTokenOKLCHComponents& components)
{
    const std::string_view literal = trimmed(text);
    const auto reading = readOKLCH(literal);
    if (!reading)
        return std::nullopt;
    const std::string_view arguments = argumentText(literal);
    // Split the same way as in readOKLCH, so items 0, 1 and 2 are the lightness, chroma and hue
    // that were read there.
    const auto items = argumentItems(arguments, false);
    const auto offsets = itemOffsets(arguments, items);
    // The arguments are still a view into text, so the pointer difference is their offset in it,
    // leading white space included: 6 for "oklch(0.7 0.1 200)".
    const std::size_t argumentsStart = static_cast<std::size_t>(arguments.data() - text.data());

    const auto& written = reading->components;
    const auto limited = written.clamped();
    // A component counts as untouched if it equals the written value or its clamped form. A
    // written chroma of 0.5 that comes back as 0.4 therefore leaves the author's "0.5" in place.
    // Exact comparison is enough, as an untouched value is the same double.
    const auto unchanged = [](double now, double asWritten, double asLimited) {
        return now == asWritten || now == asLimited;
    };

    // A range of the original text and what takes its place: a length of 0 inserts, an empty
    // replacement deletes.
    struct Splice {
        std::size_t start = 0;
        std::size_t length = 0;
        std::string replacement;
    };
    std::vector<Splice> splices;
    const auto replaceItem = [&](std::size_t index, std::string replacement) {
        splices.push_back({ argumentsStart + offsets[index], items[index].size(), std::move(replacement) });
    };
    const auto& format = reading->format;
    // Items that did not change get no splice, so their digits, such as a trailing zero in "0.70",
    // survive.
    if (!unchanged(components.lightness, written.lightness, limited.lightness))
        replaceItem(0, oklchLightnessText(components.lightness, format.lightnessUsesPercent));
    if (!unchanged(components.chroma, written.chroma, limited.chroma))
        replaceItem(1, oklchChromaText(components.chroma, format.chromaUsesPercent));
    if (!unchanged(components.hueDegrees, written.hueDegrees, limited.hueDegrees))
        replaceItem(2, oklchHueText(components.hueDegrees, format.hueStyle));

    if (!unchanged(components.alpha, written.alpha, limited.alpha)) {
        // The same limit as in formatOKLCH, so an edited literal and a newly written one agree on
        // when the alpha is left out.
        const bool opaque = !(components.alpha < kOpaqueAlpha);
        const std::string alpha = alphaText(components.alpha, format.opacityUsesPercent);
        const auto slash = std::find(items.begin(), items.end(), "/");
        const std::size_t slashIndex = static_cast<std::size_t>(slash - items.begin());
        if (slash != items.end() && slashIndex + 1 < items.size()) {
            // An alpha that becomes opaque is removed with its slash: in "0.7 0.1 200 / 50%" the
            // cut runs from 11 to 17 and leaves "0.7 0.1 200". There is always an item before the
            // "/", because the first three items were read as numbers.
            if (opaque) {
                // From the end of the item before the "/" to the end of the alpha.
                const std::size_t from = offsets[slashIndex - 1] + items[slashIndex - 1].size();
                const std::size_t to = offsets[slashIndex + 1] + items[slashIndex + 1].size();
                splices.push_back({ argumentsStart + from, to - from, "" });
            } else {
                replaceItem(slashIndex + 1, alpha);
            }
        } else if (!opaque) {
            const std::size_t last = items.size() - 1;
            const std::size_t end = argumentsStart + offsets[last] + items[last].size();
            // Inserts the alpha after the last item: "oklch(0.7 0.1 200)" at 0.5 becomes
            // "oklch(0.7 0.1 200 / 0.5)". If the text already ends in a lone "/", only a space and
            // the alpha are added. This splice starts behind a changed hue, so the sort applies it
            // first.
            splices.push_back({ end, 0, (slash != items.end() ? " " : " / ") + alpha });
        }
    }

    // Copies the untrimmed text, so white space around the literal is kept and the splice offsets
    // fit.
    std::string result(text);
    // From the back, so the offsets of the earlier splices still hold.
    std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.start > b.start; });
    for (const auto& splice : splices)
        result.replace(splice.start, splice.length, splice.replacement);
    return result;
}

DesignTokenColorValue::RGBComponents DesignTokenColorValue::hslToRGB(double hueDegrees, double saturation, double lightness)
{
    // The second fmod brings negative hues into range: -30 becomes 330.
    const double h = std::fmod(std::fmod(hueDegrees, 360.0) + 360.0, 360.0);
    if (saturation == 0)
        return { lightness, lightness, lightness };
    // q and p are the highest and lowest channel values, placed evenly about the lightness. Full
    // saturation at lightness 0.5 gives q = 1 and p = 0.
    const double q = lightness < 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const double p = 2 * lightness - q;
    // One channel's value round the hue circle: it rises from p to q over the first sixth, holds q
    // up to a half, falls back by two thirds and then stays at p.
    const auto channel = [p, q](double t) {
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        if (t < 1.0 / 6)
            return p + (q - p) * 6 * t;
        if (t < 1.0 / 2)
            return q;
        if (t < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    const double t = h / 360;
    // The channels read the same curve a third of a turn apart. At hue 120, t is 1/3: red reads
    // 2/3 and gets p, green reads 1/3 and gets q, blue reads 0 and gets p, which is green.
    return { channel(t + 1.0 / 3), channel(t), channel(t - 1.0 / 3) };
}

DesignTokenColorValue::HSLComponents DesignTokenColorValue::rgbToHSL(const RGBA& color)
{
    const double r = color.red;
    const double g = color.green;
    const double b = color.blue;
    const double max = std::max({ r, g, b });
    const double min = std::min({ r, g, b });
    const double d = max - min;
    HSLComponents result;
    result.lightness = (max + min) * 0.5;
    result.alpha = color.alpha;
    // A grey has no hue or saturation, and leaving here avoids dividing by a zero d below.
    if (d == 0)
        return result;
    // The divisor is the widest spread possible at this lightness: pure red has d = 1 and
    // lightness 0.5, so 1 / 1 gives full saturation. The check below turns a division by zero into
    // 0.
    result.saturation = d / (1 - std::abs(2 * result.lightness - 1));
    if (!std::isfinite(result.saturation))
        result.saturation = 0;
    // The largest channel picks the third of the circle, and the other two give the offset within
    // it. Magenta (1, 0, 1) takes the red branch: 60 * (0 - 1) / 1 = -60, which the correction
    // below turns into 300.
    double hue = 0;
    if (max == r)
        hue = 60 * std::fmod((g - b) / d, 6.0);
    else if (max == g)
        hue = 60 * ((b - r) / d + 2);
    else
        hue = 60 * ((r - g) / d + 4);
    if (hue < 0)
        hue += 360;
    result.hueDegrees = hue;
    return result;
}

DesignTokenColorValue::XYZComponents DesignTokenColorValue::oklchToXYZ(double lightness, double chroma, double hueDegrees)
{
    const double radians = hueDegrees * std::numbers::pi / 180;
    const double a = chroma * std::cos(radians);
    const double b = chroma * std::sin(radians);
    const double lPrime = lightness + 0.3963377774 * a + 0.2158037573 * b;
    const double mPrime = lightness - 0.1055613458 * a - 0.0638541728 * b;
    const double sPrime = lightness - 0.0894841775 * a - 1.291485548 * b;
    // The OKLab values are cube roots of cone responses, so they are cubed before the matrix gives
    // D65 XYZ. Lightness 1 with chroma 0 makes all three 1 and gives about 0.9505, 1 and 1.088,
    // which is white. Nothing is limited here, so the result may lie outside any display gamut.
    const double l = lPrime * lPrime * lPrime;
    const double m = mPrime * mPrime * mPrime;
    const double s = sPrime * sPrime * sPrime;
    return {
        1.2270138511 * l - 0.5577999807 * m + 0.281256149 * s,
        -0.0405801784 * l + 1.1122568696 * m - 0.0716766787 * s,
        -0.0763812845 * l - 0.4214819784 * m + 1.5861632204 * s,
    };
}

DesignTokenColorValue::RGBComponents DesignTokenColorValue::xyzToSRGB(const XYZComponents& xyz)
{
    const double r = 3.2409699419045226 * xyz.x - 1.5373831775700935 * xyz.y - 0.4986107602930033 * xyz.z;
    const double g = -0.9692436362808798 * xyz.x + 1.8759675015077206 * xyz.y + 0.04155505740717557 * xyz.z;
    const double b = 0.05563007969699361 * xyz.x - 0.20397695888897657 * xyz.y + 1.0569715142428786 * xyz.z;
    // The matrix yields linear light, which may be negative or above 1; the encoding clips it and
    // applies the transfer curve.
    return { encodeTransfer(r), encodeTransfer(g), encodeTransfer(b) };
}

DesignTokenColorValue::RGBComponents DesignTokenColorValue::xyzToDisplayP3(const XYZComponents& xyz)
{
    // Takes the same D65 XYZ as xyzToSRGB but targets wider primaries, so fewer colours are
    // clipped.
    const double r = 2.493496911941425 * xyz.x - 0.931383617919124 * xyz.y - 0.402710784450717 * xyz.z;
    const double g = -0.829488969561575 * xyz.x + 1.762664060318346 * xyz.y + 0.023624685841943 * xyz.z;
    const double b = 0.035845830243784 * xyz.x - 0.076172389268041 * xyz.y + 0.956884524007687 * xyz.z;
    return { encodeTransfer(r), encodeTransfer(g), encodeTransfer(b) };
}

DesignTokenOKLCHComponents DesignTokenColorValue::rgbToOKLCH(const RGBA& color)
{
    // The matrix below works on linear light, so the transfer curve has to be undone first.
    const double r = decodeTransfer(color.red);
    const double g = decodeTransfer(color.green);
    const double b = decodeTransfer(color.blue);
    const double l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b;
    const double m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b;
    const double s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b;
    const double lPrime = std::cbrt(l);
    const double mPrime = std::cbrt(m);
    const double sPrime = std::cbrt(s);
    const double lightness = 0.2104542553 * lPrime + 0.793617785 * mPrime - 0.0040720468 * sPrime;
    const double labA = 1.9779984951 * lPrime - 2.428592205 * mPrime + 0.4505937099 * sPrime;
    const double labB = 0.0259040371 * lPrime + 0.7827717662 * mPrime - 0.808675766 * sPrime;
    double hue = 0;
    // Only an exact pair of zeros takes hue 0. A grey with a rounding remainder in labA or labB
    // gets its hue from that remainder, with a chroma close to 0.
    if (!(labA == 0 && labB == 0)) {
        hue = std::atan2(labB, labA) * 180 / std::numbers::pi;
        if (hue < 0)
            hue += 360;
    }
    return { lightness, std::sqrt(labA * labA + labB * labB), hue, color.alpha };
}

RGBA DesignTokenColorValue::srgbColor(const DesignTokenOKLCHComponents& components)
{
    const auto rgb = xyzToSRGB(oklchToXYZ(components.lightness, components.chroma, components.hueDegrees));
    // The channels were already clipped during encoding; the alpha is limited here for the first
    // time.
    return { clampUnit(rgb.red), clampUnit(rgb.green), clampUnit(rgb.blue), clampUnit(components.alpha) };
}

DisplayP3Color DesignTokenColorValue::displayP3Color(const DesignTokenOKLCHComponents& components)
{
    // Starts from the OKLCH components rather than from an RGBA, so colours beyond sRGB but within
    // Display P3 are kept.
    const auto rgb = xyzToDisplayP3(oklchToXYZ(components.lightness, components.chroma, components.hueDegrees));
    return { clampUnit(rgb.red), clampUnit(rgb.green), clampUnit(rgb.blue), clampUnit(components.alpha) };
}

RGBA DesignTokenColorValue::displayP3ToSRGB(const DisplayP3Color& color)
{
    // Linear Display P3 to D65 XYZ (CSS Color 4).
    const double r = decodeTransfer(color.red);
    const double g = decodeTransfer(color.green);
    const double b = decodeTransfer(color.blue);
    const XYZComponents xyz {
        0.4865709486482162 * r + 0.26566769316909306 * g + 0.1982172852343625 * b,
        0.2289745640697488 * r + 0.6917385218365064 * g + 0.079286914093745 * b,
        0.0 * r + 0.04511338185890264 * g + 1.043944368900976 * b,
    };
    // Colours beyond sRGB are clipped here. Full Display P3 green comes out with negative linear
    // red and blue and a green above 1, and so becomes plain sRGB green (0, 1, 0).
    const auto rgb = xyzToSRGB(xyz);
    return { clampUnit(rgb.red), clampUnit(rgb.green), clampUnit(rgb.blue), clampUnit(color.alpha) };
}

} // namespace plivar
