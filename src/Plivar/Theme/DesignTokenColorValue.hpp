#pragma once
// A colour written as CSS text, together with the notation it was written in,
// so that an edited colour goes back into the source the way the author wrote
// it: the same function, separators, percentages or plain numbers, hue unit.
// Also the colour-space arithmetic behind it (HSL, OKLab/OKLCH through LMS and
// CIE XYZ, the sRGB and Display P3 transfer functions) and the OKLCH component
// record the colour editors hold.
//
// `parse` understands hex (#rgb, #rgba, #rrggbb, #rrggbbaa, the "#" optional),
// rgb()/rgba(), hsl()/hsla() and oklch(), in both comma and space syntax where
// CSS has them. Only a closing ")" is dropped from a function text, and every
// number must be a plain finite decimal: "inf", "nan" and hexadecimal floats
// are refused. Writing always yields text; numbers are written with
// std::to_chars, never through the locale.
//
// The value keeps only the sRGB colour: the numbers of an hsl() or oklch()
// text are derived again from the colour when it is written back. Editors
// that must keep an oklch() literal's own channels read them with
// `oklchComponents`. Everything here is a pure function of its arguments.

#include "Plivar/Theme/RGBA.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace plivar {

// How a hue is written: as a plain number ("120") or with its unit ("120deg").
enum class DesignTokenColorAngleStyle {
    bareDegrees,
    degrees,
};

// The notation a colour was written in.
struct DesignTokenColorFormat {
    struct Rgb {
        bool legacyCommas = false; // "rgb(1, 2, 3)" rather than "rgb(1 2 3)"
        bool opacityUsesPercent = false; // alpha written as "50%"
        bool operator==(const Rgb&) const = default;
    };
    struct Hsl {
        bool legacyCommas = false;
        DesignTokenColorAngleStyle hueStyle = DesignTokenColorAngleStyle::bareDegrees;
        bool opacityUsesPercent = false;
        bool operator==(const Hsl&) const = default;
    };
    struct Oklch {
        bool lightnessUsesPercent = false;
        bool chromaUsesPercent = false; // 100% is a chroma of 0.4
        DesignTokenColorAngleStyle hueStyle = DesignTokenColorAngleStyle::bareDegrees;
        bool opacityUsesPercent = false;
        bool operator==(const Oklch&) const = default;
    };
    struct Hex {
        bool operator==(const Hex&) const = default;
    };

    std::variant<Rgb, Hsl, Oklch, Hex> value { Hex {} };

    DesignTokenColorFormat() = default;
    DesignTokenColorFormat(Rgb format) : value(format) { }
    DesignTokenColorFormat(Hsl format) : value(format) { }
    DesignTokenColorFormat(Oklch format) : value(format) { }
    DesignTokenColorFormat(Hex format) : value(format) { }

    // The payload of one case, or null when the format is another case.
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const DesignTokenColorFormat&) const = default;
};

// A colour as the OKLCH editors hold it.
struct DesignTokenOKLCHComponents {
    double lightness = 0; // 0...1
    double chroma = 0; // 0 upwards; 0.4 is the top of the editors' range and means 100%
    double hueDegrees = 0; // 0...360
    double alpha = 1; // 0...1

    // Limited to the editing ranges: at or below 0 becomes 0, and lightness
    // above 1, chroma above 0.4, hue above 360 and alpha above 1 are capped.
    DesignTokenOKLCHComponents clamped() const;

    bool operator==(const DesignTokenOKLCHComponents&) const = default;
};

struct DesignTokenColorValue {
    RGBA color; // always sRGB
    DesignTokenColorFormat format;

    bool operator==(const DesignTokenColorValue&) const = default;

    // Reads a CSS colour in one of the four notations; none for anything else.
    static std::optional<DesignTokenColorValue> parse(std::string_view text);

    // A lab() or oklab() text, as the page's computed style gives a colour
    // written in oklch() or lab(): its sRGB colour, channels outside sRGB
    // clipped. None for anything else. Not an editing notation, so no format.
    static std::optional<RGBA> labColor(std::string_view text);

    // The components an oklch() text is written with: its own lightness,
    // chroma, hue and alpha, read as `parse` reads them (lightness and alpha
    // limited to 0...1, a percentage chroma mapped onto 0...0.4, the hue
    // normalised into 0...360) but never derived back from the sRGB colour, so
    // a colour outside sRGB keeps its channels. None for any other text.
    static std::optional<DesignTokenOKLCHComponents> oklchComponents(std::string_view text);

    // Whether the text is bare colour channels without a function around
    // them, as a stylesheet keeps them for `hsl(var(--x))` or
    // `rgb(var(--x))`: three numbers ("222.2 47.4% 11.2%", "255 255 255"),
    // the first optionally in "deg", the others optionally in "%", and
    // optionally "/" and an alpha. Such a value must never be rewritten as a
    // complete colour: every use of it would break.
    static bool isBareColorChannels(std::string_view text);

    // Writes `color` (not the receiver's own colour) in the receiver's format.
    std::string formattedString(const RGBA& color) const;

    // Writes components as oklch() text, so an OKLCH editor's numbers reach
    // the text without a round trip through sRGB.
    static std::string formatOKLCH(const DesignTokenOKLCHComponents& components,
        bool lightnessUsesPercent, bool chromaUsesPercent,
        DesignTokenColorAngleStyle hueStyle, bool opacityUsesPercent);

    // `text`, an oklch() literal, with only the components that differ from
    // the ones it is written with rewritten, each in the literal's own
    // notation; every other component keeps its text as the author wrote it
    // ("264.4" stays "264.4", "none" stays "none"), and so do the spacing and
    // the case of the function name. A component equal to the literal's own
    // once limited to the editing ranges counts as unchanged too. An alpha
    // that becomes opaque drops the literal's "/ A"; one that stops being
    // opaque gains one. None unless `text` is an oklch() literal.
    static std::optional<std::string> rewritingOKLCH(std::string_view text,
        const DesignTokenOKLCHComponents& components);

    // --- Colour-space arithmetic ---

    struct RGBComponents {
        double red = 0;
        double green = 0;
        double blue = 0;
        bool operator==(const RGBComponents&) const = default;
    };
    struct HSLComponents {
        double hueDegrees = 0;
        double saturation = 0;
        double lightness = 0;
        double alpha = 1;
        bool operator==(const HSLComponents&) const = default;
    };
    struct XYZComponents {
        double x = 0;
        double y = 0;
        double z = 0;
        bool operator==(const XYZComponents&) const = default;
    };

    // The CSS algorithm; any hue, saturation and lightness in 0...1.
    static RGBComponents hslToRGB(double hueDegrees, double saturation, double lightness);
    static HSLComponents rgbToHSL(const RGBA& color);
    // OKLCH to D65 CIE XYZ (white has Y = 1) through OKLab and LMS.
    static XYZComponents oklchToXYZ(double lightness, double chroma, double hueDegrees);
    // Linear channels are clipped to 0...1 (the only gamut mapping), then encoded.
    static RGBComponents xyzToSRGB(const XYZComponents& xyz);
    static RGBComponents xyzToDisplayP3(const XYZComponents& xyz);
    // sRGB to OKLCH directly through LMS; the alpha is passed through.
    static DesignTokenOKLCHComponents rgbToOKLCH(const RGBA& color);
    // The colour of OKLCH components, alpha limited to 0...1.
    static RGBA srgbColor(const DesignTokenOKLCHComponents& components);
    static DisplayP3Color displayP3Color(const DesignTokenOKLCHComponents& components);
    // A Display P3 colour for an sRGB surface: through linear light and XYZ,
    // channels outside sRGB clipped.
    static RGBA displayP3ToSRGB(const DisplayP3Color& color);
};

} // namespace plivar
