/*
 * Finds the shared token behind a colour utility, words the popover's offer to edit it, and
 * computes the text to store in it. The functions hold no state and change no token themselves:
 * promotedEdit returns an id and a value for the caller to carry out. It reads the token's current
 * value first, because that decides both the notation and the alpha of the result.
 */
#include "Plivar/Services/Inspector/ColorPromotion.hpp"

#include "Plivar/Automation/AutomationAccessibility.hpp"
#include "Plivar/Theme/ProjectDesignTokenColorSupport.hpp"
#include "Plivar/Theme/SelectionPromotionSupport.hpp"

#include <glib.h>

namespace plivar::ColorPromotion {

std::optional<DesignToken> token(std::string_view propertyID, const std::optional<std::string>& rawTokenValue,
    const EnginePromotionContext* enginePromotionContext, const DesignSystemManifest* designSystemManifest)
{
    auto found = SelectionPromotionSupport::promotionToken(propertyID, rawTokenValue, enginePromotionContext,
        designSystemManifest);
    if (found && DesignTokenColorValue::isBareColorChannels(found->value))
        return std::nullopt;
    return found;
}

std::string messageMarkup(const DesignToken& token)
{
    // The name goes between markup tags, so a "<" or "&" in it must be escaped. GLib allocates the
    // result, which is freed once it has been copied into the string.
    gchar* escaped = g_markup_escape_text(token.name.c_str(), -1);
    std::string markup = "Edit Shared Token updates the shared <tt>";
    markup += escaped;
    markup += "</tt> token instead of writing a local class override.";
    g_free(escaped);
    return markup;
}

std::string_view localButtonTitle(bool hasToken)
{
    return hasToken ? "Apply Locally" : "Save";
}

std::string systemButtonIdentifier(std::string_view propertyID)
{
    return "plivar.inspector.promote.system." + AutomationAccessibility::sanitize(propertyID);
}

std::string localButtonIdentifier(std::string_view propertyID)
{
    return "plivar.inspector.promote.local." + AutomationAccessibility::sanitize(propertyID);
}

PromotedColorEdit promotedEdit(const DesignToken& token, const DesignSystemManifest* designSystemManifest,
    const RGBA& editorColor, const std::optional<DesignTokenOKLCHComponents>& components, bool rawUsesSlashOpacity)
{
    auto current = ProjectDesignTokenColorSupport::resolvedColorValue(token, designSystemManifest);
    if (!current)
        current = DesignTokenColorValue::parse(token.value);
    RGBA color = editorColor;
    auto written = components;
    if (rawUsesSlashOpacity) {
        // The editor saw the token through the utility's opacity; the token
        // itself keeps its alpha (opaque when it cannot be read).
        const double alpha = current ? current->color.alpha : 1.0;
        // For "primary/50" on an opaque token the editor's colour has alpha 0.5, and 1.0 is
        // written. Colour and components are both corrected, since either may become the text
        // below.
        color = color.withAlpha(alpha);
        if (written)
            written->alpha = alpha;
    }
    if (!current)
        return { token.id, DesignTokenColorValue { color, DesignTokenColorFormat::Hex {} }.formattedString(color) };
    // Slider components are formatted directly, with the token's own percent and hue style, so
    // they take no detour through sRGB. An OKLCH token without components falls through to the
    // plain colour below.
    if (const auto* oklch = current->format.as<DesignTokenColorFormat::Oklch>(); oklch && written) {
        return { token.id,
            DesignTokenColorValue::formatOKLCH(*written, oklch->lightnessUsesPercent, oklch->chromaUsesPercent,
                oklch->hueStyle, oklch->opacityUsesPercent) };
    }
    return { token.id, current->formattedString(color) };
}

} // namespace plivar::ColorPromotion
