#pragma once
// The steps the background and border colour rules share: reading a colour
// utility's value (its slash opacity, its bracketed literal, its palette
// name) and writing a new colour back as a utility (a palette name with an
// opacity suffix, or a hex, rgb() or author-notation literal). Utilities are
// written with a prefix such as "bg-" or "border-".
//
// Colours match when red, green and blue (and alpha where compared) differ by
// at most 0.005. An alpha at or below 0.001 is "transparent"; at or above
// 0.999 it takes no suffix. An opacity suffix is "/" and the alpha in whole
// percent; "/100" is never written, and an alpha that rounds to 0% is written
// as "/0" rather than dropped, so a nearly transparent colour never comes back
// as an opaque class.

#include "Plivar/Theme/DesignTokenColorValue.hpp"
#include "Plivar/Theme/RGBA.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace plivar {

struct ColorUtilityRules {
    static constexpr double kMatchTolerance = 0.005;
    static constexpr double kTransparentThreshold = 0.001;
    static constexpr double kOpaqueThreshold = 0.999;

    struct OpacitySplit {
        std::string base;
        // The slash opacity as a fraction 0...1; absent when the text after
        // the slash is not a non-negative number.
        std::optional<double> opacity;
        bool usesSlashOpacity = false;

        bool operator==(const OpacitySplit&) const = default;
    };

    // Splits "blue-500/40" or "[#fff]/40" at its opacity slash. A slash inside
    // brackets ("[rgb(0_0_0_/_50%)]") or a bracketed opacity is no opacity.
    static OpacitySplit splitTailwindOpacity(std::string_view text);

    // "[rgb(0_0_0)]" → "rgb(0 0 0)": the bracket contents with underscores as
    // spaces, trimmed. Other texts come back trimmed.
    static std::string normalizeArbitraryLiteral(std::string_view text);

    // The palette colour of "family-shade" ("blue-500", "light-blue-300"), or
    // none. White, black and transparent are left to the caller.
    static std::optional<RGBA> tableColor(std::string_view name);

    static bool colorsApproximatelyEqual(const RGBA& a, const RGBA& b, bool ignoreAlpha,
        double tolerance = kMatchTolerance);

    // "white", "black" or the palette name that matches the colour's red,
    // green and blue. Of several palette entries within the tolerance the
    // closest wins, ties going to the first in the palette's fixed order.
    static std::optional<std::string> exactNamedBaseUtility(const RGBA& color);

    // The alpha in whole percent ("40"); none when it rounds below 1.
    static std::optional<std::string> opacityPercentToken(double alpha);

    // The slash suffix for an alpha: "" when it rounds to 100%, "/0" when it
    // rounds to 0%, else "/" and the percentage.
    static std::string slashOpacitySuffix(double alpha);

    // The palette utility value for a colour ("transparent", "blue-500",
    // "white/50", "blue-500/0"), or none when its colour is not in the palette.
    static std::optional<std::string> exactNamedUtility(const RGBA& color);

    // "#rrggbb" of the colour, alpha ignored.
    static std::string formatHex(const RGBA& color);

    // A literal class for a colour the palette cannot name: with a slash
    // preference prefix + "[#rrggbb]" and the slash suffix; otherwise the
    // transparent utility, an opaque hex literal, or an rgb() literal with
    // the alpha in percent.
    static std::string arbitraryFallbackClass(std::string_view prefix, const RGBA& color, bool prefersSlashOpacity);

    // The author's literal rewritten for a new colour in the literal's own
    // notation. With slash opacity the literal is opaque and the alpha goes
    // into the suffix; otherwise the alpha stays inside the literal.
    static std::string arbitrarySourceReplacementClass(std::string_view prefix,
        const DesignTokenColorValue& source, bool usesSlashOpacity, const RGBA& color);

    // An oklch() literal rewritten from OKLCH components in the literal's own
    // style; none when the source is not written in oklch().
    static std::optional<std::string> arbitraryReplacementClass(std::string_view prefix,
        const DesignTokenColorValue& source, bool usesSlashOpacity, const DesignTokenOKLCHComponents& components);

    // The colour of OKLCH components as the class rules write it: through
    // XYZ into sRGB, alpha limited to 0...1.
    static RGBA colorFromComponents(const DesignTokenOKLCHComponents& components);
};

} // namespace plivar
