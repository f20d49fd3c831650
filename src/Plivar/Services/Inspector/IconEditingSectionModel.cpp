/*
 * Copies the target's two names into the section's layout and then sets at most one of picker
 * provider and notice.
 */
#include "Plivar/Services/Inspector/IconEditingSectionModel.hpp"

namespace plivar::IconEditingSectionModel {

Layout layout(const IconEditTarget& target)
{
    Layout result;
    result.current = target.currentIconName;
    result.localName = target.localName;
    // Tested before the reason, so a target that meets all three conditions offers the picker even
    // if it carries one.
    if (target.editable && target.provider && target.currentIconName) {
        result.pickerProvider = target.provider;
    } else if (target.reason) {
        result.notice = EditorCapabilityMessage {
            .title = "Icon Is Not Editable",
            .detail = target.reason,
            .tone = EditorCapabilityTone::unsupported,
        };
    }
    return result;
}

} // namespace plivar::IconEditingSectionModel
