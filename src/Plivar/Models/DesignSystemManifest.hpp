#pragma once
// The project's design tokens as the engine reads them: DesignSystemManifest
// with its DesignTokenGroup list, each holding DesignToken values of a
// DesignTokenKind.
//
// The navigation store keeps the manifest (with per-token drafts and save
// states), the design-system panel lists and edits its tokens, colour-token
// resolution follows `linkedVariableName` from one token to another by name,
// and the promotion model looks tokens up by `id`. Every record decodes
// strictly, with exactly three defaults, all on DesignToken: a missing or null
// "scopeTitle" reads "Global", "kind" reads `color`, "editable" reads false.
// A kind outside the five raw values (compared exactly, letter case included)
// fails the token and with it the whole manifest.

#include "Support/Json.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plivar {

// What a token's value is, and so how the design-system panel edits it.
enum class DesignTokenKind {
    color, // a CSS colour: hex, rgb(), hsl() or oklch()
    fontFamily, // a font stack, or a Google font from the catalogue
    fontSize, // a CSS length (a type-scale step)
    radius, // a CSS length
    spacing, // a CSS length
};

template <>
struct EnumStrings<DesignTokenKind> {
    static constexpr std::array entries {
        std::pair { DesignTokenKind::color, std::string_view("color") },
        std::pair { DesignTokenKind::fontFamily, std::string_view("fontFamily") },
        std::pair { DesignTokenKind::fontSize, std::string_view("fontSize") },
        std::pair { DesignTokenKind::radius, std::string_view("radius") },
        std::pair { DesignTokenKind::spacing, std::string_view("spacing") },
    };
};

struct DesignToken {
    // Sent as "tokenId" in update and Google-font requests.
    std::string id;
    // Other tokens' `linkedVariableName` refers to a token by this name.
    std::string name;
    // The current value as written in the source.
    std::string value;
    std::string sourceFile;
    // The scope (a colour mode, say); linked colours prefer the same scope, then "Light".
    std::string scopeTitle = "Global";
    DesignTokenKind kind = DesignTokenKind::color;
    bool editable = false;
    std::optional<std::int64_t> line;
    // Previews the token when its value cannot be read as a colour.
    std::optional<std::string> previewHex;
    std::optional<std::string> linkedVariableName;

    bool operator==(const DesignToken&) const = default;
};

struct DesignTokenGroup {
    std::string id;
    std::string title;
    std::vector<DesignToken> tokens;

    bool operator==(const DesignTokenGroup&) const = default;
};

struct DesignSystemManifest {
    std::optional<std::string> system;
    // Only "unsupported" is told apart: with no groups the panel then shows
    // its unsupported state rather than its empty state.
    std::string supportStatus;
    std::optional<std::string> reason;
    std::vector<DesignTokenGroup> groups;
    // A Tailwind CSS 3 project's colour utilities from its config's theme,
    // utility name ("brand-500") to CSS colour; empty for other projects.
    // Looked up like the default palette, never listed as tokens.
    std::map<std::string, std::string> themeColors;

    bool operator==(const DesignSystemManifest&) const = default;
};

void fromJson(const Json& json, DesignToken& value);
Json toJson(const DesignToken& value);

void fromJson(const Json& json, DesignTokenGroup& value);
Json toJson(const DesignTokenGroup& value);

void fromJson(const Json& json, DesignSystemManifest& value);
Json toJson(const DesignSystemManifest& value);

} // namespace plivar
