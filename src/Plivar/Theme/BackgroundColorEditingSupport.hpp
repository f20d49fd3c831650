#pragma once
// Rules behind the background colour editor, the gradient-stop colour
// editors and the raw-classes list: which colour an element's background
// utility shows now, which colour an editor starts from, and which utility
// replaces it when the user picks a new colour.
//
// A new colour becomes, in this order of preference: the unchanged class when
// the colour did not really change (within 0.005 per channel and alpha), a
// palette utility (bg-blue-500, bg-blue-500/40, bg-white, bg-transparent), the
// author's own bracketed literal rewritten in its notation, or a hex or rgb()
// literal. Gradient stops (from-, via-, to-) follow the same rules. Nothing
// here touches the class list or the engine: a returned class is swapped in
// by the caller, and "none" means leave the class list alone.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Theme/DesignTokenColorValue.hpp"
#include "Plivar/Theme/RGBA.hpp"

#include <optional>
#include <string>

namespace plivar {

struct BackgroundColorEditingSupport {
    // The text shown for the current background: the class as written, else
    // "bg-" and the value (the bare value for kind `none`), else "none".
    static std::string displayValue(const ParsedBackgroundClass& parsed);

    // The editor's starting value: the author's literal, else the project
    // token's colour, else the colour the canvas computed.
    static std::optional<DesignTokenColorValue> initialColorValue(const ParsedBackgroundClass& parsed,
        const std::optional<std::string>& computedColorValue, const DesignSystemManifest* designSystemManifest);

    // The colour of `initialColorValue`; fully transparent when there is none.
    static RGBA initialColor(const ParsedBackgroundClass& parsed,
        const std::optional<std::string>& computedColorValue, const DesignSystemManifest* designSystemManifest);

    // The class that shows `updatedColor` instead of the current background.
    static std::optional<std::string> replacementClass(const ParsedBackgroundClass& parsed,
        const std::optional<std::string>& computedColorValue, const DesignSystemManifest* designSystemManifest,
        const RGBA& updatedColor);

    // The OKLCH sliders' path: an oklch() literal is rewritten from the
    // components directly; anything else goes through the colour path.
    static std::optional<std::string> replacementClass(const ParsedBackgroundClass& parsed,
        const DesignTokenOKLCHComponents& updatedComponents, const std::optional<std::string>& computedColorValue,
        const DesignSystemManifest* designSystemManifest);

    // Gradient stops. Only a bracketed literal gives a stop a starting colour.
    static std::optional<RGBA> initialColor(const ParsedGradientStop& stop);
    static std::optional<DesignTokenColorValue> initialColorValue(const ParsedGradientStop& stop);
    static std::optional<std::string> replacementGradientStopClass(const ParsedGradientStop& stop,
        const RGBA& updatedColor);
    static std::optional<std::string> replacementGradientStopClass(const ParsedGradientStop& stop,
        const DesignTokenOKLCHComponents& updatedComponents);
};

} // namespace plivar
