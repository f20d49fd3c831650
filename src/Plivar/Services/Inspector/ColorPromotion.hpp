#pragma once
// Promotion of a colour edit to the shared design token behind it, as the
// background, border and ring editors offer it: the token found for the
// utility being edited ("bg-primary" → the token named "primary"), the
// message and buttons the popover shows for it, and the value written into
// the token in the token's own notation.
//
// A promotion changes only the token; the class list is never touched.
// Two tokens are never offered:
// - a token whose value is bare colour channels ("222.2 47.4% 11.2%"): its
//   stylesheet wraps it as `hsl(var(--x))`, and any complete colour written
//   into it would break every use;
// - any token for a bracketed literal, white, black or transparent (no token
//   stands for those).
// A utility with an opacity suffix ("primary/50") shows the token at that
// opacity, but the token keeps its own alpha: writing the suffix's alpha
// into it would make every plain use translucent.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/EnginePromotionContext.hpp"
#include "Plivar/Theme/DesignTokenColorValue.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace plivar {

// What "Edit Shared Token" hands to the root object.
struct PromotedColorEdit {
    std::string tokenID;
    std::string value;

    bool operator==(const PromotedColorEdit&) const = default;
};

namespace ColorPromotion {

// The token an edit of the utility value (without its prefix, as
// "primary/50") under `propertyID` ("background", "text", "border", "ring")
// would be written to; none when there is none or it cannot take a colour.
std::optional<DesignToken> token(std::string_view propertyID, const std::optional<std::string>& rawTokenValue,
    const EnginePromotionContext* enginePromotionContext, const DesignSystemManifest* designSystemManifest);

// The popover's explanation, as Pango markup: "Edit Shared Token updates the
// shared <tt>name</tt> token instead of writing a local class override."
std::string messageMarkup(const DesignToken& token);

// "Apply Locally" beside a token, "Save" without one.
std::string_view localButtonTitle(bool hasToken);

// "plivar.inspector.promote.system." / ".local." and the sanitised id.
std::string systemButtonIdentifier(std::string_view propertyID);
std::string localButtonIdentifier(std::string_view propertyID);

// The token's new value for the editor's colour (sRGB) or, while the editor
// shows OKLCH sliders, its components: written in the token's notation (its
// resolved value, else its own text, else hex). With `rawUsesSlashOpacity`
// the token's current alpha is kept.
PromotedColorEdit promotedEdit(const DesignToken& token, const DesignSystemManifest* designSystemManifest,
    const RGBA& editorColor, const std::optional<DesignTokenOKLCHComponents>& components, bool rawUsesSlashOpacity);

} // namespace ColorPromotion

} // namespace plivar
