/*
 * Keeps an opacity slider in step with the shown element and turns its final position, or an
 * overflow choice, into a new token list. show stores the element and seeds the slider, move
 * changes only the slider value, and release builds the edit from the tokens show last stored.
 * Those tokens are not updated by release, so show must follow once an edit has been applied.
 */
#include "Plivar/Services/Inspector/VisibilitySectionModel.hpp"

#include "Plivar/Stores/Inspector/InspectorFieldDraft.hpp"
#include "Plivar/Stores/Inspector/ReplaceClass.hpp"

#include <algorithm>
#include <cmath>

namespace plivar {

const InspectorUtilityPicker& VisibilitySectionModel::overflowPicker()
{
    static const InspectorUtilityPicker picker { "Overflow", "plivar.inspector.visibility.overflow", "overflow",
        inspectorChoices({ "auto", "hidden", "visible", "scroll" }, InspectorOptionLabelStyle::titleCased) };
    return picker;
}

double VisibilitySectionModel::seededOpacity(const std::optional<std::string>& opacity)
{
    if (!opacity)
        return maximumOpacity;
    const auto number = parseFiniteInspectorNumber(*opacity);
    if (!number)
        return maximumOpacity;
    return std::clamp(*number, minimumOpacity, maximumOpacity);
}

bool VisibilitySectionModel::show(const InspectorSectionContext& context)
{
    visibility_ = context.classes.visibility;
    raw_ = context.raw();
    // An unchanged oid and opacity leave the slider alone, so a refresh caused by some other class
    // does not interrupt a drag. The tokens above are refreshed regardless, so release edits the
    // latest list.
    if (hasSeed_ && seededOid_ == context.oid && seededOpacity_ == visibility_.opacity)
        return false;
    hasSeed_ = true;
    seededOid_ = context.oid;
    seededOpacity_ = visibility_.opacity;
    opacityValue_ = seededOpacity(visibility_.opacity);
    pendingMove_ = false;
    return true;
}

int VisibilitySectionModel::displayedOpacity() const
{
    // The value stays within 0…100, so the conversion is always defined.
    return static_cast<int>(std::trunc(opacityValue_));
}

void VisibilitySectionModel::move(double value)
{
    // Clamping does not remove NaN, and converting NaN to int in displayedOpacity would be
    // undefined.
    if (!std::isfinite(value))
        return;
    opacityValue_ = std::clamp(value, minimumOpacity, maximumOpacity);
    pendingMove_ = true;
}

std::optional<std::vector<std::string>> VisibilitySectionModel::release()
{
    if (!pendingMove_)
        return std::nullopt;
    pendingMove_ = false;
    const int whole = displayedOpacity();
    std::optional<std::string> newClass;
    // A value of 45.9 gives "opacity-45"; 100 leaves newClass empty, so the old class is removed
    // without a successor.
    if (whole != static_cast<int>(maximumOpacity))
        newClass = "opacity-" + std::to_string(whole);
    std::vector<std::string> tokens = replaceClass(raw_, utilityClass("opacity", visibility_.opacity), newClass);
    if (tokens == raw_)
        return std::nullopt;
    return tokens;
}

std::optional<std::vector<std::string>> VisibilitySectionModel::pickOverflow(std::string_view value) const
{
    return overflowPicker().pick(raw_, visibility_.overflow, value);
}

} // namespace plivar
