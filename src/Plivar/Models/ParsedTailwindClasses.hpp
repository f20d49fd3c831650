#pragma once
// The engine's classification of one element's class string:
// ParsedTailwindClasses, one record per inspector section (LayoutClasses,
// SpacingClasses with SpacingSides, SizingClasses, TypographyClasses,
// ColorClasses, BorderClasses, EffectsClasses, VisibilityClasses) plus the
// raw token list; the background in detail as ParsedBackgroundClass with
// ParsedGradientInfo and ParsedGradientStop.
//
// A section field holds the value part of the utility that currently sets its
// property: the class with its prefix and hyphen removed ("blue-500" for
// "bg-blue-500", "[13px]" for "w-[13px]", "red-500/50" for a colour with
// opacity), so the editing section rebuilds the class by putting the prefix
// back. Bare utilities come under fixed values: "DEFAULT" for "shadow",
// "blur", "backdrop-blur" and "rounded", "1" for "border". The prefix each
// field takes is noted beside it.
//
// The field values are those of the classes in effect on the canvas the
// parse was asked for (its width and colour scheme); a class that counts
// only through its variants ("sm:text-4xl") is listed in `inEffectVariants`
// with the fields it sets, so that the sections can show where a value lives
// and an edit can keep the variant.
//
// Decoding is strict and all-or-nothing: every section must be present (an
// empty object is fine, except that spacing needs "margin" and "padding" and
// colors needs "backgroundInfo"), and an unknown background kind or stop role
// rejects the whole answer.

#include "Support/Json.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plivar {

enum class BackgroundKind {
    none, // no background utility
    namedSolid, // a named colour, as "bg-blue-500"
    arbitrarySolid, // a colour in square brackets
    gradient, // described by ParsedBackgroundClass::gradient
    image,
    unsupported, // any other background utility
};

template <>
struct EnumStrings<BackgroundKind> {
    static constexpr std::array entries {
        std::pair { BackgroundKind::none, std::string_view("none") },
        std::pair { BackgroundKind::namedSolid, std::string_view("namedSolid") },
        std::pair { BackgroundKind::arbitrarySolid, std::string_view("arbitrarySolid") },
        std::pair { BackgroundKind::gradient, std::string_view("gradient") },
        std::pair { BackgroundKind::image, std::string_view("image") },
        std::pair { BackgroundKind::unsupported, std::string_view("unsupported") },
    };
};

// Which stop of a gradient; the raw value plus "-" is the stop's utility prefix.
enum class GradientStopRole { from, via, to };

template <>
struct EnumStrings<GradientStopRole> {
    static constexpr std::array entries {
        std::pair { GradientStopRole::from, std::string_view("from") },
        std::pair { GradientStopRole::via, std::string_view("via") },
        std::pair { GradientStopRole::to, std::string_view("to") },
    };
};

// How a stop's colour is written.
enum class GradientStopKind {
    namedSolid,
    arbitrarySolid, // in square brackets
    unsupported,
};

template <>
struct EnumStrings<GradientStopKind> {
    static constexpr std::array entries {
        std::pair { GradientStopKind::namedSolid, std::string_view("namedSolid") },
        std::pair { GradientStopKind::arbitrarySolid, std::string_view("arbitrarySolid") },
        std::pair { GradientStopKind::unsupported, std::string_view("unsupported") },
    };
};

struct LayoutClasses {
    std::optional<std::string> display; // the whole utility, as "flex"
    std::optional<std::string> direction; // "flex-"
    std::optional<std::string> justify; // "justify-"
    std::optional<std::string> align; // "items-"
    std::optional<std::string> gap; // "gap-"

    bool operator==(const LayoutClasses&) const = default;
};

// Margin: "mt-", "mr-", "mb-", "ml-"; padding: "pt-", "pr-", "pb-", "pl-".
struct SpacingSides {
    std::optional<std::string> top;
    std::optional<std::string> right;
    std::optional<std::string> bottom;
    std::optional<std::string> left;

    bool operator==(const SpacingSides&) const = default;
};

struct SpacingClasses {
    SpacingSides margin;
    SpacingSides padding;

    bool operator==(const SpacingClasses&) const = default;
};

struct SizingClasses {
    std::optional<std::string> width; // "w-"
    std::optional<std::string> height; // "h-"
    std::optional<std::string> minWidth; // "min-w-"
    std::optional<std::string> minHeight; // "min-h-"
    std::optional<std::string> maxWidth; // "max-w-"
    std::optional<std::string> maxHeight; // "max-h-"

    bool operator==(const SizingClasses&) const = default;
};

struct TypographyClasses {
    std::optional<std::string> fontSize; // "text-"
    std::optional<std::string> fontWeight; // "font-"
    std::optional<std::string> lineHeight; // "leading-"
    std::optional<std::string> textAlign; // "text-"

    bool operator==(const TypographyClasses&) const = default;
};

struct ParsedGradientStop {
    GradientStopRole role = GradientStopRole::from;
    GradientStopKind kind = GradientStopKind::namedSolid;
    // Without the role prefix: "blue-500" in "from-blue-500".
    std::string value;
    // As written: "from-blue-500".
    std::string fullClass;
    bool editable = false;
    // Why the stop may not be rewritten. An empty reason is not an absent one.
    std::optional<std::string> reason;

    // The role's raw value: a gradient has at most one stop per role.
    std::string identity() const { return std::string(toString(role)); }

    bool operator==(const ParsedGradientStop&) const = default;
};

struct ParsedGradientInfo {
    // "to-t", "to-tr", "to-r", "to-br", "to-b", "to-bl", "to-l" or "to-tl";
    // readers draw anything else left to right.
    std::string direction;
    // The direction utility as written.
    std::string directionClass;
    std::vector<ParsedGradientStop> stops;

    bool operator==(const ParsedGradientInfo&) const = default;
};

struct ParsedBackgroundClass {
    BackgroundKind kind = BackgroundKind::none;
    // Without "bg-"; for an arbitrary colour the bracketed literal, possibly
    // followed by "/opacity".
    std::optional<std::string> value;
    // As written, as "bg-blue-500".
    std::optional<std::string> fullClass;
    bool editable = false;
    // Why the utility may not be rewritten.
    std::optional<std::string> reason;
    std::optional<ParsedGradientInfo> gradient;

    bool operator==(const ParsedBackgroundClass&) const = default;
};

struct ColorClasses {
    std::optional<std::string> background; // "bg-"
    ParsedBackgroundClass backgroundInfo;
    std::optional<std::string> text; // "text-"

    bool operator==(const ColorClasses&) const = default;
};

struct BorderClasses {
    std::optional<std::string> width; // "border-"; "1" is the bare "border"
    std::optional<std::string> radius; // "rounded-"; "DEFAULT" is the bare "rounded"
    std::optional<std::string> color; // "border-"

    bool operator==(const BorderClasses&) const = default;
};

struct EffectsClasses {
    std::optional<std::string> shadow; // "shadow-"; "DEFAULT" is the bare "shadow"
    std::optional<std::string> blur; // "blur-"; "DEFAULT" is the bare "blur"
    std::optional<std::string> backdropBlur; // "backdrop-blur-"; "DEFAULT" is the bare "backdrop-blur"

    bool operator==(const EffectsClasses&) const = default;
};

struct VisibilityClasses {
    std::optional<std::string> opacity; // "opacity-"
    std::optional<std::string> overflow; // "overflow-"

    bool operator==(const VisibilityClasses&) const = default;
};

// A class that sets reported fields through variants that hold on the canvas.
struct InEffectVariant {
    // As written: "sm:text-4xl".
    std::string token;
    // Its variants with their colons: "sm:", "md:dark:".
    std::string variant;
    // The class without them: "text-4xl".
    std::string utility;
    // Section field paths it sets: "typography.fontSize", "spacing.padding.top".
    std::vector<std::string> fields;

    bool operator==(const InEffectVariant&) const = default;
};

// A class that applies on the canvas but sets nothing the report shows:
// other classes win every field it sets.
struct OverriddenClass {
    std::string token;
    // The classes in effect for those fields.
    std::vector<std::string> by;

    bool operator==(const OverriddenClass&) const = default;
};

struct ParsedTailwindClasses {
    LayoutClasses layout;
    SpacingClasses spacing;
    SizingClasses sizing;
    TypographyClasses typography;
    ColorClasses colors;
    BorderClasses borders;
    EffectsClasses effects;
    VisibilityClasses visibility;
    // Every token of the class string in order, reported by a section or not;
    // inspector edits start from this list.
    std::vector<std::string> raw;
    // In `raw` order; empty when no variant counts (or the engine sent none).
    std::vector<InEffectVariant> inEffectVariants;
    // In `raw` order; empty when every class that applies shows.
    std::vector<OverriddenClass> overridden;

    // The class that beats `token` on the canvas, when one does.
    const OverriddenClass* overriddenClass(std::string_view token) const;

    // The variant class a section field comes from ("typography.fontSize"),
    // or none when the field is unset or set without variants.
    const InEffectVariant* variantSetting(std::string_view fieldPath) const;

    bool operator==(const ParsedTailwindClasses&) const = default;
};

void fromJson(const Json& json, LayoutClasses& value);
Json toJson(const LayoutClasses& value);
void fromJson(const Json& json, SpacingSides& value);
Json toJson(const SpacingSides& value);
void fromJson(const Json& json, SpacingClasses& value);
Json toJson(const SpacingClasses& value);
void fromJson(const Json& json, SizingClasses& value);
Json toJson(const SizingClasses& value);
void fromJson(const Json& json, TypographyClasses& value);
Json toJson(const TypographyClasses& value);
void fromJson(const Json& json, ParsedGradientStop& value);
Json toJson(const ParsedGradientStop& value);
void fromJson(const Json& json, ParsedGradientInfo& value);
Json toJson(const ParsedGradientInfo& value);
void fromJson(const Json& json, ParsedBackgroundClass& value);
Json toJson(const ParsedBackgroundClass& value);
void fromJson(const Json& json, ColorClasses& value);
Json toJson(const ColorClasses& value);
void fromJson(const Json& json, BorderClasses& value);
Json toJson(const BorderClasses& value);
void fromJson(const Json& json, EffectsClasses& value);
Json toJson(const EffectsClasses& value);
void fromJson(const Json& json, VisibilityClasses& value);
Json toJson(const VisibilityClasses& value);
void fromJson(const Json& json, InEffectVariant& value);
Json toJson(const InEffectVariant& value);
void fromJson(const Json& json, OverriddenClass& value);
Json toJson(const OverriddenClass& value);
void fromJson(const Json& json, ParsedTailwindClasses& value);
Json toJson(const ParsedTailwindClasses& value);

} // namespace plivar

// Covers all six fields, so equal stops hash alike.
template <>
struct std::hash<plivar::ParsedGradientStop> {
    std::size_t operator()(const plivar::ParsedGradientStop& stop) const noexcept;
};
