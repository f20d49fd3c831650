#pragma once
// What the inspector's "Visibility" section offers and writes: the opacity
// on a slider from 0 to 100 in steps of 5, and the overflow from a menu
// ("overflow-").
//
// The slider's value is view state. It is seeded from the element's parsed
// opacity read as a finite decimal and clamped into the slider's range; an
// absent or unreadable opacity (a bracketed value, "inf", "nan") shows 100.
// It is seeded again whenever the element's oid or its parsed opacity
// changes, dropping a move not yet let go. Seeding never writes.
//
// Moving the slider only changes the shown value. The write happens once,
// when the slider is let go (`release`): with n the whole-number part of the
// value, "opacity-n" (no class at all for 100) replaces the utility of the
// parsed opacity. So a drag across several steps makes one edit, and full
// opacity is expressed by having no opacity class.

#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Services/Inspector/InspectorUtilityPicker.hpp"
#include "Plivar/Stores/Inspector/InspectorSectionContext.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class VisibilitySectionModel {
public:
    static constexpr std::string_view title = "Visibility";
    static constexpr std::string_view opacityLabel = "Opacity";
    static constexpr std::string_view opacityIdentifier = "plivar.inspector.visibility.opacity";
    static constexpr double minimumOpacity = 0;
    static constexpr double maximumOpacity = 100;
    static constexpr double opacityStep = 5;

    // Shows the element of `context`; re-seeds the slider when the oid or the
    // parsed opacity changed (true then). Never writes.
    bool show(const InspectorSectionContext& context);

    const VisibilityClasses& visibility() const { return visibility_; }
    const std::vector<std::string>& raw() const { return raw_; }

    // The slider's value, in percent, within 0…100.
    double opacityValue() const { return opacityValue_; }
    // The number shown beside the slider: the whole-number part.
    int displayedOpacity() const;
    // Whether the slider moved since the last seed or release.
    bool hasPendingMove() const { return pendingMove_; }

    // The user moved the slider to `value` (clamped into range; a non-finite
    // value is ignored). Writes nothing.
    void move(double value);
    // The user let the slider go: the token list to send, or none when it did
    // not move or the list would come out unchanged. Ends the move either way.
    std::optional<std::vector<std::string>> release();

    static const InspectorUtilityPicker& overflowPicker();
    // The token list after choosing `value` ("" for Not Set) in the overflow
    // menu; none when nothing would change.
    std::optional<std::vector<std::string>> pickOverflow(std::string_view value) const;

    // The parsed opacity as the slider shows it: a finite decimal clamped into
    // 0…100, or 100 when absent or unreadable.
    static double seededOpacity(const std::optional<std::string>& opacity);

private:
    VisibilityClasses visibility_;
    std::vector<std::string> raw_;
    bool hasSeed_ = false;
    std::string seededOid_;
    std::optional<std::string> seededOpacity_;
    double opacityValue_ = maximumOpacity;
    bool pendingMove_ = false;
};

} // namespace plivar
