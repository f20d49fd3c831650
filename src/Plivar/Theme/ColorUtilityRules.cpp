/*
 * Translates colour utility text to RGBA values and back. On the reading side,
 * splitTailwindOpacity takes the slash opacity off first, and what remains suits either
 * tableColor, for a family and shade, or normalizeArbitraryLiteral, for bracketed text. On the
 * writing side, exactNamedUtility looks for a palette name and gives none when nothing is close
 * enough, which is where the functions that build a bracketed literal come in. The writers share
 * slashOpacitySuffix, so a given alpha gets the same suffix whichever way the class is built. No
 * state is kept between calls.
 */
#include "Plivar/Theme/ColorUtilityRules.hpp"

#include "Plivar/Theme/ColorText.hpp"
#include "Plivar/Theme/TailwindColorMap.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace plivar {

namespace {

using namespace color_text;

// A space would end the class name inside a class attribute, so spaces in the literal become
// underscores: "bg-" with "rgb(1 2 3)" gives "bg-[rgb(1_2_3)]". normalizeArbitraryLiteral undoes
// this.
std::string bracketed(std::string_view prefix, std::string_view literal)
{
    std::string text(prefix);
    text += '[';
    std::string underscored(literal);
    std::replace(underscored.begin(), underscored.end(), ' ', '_');
    text += underscored;
    text += ']';
    return text;
}

std::optional<int> readInteger(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // from_chars stops quietly at the first character it cannot use, so the end check is what
    // refuses "50x". A value too large for an int arrives here as an error.
    if (error != std::errc {} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The largest single-channel difference, so one comparison with a tolerance holds for red, green
// and blue separately.
double channelDistance(const RGBA& a, const RGBA& b)
{
    return std::max({ std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue) });
}

} // namespace

ColorUtilityRules::OpacitySplit ColorUtilityRules::splitTailwindOpacity(std::string_view text)
{
    std::string_view base = text;
    std::optional<std::string_view> opacityText;
    // Once there is a "]", only a "/" directly after the last one counts, and the plain slash
    // search below is not tried.
    const std::size_t lastBracket = text.rfind(']');
    if (lastBracket != std::string_view::npos) {
        if (lastBracket + 1 < text.size() && text[lastBracket + 1] == '/') {
            base = text.substr(0, lastBracket + 1);
            opacityText = text.substr(lastBracket + 2);
        }
    } else if (const std::size_t slash = text.rfind('/'); slash != std::string_view::npos) {
        base = text.substr(0, slash);
        opacityText = text.substr(slash + 1);
    }
    // The flag records that a slash part was split off, even if it cannot be read: "blue-500/x"
    // gives base "blue-500", no opacity and a true flag.
    OpacitySplit split { std::string(base), std::nullopt, opacityText.has_value() };
    if (opacityText) {
        // The number is in percent: "40" becomes 0.4 and "250" is capped at 1.
        if (const auto number = readDecimal(*opacityText); number && *number >= 0)
            split.opacity = std::min(*number / 100, 1.0);
    }
    return split;
}

std::string ColorUtilityRules::normalizeArbitraryLiteral(std::string_view text)
{
    const std::string_view trimmedText = trimmed(text);
    if (!trimmedText.starts_with('['))
        return std::string(trimmedText);
    const std::size_t close = trimmedText.rfind(']');
    // Without a closing bracket the final character is dropped; "[" alone
    // leaves nothing.
    const std::size_t end = close != std::string_view::npos ? close : trimmedText.size() - 1;
    // Here end is the index of the closing bracket, so the contents are end - 1 characters from
    // index 1. The test covers "[]" (end 1) and keeps end - 1 from wrapping round when end is 0.
    std::string inner(end > 1 ? trimmedText.substr(1, end - 1) : std::string_view {});
    std::replace(inner.begin(), inner.end(), '_', ' ');
    // Trimmed a second time because underscores at the edges have just become spaces: "[_#fff_]"
    // gives "#fff".
    return std::string(trimmed(inner));
}

std::optional<RGBA> ColorUtilityRules::tableColor(std::string_view name)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t dash = name.find('-', start);
        const std::size_t end = dash == std::string_view::npos ? name.size() : dash;
        // Empty pieces are skipped, so doubled, leading or trailing dashes do not matter:
        // "blue--500" reads like "blue-500".
        if (end > start)
            pieces.push_back(name.substr(start, end - start));
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    if (pieces.size() < 2)
        return std::nullopt;
    const auto shade = readInteger(pieces.back());
    if (!shade)
        return std::nullopt;
    std::string family;
    // All pieces but the last are joined again, because a family may contain a dash itself:
    // "light-blue-300" becomes "light-blue" and 300.
    for (std::size_t index = 0; index + 1 < pieces.size(); ++index) {
        if (index > 0)
            family += '-';
        family += pieces[index];
    }
    return TailwindColorMap::color(family, *shade);
}

bool ColorUtilityRules::colorsApproximatelyEqual(const RGBA& a, const RGBA& b, bool ignoreAlpha, double tolerance)
{
    if (channelDistance(a, b) > tolerance)
        return false;
    return ignoreAlpha || std::abs(a.alpha - b.alpha) <= tolerance;
}

std::optional<std::string> ColorUtilityRules::exactNamedBaseUtility(const RGBA& color)
{
    // White and black are tested before the palette, so a colour within tolerance of either takes
    // that name even if a palette entry is closer.
    if (colorsApproximatelyEqual(color, RGBA { 1, 1, 1, 1 }, true))
        return "white";
    if (colorsApproximatelyEqual(color, RGBA { 0, 0, 0, 1 }, true))
        return "black";
    // The palette has equal and near-equal entries; taking the closest match,
    // and the first in fixed palette order among equals, gives every colour
    // one stable name (an exact zinc-50 stays zinc-50 rather than gray-50).
    const TailwindColorMap::Entry* best = nullptr;
    // Starting at the tolerance needs the null test below, or an entry at exactly that distance
    // would be lost. The strict comparison afterwards keeps the earlier entry on a tie.
    double bestDistance = kMatchTolerance;
    for (const TailwindColorMap::Entry& entry : TailwindColorMap::orderedEntries()) {
        const double distance = channelDistance(color, entry.color);
        if (distance <= kMatchTolerance && (best == nullptr || distance < bestDistance)) {
            best = &entry;
            bestDistance = distance;
        }
    }
    if (best == nullptr)
        return std::nullopt;
    return std::string(best->family) + "-" + std::to_string(best->shade);
}

std::optional<std::string> ColorUtilityRules::opacityPercentToken(double alpha)
{
    // Rounding comes before the test below, so 0.006 gives "1" while 0.004 gives no token. An
    // alpha above 1 counts as 100.
    const double percent = alpha > 0 ? roundedHalfAwayFromZero(std::min(alpha, 1.0) * 100) : 0;
    if (percent < 1)
        return std::nullopt;
    return integerString(percent);
}

std::string ColorUtilityRules::slashOpacitySuffix(double alpha)
{
    const auto token = opacityPercentToken(alpha);
    if (!token)
        return "/0";
    return *token == "100" ? std::string() : "/" + *token;
}

std::optional<std::string> ColorUtilityRules::exactNamedUtility(const RGBA& color)
{
    // Tested before the palette lookup, so a fully transparent colour needs no matching red, green
    // or blue.
    if (color.alpha <= kTransparentThreshold)
        return "transparent";
    auto base = exactNamedBaseUtility(color.withAlpha(1));
    if (!base)
        return std::nullopt;
    if (color.alpha >= kOpaqueThreshold)
        return base;
    return *base + slashOpacitySuffix(color.alpha);
}

std::string ColorUtilityRules::formatHex(const RGBA& color)
{
    return "#" + hexByte(componentByte(color.red)) + hexByte(componentByte(color.green))
        + hexByte(componentByte(color.blue));
}

std::string ColorUtilityRules::arbitraryFallbackClass(std::string_view prefix, const RGBA& color, bool prefersSlashOpacity)
{
    const std::string hex = formatHex(color);
    const double alpha = color.alpha;
    // A slash preference is settled first, so even a fully transparent colour keeps its hex
    // digits: red at alpha 0 gives "[#ff0000]/0", not "transparent".
    if (prefersSlashOpacity)
        return bracketed(prefix, hex) + slashOpacitySuffix(alpha);
    if (alpha <= kTransparentThreshold)
        return std::string(prefix) + "transparent";
    if (alpha >= kOpaqueThreshold)
        return bracketed(prefix, hex);
    // Red at alpha 0.5 gives "[rgb(255_0_0_/_50%)]" after the prefix.
    return bracketed(prefix,
        "rgb(" + integerString(color.red * 255) + "_" + integerString(color.green * 255) + "_"
            + integerString(color.blue * 255) + "_/_" + integerString(alpha * 100) + "%)");
}

std::string ColorUtilityRules::arbitrarySourceReplacementClass(std::string_view prefix,
    const DesignTokenColorValue& source, bool usesSlashOpacity, const RGBA& color)
{
    // The literal is written opaque so that the alpha stands only in the suffix and is not applied
    // twice.
    if (usesSlashOpacity)
        return bracketed(prefix, source.formattedString(color.withAlpha(1))) + slashOpacitySuffix(color.alpha);
    return bracketed(prefix, source.formattedString(color));
}

std::optional<std::string> ColorUtilityRules::arbitraryReplacementClass(std::string_view prefix,
    const DesignTokenColorValue& source, bool usesSlashOpacity, const DesignTokenOKLCHComponents& components)
{
    const auto* oklch = source.format.as<DesignTokenColorFormat::Oklch>();
    if (oklch == nullptr)
        return std::nullopt;
    // An alpha of 1 makes formatOKLCH leave out its alpha part; the suffix below uses the alpha of
    // the untouched components.
    DesignTokenOKLCHComponents written = components;
    if (usesSlashOpacity)
        written.alpha = 1;
    // The components go straight to text without a trip through sRGB, so a chroma that sRGB cannot
    // show is kept, unlike in arbitrarySourceReplacementClass.
    const std::string literal = DesignTokenColorValue::formatOKLCH(written, oklch->lightnessUsesPercent,
        oklch->chromaUsesPercent, oklch->hueStyle, oklch->opacityUsesPercent);
    if (usesSlashOpacity)
        return bracketed(prefix, literal) + slashOpacitySuffix(components.alpha);
    return bracketed(prefix, literal);
}

RGBA ColorUtilityRules::colorFromComponents(const DesignTokenOKLCHComponents& components)
{
    return DesignTokenColorValue::srgbColor(components);
}

} // namespace plivar
