#pragma once
// Rules behind the border colour editor, and through it the ring and text
// colour editors: they classify a colour utility's value (the utility without
// its prefix: "blue-500", "blue-500/40", "white", "[#1e293b]"), give the
// colour the editor starts from, and turn a new colour or new OKLCH
// components back into a "border-" utility. The ring editor exchanges the
// returned "border-" for "ring-", the text editor strips it.
//
// The value is classified here, not by the engine: a palette name, white,
// black, transparent or a design-token name of the manifest is `named`; a
// bracketed literal that reads as a colour is `arbitrary`; an absent value is
// `none` and can be given a colour; anything else is `unsupported` and
// yields no replacement. Writing follows the background rules with the
// "border-" prefix, except that no colour from the canvas takes part in the
// "did the colour change" test and a value-less border gets a new class.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Theme/DesignTokenColorValue.hpp"
#include "Plivar/Theme/RGBA.hpp"

#include <optional>
#include <string>
#include <variant>

namespace plivar {

struct BorderColorEditingSupport {
    // A bracketed literal that parses as a colour. With a slash opacity the
    // colour's alpha is that opacity.
    struct ArbitraryBorderSource {
        DesignTokenColorValue colorValue;
        bool usesSlashOpacity = false;
        bool operator==(const ArbitraryBorderSource&) const = default;
    };

    struct BorderColorClassification {
        struct Named {
            std::string baseName; // a palette name, white, black, transparent or a token name
            std::optional<double> opacity;
            bool operator==(const Named&) const = default;
        };
        struct Arbitrary {
            ArbitraryBorderSource source;
            bool operator==(const Arbitrary&) const = default;
        };
        struct None {
            bool operator==(const None&) const = default;
        };
        struct Unsupported {
            bool operator==(const Unsupported&) const = default;
        };
        using Kind = std::variant<Named, Arbitrary, None, Unsupported>;

        Kind kind { None {} };
        bool editable = true;
        bool usesSlashOpacity = false;
        std::optional<std::string> reason; // why it cannot be edited

        bool operator==(const BorderColorClassification&) const = default;
    };

    static BorderColorClassification classification(const std::optional<std::string>& value,
        const DesignSystemManifest* designSystemManifest);

    // The editor's starting value: for a name the project token first, then
    // the built-in colour (as hex notation); for a literal its own value.
    static std::optional<DesignTokenColorValue> initialColorValue(const std::optional<std::string>& value,
        const DesignSystemManifest* designSystemManifest);

    static std::optional<std::string> replacementClass(const std::optional<std::string>& value,
        const RGBA& updatedColor, const DesignSystemManifest* designSystemManifest);

    // The OKLCH sliders' path: an oklch() literal is rewritten from the
    // components directly; anything else goes through the colour path.
    static std::optional<std::string> replacementClass(const std::optional<std::string>& value,
        const DesignTokenOKLCHComponents& updatedComponents, const DesignSystemManifest* designSystemManifest);
};

} // namespace plivar
