#pragma once
// The colours the user can give the window chrome in full screen (setting
// "fullScreenChromeColor"). The stored text is the option's hexadecimal raw
// value, which is also its identity; the colour is that value read as 8-bit
// sRGB components at full opacity. In windowed mode the backdrop stays the
// theme's and none of these applies.

#include "Plivar/Theme/RGBA.hpp"
#include "Support/Json.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace plivar {

enum class FullScreenChromeColorOption {
    deep,
    balanced,
    lifted,
};

template <>
struct EnumStrings<FullScreenChromeColorOption> {
    static constexpr std::array entries {
        std::pair { FullScreenChromeColorOption::deep, std::string_view("#111418") },
        std::pair { FullScreenChromeColorOption::balanced, std::string_view("#171A1E") },
        std::pair { FullScreenChromeColorOption::lifted, std::string_view("#1D2023") },
    };
};

namespace FullScreenChromeColor {

// The settings key, and the option used while nothing (or something unknown) is stored.
inline constexpr std::string_view settingsKey = "fullScreenChromeColor";
inline constexpr FullScreenChromeColorOption defaultOption = FullScreenChromeColorOption::balanced;

// In picker order: deep, balanced, lifted.
inline constexpr std::array allOptions {
    FullScreenChromeColorOption::deep,
    FullScreenChromeColorOption::balanced,
    FullScreenChromeColorOption::lifted,
};

// "#111418", "#171A1E", "#1D2023".
std::string_view rawValue(FullScreenChromeColorOption option);

// The swatch and chrome colour: the raw value's three bytes over 255, alpha 1.
RGBA color(FullScreenChromeColorOption option);

// The option a stored text names, compared exactly (case matters); any other
// text, and none, reads as `balanced`.
FullScreenChromeColorOption selection(const std::optional<std::string>& storedText);

} // namespace FullScreenChromeColor

} // namespace plivar
