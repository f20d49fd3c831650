/*
 * Works on a utility value without its prefix and writes classes with the prefix added. Each
 * public call classifies the value from scratch, so no state survives between calls, and the same
 * manifest has to be passed for the starting value and the replacement to agree. The
 * classification then drives both directions: one helper reads a starting colour out of it, and
 * another compares that start with the new colour before choosing how to write the class. Values
 * marked as not editable stop before the writing step.
 */
#include "Plivar/Theme/BorderColorEditingSupport.hpp"

#include "Plivar/Theme/ColorUtilityRules.hpp"
#include "Plivar/Theme/ProjectDesignTokenColorSupport.hpp"

namespace plivar {

namespace {

constexpr std::string_view kPrefix = "border-";

using Classification = BorderColorEditingSupport::BorderColorClassification;

// White, black and transparent besides the palette.
std::optional<RGBA> exactNamedBaseColor(std::string_view name)
{
    if (name == "white")
        return RGBA { 1, 1, 1, 1 };
    if (name == "black")
        return RGBA { 0, 0, 0, 1 };
    if (name == "transparent")
        return RGBA { 0, 0, 0, 0 };
    return ColorUtilityRules::tableColor(name);
}

// A project token first, then a colour of the project's Tailwind CSS 3 theme
// (its own names, and its overrides of the palette).
std::optional<DesignTokenColorValue> resolvedProjectTokenColorValue(std::string_view base,
    std::optional<double> opacity, const DesignSystemManifest* manifest)
{
    // The token wins over a theme colour of the same name, and the theme is consulted only when no
    // token resolves.
    auto value = ProjectDesignTokenColorSupport::resolvedColorValue(base, manifest);
    if (!value)
        value = ProjectDesignTokenColorSupport::themeColorValue(base, manifest);
    // The slash opacity replaces the alpha of the token instead of scaling it: a token with alpha
    // 0.8 and an opacity of 0.5 gives 0.5.
    if (value && opacity)
        value->color = value->color.withAlpha(*opacity);
    return value;
}

std::optional<std::string> fullClass(const std::optional<std::string>& value)
{
    if (!value || value->empty())
        return std::nullopt;
    return std::string(kPrefix) + *value;
}

// Expects a classification made with the same manifest. A name that was accepted only through a
// project token gives none here when the manifest no longer resolves it.
std::optional<DesignTokenColorValue> initialValue(const Classification& classified,
    const DesignSystemManifest* manifest)
{
    if (const auto* named = std::get_if<Classification::Named>(&classified.kind)) {
        // Project colours come before the built-in ones, so a project that redefines a palette
        // name starts the editor from its own colour.
        if (auto token = resolvedProjectTokenColorValue(named->baseName, named->opacity, manifest))
            return token;
        auto color = exactNamedBaseColor(named->baseName);
        if (!color)
            return std::nullopt;
        // Transparent stays transparent whatever its opacity, as in the
        // background rules; the others take the opacity or stay opaque.
        if (named->baseName != "transparent")
            color = color->withAlpha(named->opacity.value_or(1.0));
        return DesignTokenColorValue { *color, DesignTokenColorFormat::Hex {} };
    }
    // The slash opacity was already written into this colour during classification, so it must not
    // be applied again here.
    if (const auto* arbitrary = std::get_if<Classification::Arbitrary>(&classified.kind))
        return arbitrary->source.colorValue;
    return std::nullopt;
}

std::optional<std::string> colorReplacement(const std::optional<std::string>& value,
    const Classification& classified, const RGBA& updatedColor, const DesignSystemManifest* manifest)
{
    // This test comes before any rewriting so that an unchanged colour keeps the spelling of its
    // class. A value without a starting colour skips it and goes on to get a new class.
    if (const auto start = initialValue(classified, manifest);
        start && ColorUtilityRules::colorsApproximatelyEqual(start->color, updatedColor, false)) {
        return fullClass(value);
    }
    if (const auto* arbitrary = std::get_if<Classification::Arbitrary>(&classified.kind)) {
        return ColorUtilityRules::arbitrarySourceReplacementClass(kPrefix, arbitrary->source.colorValue,
            arbitrary->source.usesSlashOpacity, updatedColor);
    }
    // An absent value shares this path with names: it has no notation to preserve, and its slash
    // flag is false.
    if (std::holds_alternative<Classification::Named>(classified.kind)
        || std::holds_alternative<Classification::None>(classified.kind)) {
        if (const auto name = ColorUtilityRules::exactNamedUtility(updatedColor))
            return std::string(kPrefix) + *name;
        return ColorUtilityRules::arbitraryFallbackClass(kPrefix, updatedColor, classified.usesSlashOpacity);
    }
    // Only the unsupported kind gets this far, and both public callers have already turned it away
    // through the editable flag.
    return std::nullopt;
}

} // namespace

BorderColorEditingSupport::BorderColorClassification BorderColorEditingSupport::classification(
    const std::optional<std::string>& value, const DesignSystemManifest* designSystemManifest)
{
    if (!value || value->empty())
        return { Classification::None {}, true, false, std::nullopt };
    // The opacity is split off before the bracket test, so names and literals share one treatment
    // of it: "blue-500/40" is looked up as "blue-500".
    const auto split = ColorUtilityRules::splitTailwindOpacity(*value);
    if (split.base.starts_with('[')) {
        auto parsed = DesignTokenColorValue::parse(ColorUtilityRules::normalizeArbitraryLiteral(split.base));
        if (!parsed) {
            return { Classification::Unsupported {}, false, split.usesSlashOpacity,
                "Only solid literal border colors are editable here." };
        }
        // Overwrites the alpha that the literal itself carried. Later steps read the opacity from
        // the colour and only need the flag to know how it was written.
        if (split.opacity)
            parsed->color = parsed->color.withAlpha(*split.opacity);
        return { Classification::Arbitrary { { *parsed, split.usesSlashOpacity } }, true, split.usesSlashOpacity,
            std::nullopt };
    }
    // Only the existence of the name matters here, so the lookup gets no opacity. The manifest is
    // searched only for names the built-in table does not know, although the starting colour asks
    // the project first.
    if (exactNamedBaseColor(split.base)
        || resolvedProjectTokenColorValue(split.base, std::nullopt, designSystemManifest)) {
        return { Classification::Named { split.base, split.opacity }, true, split.usesSlashOpacity, std::nullopt };
    }
    return { Classification::Unsupported {}, false, split.usesSlashOpacity,
        "Only Tailwind color utilities and literal border colors are editable here." };
}

std::optional<DesignTokenColorValue> BorderColorEditingSupport::initialColorValue(
    const std::optional<std::string>& value, const DesignSystemManifest* designSystemManifest)
{
    return initialValue(classification(value, designSystemManifest), designSystemManifest);
}

std::optional<std::string> BorderColorEditingSupport::replacementClass(const std::optional<std::string>& value,
    const RGBA& updatedColor, const DesignSystemManifest* designSystemManifest)
{
    const auto classified = classification(value, designSystemManifest);
    if (!classified.editable)
        return std::nullopt;
    return colorReplacement(value, classified, updatedColor, designSystemManifest);
}

std::optional<std::string> BorderColorEditingSupport::replacementClass(const std::optional<std::string>& value,
    const DesignTokenOKLCHComponents& updatedComponents, const DesignSystemManifest* designSystemManifest)
{
    const auto classified = classification(value, designSystemManifest);
    if (!classified.editable)
        return std::nullopt;
    // The components go to the writer without passing through RGBA, which keeps the numbers of the
    // sliders. This path has no unchanged test, so even equal components are handed to the writer.
    if (const auto* arbitrary = std::get_if<Classification::Arbitrary>(&classified.kind);
        arbitrary && arbitrary->source.colorValue.format.as<DesignTokenColorFormat::Oklch>()) {
        return ColorUtilityRules::arbitraryReplacementClass(kPrefix, arbitrary->source.colorValue,
            arbitrary->source.usesSlashOpacity, updatedComponents);
    }
    return colorReplacement(value, classified, ColorUtilityRules::colorFromComponents(updatedComponents),
        designSystemManifest);
}

} // namespace plivar
