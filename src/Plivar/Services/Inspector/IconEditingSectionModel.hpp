#pragma once
// What the icon section shows for an icon edit target: "Current" (the icon's
// name in its library) and "Local Name" (the name the source uses) when
// known, then either the "Change Icon…" button, which opens the icon picker,
// or the notice "Icon Is Not Editable" with the engine's reason.
//
// The button needs more than the editable flag: without a provider there is
// no catalogue to pick from, and without a current name the picker has
// nothing to mark, so such a target falls through to the notice (shown only
// when the engine gave a reason).

#include "Plivar/Models/IconEditTarget.hpp"
#include "Plivar/Theme/EditorCapabilityMessage.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace plivar::IconEditingSectionModel {

inline constexpr std::string_view sectionTitle = "Icon";
inline constexpr std::string_view changeButtonTitle = "Change Icon\u2026";

struct Layout {
    std::optional<std::string> current; // "Current"
    std::optional<std::string> localName; // "Local Name"
    // Present exactly when the "Change Icon…" button is shown.
    std::optional<IconProvider> pickerProvider;
    std::optional<EditorCapabilityMessage> notice;

    bool showsChangeButton() const { return pickerProvider.has_value(); }
    bool operator==(const Layout&) const = default;
};

Layout layout(const IconEditTarget& target);

} // namespace plivar::IconEditingSectionModel
