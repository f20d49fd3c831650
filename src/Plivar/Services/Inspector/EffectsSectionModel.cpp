/*
 * Turns a menu choice for one effect row into a new class list. The row selects a prefix, from
 * which both the old and the new class are built before replaceClass swaps them. Only the option
 * lists outlive a call; they are built on first use.
 */
#include "Plivar/Services/Inspector/EffectsSectionModel.hpp"

#include "Plivar/Stores/Inspector/ReplaceClass.hpp"

namespace plivar::EffectsSectionModel {

namespace {

const RowSpec& spec(Row row)
{
    for (const auto& entry : rows) {
        if (entry.row == row)
            return entry;
    }
    // Reached only by a value outside the enumerators, since rows has an entry for each.
    return rows.front();
}

} // namespace

const std::vector<InspectorOptionChoice>& options(Row row)
{
    static const auto shadowOptions = inspectorChoices(
        { "none", "sm", "DEFAULT", "md", "lg", "xl", "2xl", "inner" }, InspectorOptionLabelStyle::sizeScale);
    static const auto blurOptions = inspectorChoices(
        { "none", "sm", "DEFAULT", "md", "lg", "xl", "2xl", "3xl" }, InspectorOptionLabelStyle::sizeScale);
    // Both blur rows share one list, so editing it changes both menus.
    return row == Row::shadow ? shadowOptions : blurOptions;
}

std::optional<std::string> currentValue(const EffectsClasses& effects, Row row)
{
    switch (row) {
    case Row::shadow:
        return effects.shadow;
    case Row::blur:
        return effects.blur;
    case Row::backdropBlur:
        return effects.backdropBlur;
    }
    return std::nullopt;
}

std::optional<std::string> fullClass(const std::optional<std::string>& value, std::string_view prefix)
{
    if (!value)
        return std::nullopt;
    if (*value == "DEFAULT")
        return std::string(prefix);
    return std::string(prefix) + "-" + *value;
}

std::optional<std::vector<std::string>> pick(const std::vector<std::string>& raw, Row row,
                                             const std::optional<std::string>& current, std::string_view picked)
{
    const std::string_view prefix = spec(row).prefix;
    const auto oldClass = fullClass(current, prefix);
    std::optional<std::string> newClass;
    // Without this test, "Not Set" would build "shadow-" instead of leaving newClass absent.
    if (!picked.empty())
        newClass = fullClass(std::string(picked), prefix);
    auto result = replaceClass(raw, oldClass, newClass);
    // The comparison is order-sensitive: the same classes in another order count as a change.
    if (result == raw)
        return std::nullopt;
    return result;
}

} // namespace plivar::EffectsSectionModel
