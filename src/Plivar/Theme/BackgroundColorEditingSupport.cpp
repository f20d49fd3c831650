/*
 * Turns a parsed background class into a starting colour for editing, and an edited colour back
 * into a class to write. A starting colour is sought first in a bracketed literal, then in the
 * project's design tokens, then in the colour the canvas computed. A replacement first checks that
 * the class is editable; on the RGBA path it then compares the new colour with the current one and
 * picks a notation that fits the source. Gradient stops are recast as background classes, go
 * through the same steps without a computed colour or manifest, and get their own prefix back at
 * the end.
 */
#include "Plivar/Theme/BackgroundColorEditingSupport.hpp"

#include "Plivar/Theme/ColorUtilityRules.hpp"
#include "Plivar/Theme/ProjectDesignTokenColorSupport.hpp"

namespace plivar {

namespace {

constexpr std::string_view kPrefix = "bg-";

// A bracketed literal of an arbitrary background, parsed. With a slash
// opacity the colour's alpha is that opacity.
struct ArbitraryBackgroundSource {
    DesignTokenColorValue colorValue;
    bool usesSlashOpacity = false;
    std::optional<double> opacity;
};

// Gives nothing for any other kind and for a literal that does not parse; replacementClass then
// falls back to writing a fresh literal.
std::optional<ArbitraryBackgroundSource> arbitrarySource(const ParsedBackgroundClass& parsed)
{
    if (parsed.kind != BackgroundKind::arbitrarySolid || !parsed.value)
        return std::nullopt;
    // The opacity is split off first, so that only the colour part reaches the literal parser.
    const auto split = ColorUtilityRules::splitTailwindOpacity(*parsed.value);
    auto value = DesignTokenColorValue::parse(ColorUtilityRules::normalizeArbitraryLiteral(split.base));
    if (!value)
        return std::nullopt;
    // Replaces the literal's own alpha and does not multiply it: a literal with alpha 0.8 and a
    // slash opacity of 0.5 ends at 0.5.
    if (split.opacity)
        value->color = value->color.withAlpha(*split.opacity);
    return ArbitraryBackgroundSource { *value, split.usesSlashOpacity, split.opacity };
}

std::optional<DesignTokenColorValue> projectTokenSource(const ParsedBackgroundClass& parsed,
    const DesignSystemManifest* manifest)
{
    // Without a manifest no name can be resolved to a project token, which is how gradient stops
    // skip this step.
    if (parsed.kind != BackgroundKind::namedSolid || !parsed.value || manifest == nullptr)
        return std::nullopt;
    const auto split = ColorUtilityRules::splitTailwindOpacity(*parsed.value);
    auto value = ProjectDesignTokenColorSupport::resolvedColorValue(split.base, manifest);
    if (value && split.opacity)
        value->color = value->color.withAlpha(*split.opacity);
    return value;
}

// The colour the class shows now. The canvas's computed colour wins over the
// palette, because a project may redefine palette names.
std::optional<RGBA> currentResolvedColor(const ParsedBackgroundClass& parsed,
    const std::optional<std::string>& computedColorValue, const DesignSystemManifest* manifest)
{
    if (auto source = arbitrarySource(parsed))
        return source->colorValue.color;
    if (auto token = projectTokenSource(parsed, manifest))
        return token->color;
    if (computedColorValue) {
        // A computed value that does not parse is passed over and the palette is tried, unlike in
        // initialColorValue. When it does parse, the class's slash opacity is not applied to it
        // again.
        if (auto computed = DesignTokenColorValue::parse(*computedColorValue))
            return computed->color;
    }
    const auto split = ColorUtilityRules::splitTailwindOpacity(parsed.value.value_or(""));
    std::optional<RGBA> base = ColorUtilityRules::tableColor(split.base);
    if (!base) {
        if (split.base == "white")
            base = RGBA { 1, 1, 1, 1 };
        else if (split.base == "black")
            base = RGBA { 0, 0, 0, 1 };
        else if (split.base == "transparent")
            return RGBA { 0, 0, 0, 0 };
    }
    if (!base)
        return std::nullopt;
    return base->withAlpha(split.opacity.value_or(1.0));
}

// Recasts a stop as the background class with the same value, so the background functions can work
// on it. A stop with the value "red-500" gets the full class "bg-red-500", and withStopPrefix
// later swaps that prefix for the role's.
std::optional<ParsedBackgroundClass> backgroundForStop(const ParsedGradientStop& stop)
{
    ParsedBackgroundClass parsed;
    switch (stop.kind) {
    case GradientStopKind::namedSolid:
        parsed.kind = BackgroundKind::namedSolid;
        break;
    case GradientStopKind::arbitrarySolid:
        parsed.kind = BackgroundKind::arbitrarySolid;
        break;
    case GradientStopKind::unsupported:
        return std::nullopt;
    }
    parsed.value = stop.value;
    parsed.fullClass = std::string(kPrefix) + stop.value;
    // Carried over because replacementClass refuses on this flag.
    parsed.editable = stop.editable;
    parsed.reason = stop.reason;
    return parsed;
}

std::optional<std::string> withStopPrefix(const std::optional<std::string>& backgroundClass, GradientStopRole role)
{
    if (!backgroundClass)
        return std::nullopt;
    // Only the leading prefix is exchanged; a class without it is passed through as it is.
    if (!backgroundClass->starts_with(kPrefix))
        return backgroundClass;
    // With a role that prints as "from", "bg-red-500" becomes "from-red-500".
    return std::string(toString(role)) + "-" + backgroundClass->substr(kPrefix.size());
}

// The OKLCH path once the class is known to be editable.
std::optional<std::string> componentsReplacement(const ParsedBackgroundClass& parsed,
    const DesignTokenOKLCHComponents& components, const std::optional<std::string>& computedColorValue,
    const DesignSystemManifest* manifest)
{
    // An OKLCH literal takes the new components directly, without a detour through RGBA. Every
    // other source gets them converted to RGBA and follows the ordinary colour path, with its
    // check for an unchanged colour.
    if (auto source = arbitrarySource(parsed); source && source->colorValue.format.as<DesignTokenColorFormat::Oklch>()) {
        return ColorUtilityRules::arbitraryReplacementClass(kPrefix, source->colorValue, source->usesSlashOpacity,
            components);
    }
    return BackgroundColorEditingSupport::replacementClass(parsed, computedColorValue, manifest,
        ColorUtilityRules::colorFromComponents(components));
}

} // namespace

std::string BackgroundColorEditingSupport::displayValue(const ParsedBackgroundClass& parsed)
{
    // The class as written wins over one rebuilt from the value.
    if (parsed.fullClass && !parsed.fullClass->empty())
        return *parsed.fullClass;
    // The value of a none kind is shown bare; otherwise a value "red-500" is shown as
    // "bg-red-500". Empty strings count as missing in both tests.
    if (parsed.value && !parsed.value->empty())
        return parsed.kind == BackgroundKind::none ? *parsed.value : std::string(kPrefix) + *parsed.value;
    return "none";
}

std::optional<DesignTokenColorValue> BackgroundColorEditingSupport::initialColorValue(
    const ParsedBackgroundClass& parsed, const std::optional<std::string>& computedColorValue,
    const DesignSystemManifest* designSystemManifest)
{
    if (auto source = arbitrarySource(parsed))
        return source->colorValue;
    if (auto token = projectTokenSource(parsed, designSystemManifest))
        return token;
    // The last source: if this text does not parse, the result is none. The built-in palette is
    // not consulted here, so a palette name without a computed colour has no starting value.
    if (computedColorValue)
        return DesignTokenColorValue::parse(*computedColorValue);
    return std::nullopt;
}

RGBA BackgroundColorEditingSupport::initialColor(const ParsedBackgroundClass& parsed,
    const std::optional<std::string>& computedColorValue, const DesignSystemManifest* designSystemManifest)
{
    if (auto value = initialColorValue(parsed, computedColorValue, designSystemManifest))
        return value->color;
    // Fully transparent black stands for "no known colour", so callers that must tell the two
    // apart need initialColorValue.
    return RGBA { 0, 0, 0, 0 };
}

std::optional<std::string> BackgroundColorEditingSupport::replacementClass(const ParsedBackgroundClass& parsed,
    const std::optional<std::string>& computedColorValue, const DesignSystemManifest* designSystemManifest,
    const RGBA& updatedColor)
{
    // None means that no replacement is offered, whereas an unchanged colour returns the existing
    // class.
    if (!parsed.editable)
        return std::nullopt;
    // When the current colour cannot be determined there is nothing to compare, and the edit goes
    // on to the switch.
    if (const auto current = currentResolvedColor(parsed, computedColorValue, designSystemManifest);
        current && ColorUtilityRules::colorsApproximatelyEqual(*current, updatedColor, false)) {
        // A no-op edit leaves the source untouched.
        return parsed.fullClass;
    }
    switch (parsed.kind) {
    case BackgroundKind::arbitrarySolid:
        // The parsed literal and its use of slash opacity are handed on, so the new class can be
        // built from the notation already in the source.
        if (const auto source = arbitrarySource(parsed)) {
            return ColorUtilityRules::arbitrarySourceReplacementClass(kPrefix, source->colorValue,
                source->usesSlashOpacity, updatedColor);
        }
        return ColorUtilityRules::arbitraryFallbackClass(kPrefix, updatedColor, false);
    case BackgroundKind::namedSolid:
        // A colour that matches a named utility exactly is written by name; only the rest become
        // bracketed literals, told whether the old class used a slash opacity.
        if (const auto name = ColorUtilityRules::exactNamedUtility(updatedColor))
            return std::string(kPrefix) + *name;
        return ColorUtilityRules::arbitraryFallbackClass(kPrefix, updatedColor,
            ColorUtilityRules::splitTailwindOpacity(parsed.value.value_or("")).usesSlashOpacity);
    // These kinds hold no single solid colour to replace, so even one marked editable yields none.
    // They are listed without a default, so compilers that warn about unhandled enumerators will
    // point out a newly added kind.
    case BackgroundKind::none:
    case BackgroundKind::gradient:
    case BackgroundKind::image:
    case BackgroundKind::unsupported:
        break;
    }
    return std::nullopt;
}

std::optional<std::string> BackgroundColorEditingSupport::replacementClass(const ParsedBackgroundClass& parsed,
    const DesignTokenOKLCHComponents& updatedComponents, const std::optional<std::string>& computedColorValue,
    const DesignSystemManifest* designSystemManifest)
{
    // Has to be tested here, because the OKLCH branch of componentsReplacement does not look at
    // the flag itself.
    if (!parsed.editable)
        return std::nullopt;
    return componentsReplacement(parsed, updatedComponents, computedColorValue, designSystemManifest);
}

std::optional<RGBA> BackgroundColorEditingSupport::initialColor(const ParsedGradientStop& stop)
{
    // Unlike the background overload, a stop without a known colour gives none and not transparent
    // black.
    if (auto value = initialColorValue(stop))
        return value->color;
    return std::nullopt;
}

std::optional<DesignTokenColorValue> BackgroundColorEditingSupport::initialColorValue(const ParsedGradientStop& stop)
{
    const auto parsed = backgroundForStop(stop);
    if (!parsed)
        return std::nullopt;
    if (auto source = arbitrarySource(*parsed))
        return source->colorValue;
    // Stops are resolved without a manifest, so a named stop has no start.
    return projectTokenSource(*parsed, nullptr);
}

std::optional<std::string> BackgroundColorEditingSupport::replacementGradientStopClass(
    const ParsedGradientStop& stop, const RGBA& updatedColor)
{
    const auto parsed = backgroundForStop(stop);
    if (!parsed)
        return std::nullopt;
    // Editability is checked inside replacementClass. With neither a computed colour nor a
    // manifest, the current colour comes from the literal or the palette alone. An unchanged
    // colour returns the recast "bg-" class, and the prefix swap turns that back into the stop's
    // own class.
    return withStopPrefix(replacementClass(*parsed, std::nullopt, nullptr, updatedColor), stop.role);
}

std::optional<std::string> BackgroundColorEditingSupport::replacementGradientStopClass(
    const ParsedGradientStop& stop, const DesignTokenOKLCHComponents& updatedComponents)
{
    const auto parsed = backgroundForStop(stop);
    // The flag is tested here for the same reason as in the OKLCH overload for backgrounds:
    // componentsReplacement expects an editable class.
    if (!parsed || !parsed->editable)
        return std::nullopt;
    return withStopPrefix(componentsReplacement(*parsed, updatedComponents, std::nullopt, nullptr), stop.role);
}

} // namespace plivar
