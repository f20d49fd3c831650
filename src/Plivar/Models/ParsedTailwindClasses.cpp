/*
 * Converts the parsed classes of an element to and from JSON, looks up entries in the result, and
 * hashes gradient stops. The top-level record reads one nested record per section, each through
 * its own overload, and a failure at any depth fails the whole record. Inside the sections most
 * values are optional, because an element seldom sets every property, while the sections
 * themselves are required. The two lookups search lists that decoding has filled and hand out
 * pointers into them.
 */
#include "Plivar/Models/ParsedTailwindClasses.hpp"

namespace plivar {

// All five keys are optional, so {} is a valid layout with five empty fields. Absent keys also
// clear what `value` held before.
void fromJson(const Json& json, LayoutClasses& value)
{
    const ObjectReader reader(json);
    value.display = reader.optional<std::string>("display");
    value.direction = reader.optional<std::string>("direction");
    value.justify = reader.optional<std::string>("justify");
    value.align = reader.optional<std::string>("align");
    value.gap = reader.optional<std::string>("gap");
}

Json toJson(const LayoutClasses& value)
{
    return ObjectWriter()
        .set("display", value.display)
        .set("direction", value.direction)
        .set("justify", value.justify)
        .set("align", value.align)
        .set("gap", value.gap)
        .take();
}

void fromJson(const Json& json, SpacingSides& value)
{
    const ObjectReader reader(json);
    value.top = reader.optional<std::string>("top");
    value.right = reader.optional<std::string>("right");
    value.bottom = reader.optional<std::string>("bottom");
    value.left = reader.optional<std::string>("left");
}

Json toJson(const SpacingSides& value)
{
    return ObjectWriter()
        .set("top", value.top)
        .set("right", value.right)
        .set("bottom", value.bottom)
        .set("left", value.left)
        .take();
}

// Both groups must be present, though either may be {}. For example, {"margin": {}, "padding":
// {"top": "4"}} decodes with only the top padding set, while the same object without "margin"
// fails.
void fromJson(const Json& json, SpacingClasses& value)
{
    const ObjectReader reader(json);
    value.margin = reader.required<SpacingSides>("margin");
    value.padding = reader.required<SpacingSides>("padding");
}

Json toJson(const SpacingClasses& value)
{
    return ObjectWriter()
        .set("margin", value.margin)
        .set("padding", value.padding)
        .take();
}

void fromJson(const Json& json, SizingClasses& value)
{
    const ObjectReader reader(json);
    value.width = reader.optional<std::string>("width");
    value.height = reader.optional<std::string>("height");
    value.minWidth = reader.optional<std::string>("minWidth");
    value.minHeight = reader.optional<std::string>("minHeight");
    value.maxWidth = reader.optional<std::string>("maxWidth");
    value.maxHeight = reader.optional<std::string>("maxHeight");
}

Json toJson(const SizingClasses& value)
{
    return ObjectWriter()
        .set("width", value.width)
        .set("height", value.height)
        .set("minWidth", value.minWidth)
        .set("minHeight", value.minHeight)
        .set("maxWidth", value.maxWidth)
        .set("maxHeight", value.maxHeight)
        .take();
}

void fromJson(const Json& json, TypographyClasses& value)
{
    const ObjectReader reader(json);
    value.fontSize = reader.optional<std::string>("fontSize");
    value.fontWeight = reader.optional<std::string>("fontWeight");
    value.lineHeight = reader.optional<std::string>("lineHeight");
    value.textAlign = reader.optional<std::string>("textAlign");
}

Json toJson(const TypographyClasses& value)
{
    return ObjectWriter()
        .set("fontSize", value.fontSize)
        .set("fontWeight", value.fontWeight)
        .set("lineHeight", value.lineHeight)
        .set("textAlign", value.textAlign)
        .take();
}

// Role and kind are strings mapped to enums, so an unknown one fails the stop and, through it, the
// gradient, the background and the colours that contain it.
void fromJson(const Json& json, ParsedGradientStop& value)
{
    const ObjectReader reader(json);
    value.role = reader.required<GradientStopRole>("role");
    value.kind = reader.required<GradientStopKind>("kind");
    value.value = reader.required<std::string>("value");
    value.fullClass = reader.required<std::string>("fullClass");
    value.editable = reader.required<bool>("editable");
    value.reason = reader.optional<std::string>("reason");
}

Json toJson(const ParsedGradientStop& value)
{
    return ObjectWriter()
        .set("role", value.role)
        .set("kind", value.kind)
        .set("value", value.value)
        .set("fullClass", value.fullClass)
        .set("editable", value.editable)
        .set("reason", value.reason)
        .take();
}

void fromJson(const Json& json, ParsedGradientInfo& value)
{
    const ObjectReader reader(json);
    value.direction = reader.required<std::string>("direction");
    value.directionClass = reader.required<std::string>("directionClass");
    // The stops keep the order they were sent in. Their number and roles are not checked, so a
    // reader must not count on finding a particular role.
    value.stops = reader.required<std::vector<ParsedGradientStop>>("stops");
}

Json toJson(const ParsedGradientInfo& value)
{
    return ObjectWriter()
        .set("direction", value.direction)
        .set("directionClass", value.directionClass)
        .set("stops", value.stops)
        .take();
}

void fromJson(const Json& json, ParsedBackgroundClass& value)
{
    const ObjectReader reader(json);
    // The kind and the editable flag are all a background must have; value, class, reason and
    // gradient are each optional whatever the kind is.
    value.kind = reader.required<BackgroundKind>("kind");
    value.value = reader.optional<std::string>("value");
    value.fullClass = reader.optional<std::string>("fullClass");
    value.editable = reader.required<bool>("editable");
    value.reason = reader.optional<std::string>("reason");
    // Independent of `kind`: test this optional itself before using it. A gradient that is present
    // needs its direction, its direction class and its stops.
    value.gradient = reader.optional<ParsedGradientInfo>("gradient");
}

Json toJson(const ParsedBackgroundClass& value)
{
    return ObjectWriter()
        .set("kind", value.kind)
        .set("value", value.value)
        .set("fullClass", value.fullClass)
        .set("editable", value.editable)
        .set("reason", value.reason)
        .set("gradient", value.gradient)
        .take();
}

void fromJson(const Json& json, ColorClasses& value)
{
    const ObjectReader reader(json);
    value.background = reader.optional<std::string>("background");
    // Required although `background` is optional: an element without a background still needs this
    // object, with at least its kind and editable flag.
    value.backgroundInfo = reader.required<ParsedBackgroundClass>("backgroundInfo");
    value.text = reader.optional<std::string>("text");
}

Json toJson(const ColorClasses& value)
{
    return ObjectWriter()
        .set("background", value.background)
        .set("backgroundInfo", value.backgroundInfo)
        .set("text", value.text)
        .take();
}

void fromJson(const Json& json, BorderClasses& value)
{
    const ObjectReader reader(json);
    value.width = reader.optional<std::string>("width");
    value.radius = reader.optional<std::string>("radius");
    value.color = reader.optional<std::string>("color");
}

Json toJson(const BorderClasses& value)
{
    return ObjectWriter()
        .set("width", value.width)
        .set("radius", value.radius)
        .set("color", value.color)
        .take();
}

void fromJson(const Json& json, EffectsClasses& value)
{
    const ObjectReader reader(json);
    value.shadow = reader.optional<std::string>("shadow");
    value.blur = reader.optional<std::string>("blur");
    value.backdropBlur = reader.optional<std::string>("backdropBlur");
}

Json toJson(const EffectsClasses& value)
{
    return ObjectWriter()
        .set("shadow", value.shadow)
        .set("blur", value.blur)
        .set("backdropBlur", value.backdropBlur)
        .take();
}

void fromJson(const Json& json, VisibilityClasses& value)
{
    const ObjectReader reader(json);
    value.opacity = reader.optional<std::string>("opacity");
    value.overflow = reader.optional<std::string>("overflow");
}

Json toJson(const VisibilityClasses& value)
{
    return ObjectWriter()
        .set("opacity", value.opacity)
        .set("overflow", value.overflow)
        .take();
}

void fromJson(const Json& json, InEffectVariant& value)
{
    const ObjectReader reader(json);
    value.token = reader.required<std::string>("token");
    value.variant = reader.required<std::string>("variant");
    value.utility = reader.required<std::string>("utility");
    // The paths of the fields this variant sets, which variantSetting() searches. An entry with an
    // empty list decodes but is never found there.
    value.fields = reader.required<std::vector<std::string>>("fields");
}

Json toJson(const InEffectVariant& value)
{
    return ObjectWriter()
        .set("token", value.token)
        .set("variant", value.variant)
        .set("utility", value.utility)
        .set("fields", value.fields)
        .take();
}

void fromJson(const Json& json, OverriddenClass& value)
{
    const ObjectReader reader(json);
    value.token = reader.required<std::string>("token");
    // Must be present, but may be empty. The names in it are not looked up by overriddenClass(),
    // which compares `token` alone.
    value.by = reader.required<std::vector<std::string>>("by");
}

Json toJson(const OverriddenClass& value)
{
    return ObjectWriter().set("token", value.token).set("by", value.by).take();
}

// Finds the entry for one class by its exact text; null means the class is not listed as
// overridden. With a single entry whose token is "p-4" and whose `by` holds "p-2", asking for
// "p-4" returns that entry and asking for "p-2" returns null. The pointer refers into
// `overridden`, so it must not be used after that list changes or this object is gone.
const OverriddenClass* ParsedTailwindClasses::overriddenClass(std::string_view token) const
{
    for (const OverriddenClass& entry : overridden)
        if (entry.token == token)
            return &entry;
    return nullptr;
}

// Finds the variant that sets a field. Paths must match in full: an entry listing "a.b" is not
// found by asking for "a". If several entries list the same path, the earliest in
// `inEffectVariants` wins, so the order of that list matters. The pointer lives only as long as
// the list stays unchanged.
const InEffectVariant* ParsedTailwindClasses::variantSetting(std::string_view fieldPath) const
{
    for (const InEffectVariant& entry : inEffectVariants) {
        for (const std::string& field : entry.fields) {
            if (field == fieldPath)
                return &entry;
        }
    }
    return nullptr;
}

void fromJson(const Json& json, ParsedTailwindClasses& value)
{
    const ObjectReader reader(json);
    // The eight sections and the raw class list are required. Most sections may be {}, but spacing
    // needs its two groups and colours need `backgroundInfo`.
    value.layout = reader.required<LayoutClasses>("layout");
    value.spacing = reader.required<SpacingClasses>("spacing");
    value.sizing = reader.required<SizingClasses>("sizing");
    value.typography = reader.required<TypographyClasses>("typography");
    value.colors = reader.required<ColorClasses>("colors");
    value.borders = reader.required<BorderClasses>("borders");
    value.effects = reader.required<EffectsClasses>("effects");
    value.visibility = reader.required<VisibilityClasses>("visibility");
    value.raw = reader.required<std::vector<std::string>>("raw");
    // Unlike the keys above, this one and the next may be absent and then give an empty list, so
    // the lookups need no separate case for it. An entry that is present but malformed still fails
    // the record.
    value.inEffectVariants = reader.optional<std::vector<InEffectVariant>>("inEffectVariants").value_or(std::vector<InEffectVariant> {});
    value.overridden = reader.optional<std::vector<OverriddenClass>>("overridden").value_or(std::vector<OverriddenClass> {});
}

// An empty variant or overridden list is passed to the writer as an empty optional, the
// counterpart of reading an absent key as an empty list. Absent and [] therefore become the same
// once decoded, and writing does not tell them apart.
Json toJson(const ParsedTailwindClasses& value)
{
    return ObjectWriter()
        .set("layout", value.layout)
        .set("spacing", value.spacing)
        .set("sizing", value.sizing)
        .set("typography", value.typography)
        .set("colors", value.colors)
        .set("borders", value.borders)
        .set("effects", value.effects)
        .set("visibility", value.visibility)
        .set("raw", value.raw)
        .set("inEffectVariants",
            value.inEffectVariants.empty() ? std::nullopt : std::optional(value.inEffectVariants))
        .set("overridden", value.overridden.empty() ? std::nullopt : std::optional(value.overridden))
        .take();
}

} // namespace plivar

namespace {

// Mixes one more hash into `seed`. The shifted copies of the seed make the result depend on the
// order of the calls. The added constant makes a zero value count too: with a 64-bit size_t, seed
// 0 and value 0 give the constant itself, and value 5 gives 0x9e3779b97f4a7c1a. Overflow wraps, as
// unsigned arithmetic does.
void combineHash(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

// Stops that agree in all six fields get the same hash, as unordered containers need for equal
// keys. A field that equality ignores must not be mixed in here, or equal stops could hash
// differently.
std::size_t std::hash<plivar::ParsedGradientStop>::operator()(const plivar::ParsedGradientStop& stop) const noexcept
{
    std::size_t seed = 0;
    combineHash(seed, std::hash<plivar::GradientStopRole> {}(stop.role));
    combineHash(seed, std::hash<plivar::GradientStopKind> {}(stop.kind));
    combineHash(seed, std::hash<std::string> {}(stop.value));
    combineHash(seed, std::hash<std::string> {}(stop.fullClass));
    combineHash(seed, std::hash<bool> {}(stop.editable));
    // Absent and empty reasons are unequal, so they should not hash alike either.
    combineHash(seed, std::hash<std::optional<std::string>> {}(stop.reason));
    // The flag goes in as 0 or 1, so the two cases differ in this step even if the optional's own
    // hash happened to be the same for both.
    combineHash(seed, stop.reason.has_value());
    return seed;
}
