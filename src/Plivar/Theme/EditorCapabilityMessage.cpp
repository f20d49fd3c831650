/*
 * Maps a notice's tone to a symbol name and a colour in two separate switches without a default
 * case, so a new tone needs a case in both.
 */
#include "Plivar/Theme/EditorCapabilityMessage.hpp"

namespace plivar {

std::string_view symbolName(EditorCapabilityTone tone)
{
    switch (tone) {
    case EditorCapabilityTone::linked: return "link";
    case EditorCapabilityTone::readOnly: return "lock";
    case EditorCapabilityTone::unsupported: return "slash.circle";
    }
    return {};
}

EditorCapabilityColor toneColor(EditorCapabilityTone tone)
{
    switch (tone) {
    case EditorCapabilityTone::linked: return EditorCapabilityColor::accent;
    case EditorCapabilityTone::readOnly: return EditorCapabilityColor::secondaryForeground;
    case EditorCapabilityTone::unsupported: return EditorCapabilityColor::orange;
    }
    // A value outside the enumerators gets the read-only colour.
    return EditorCapabilityColor::secondaryForeground;
}

} // namespace plivar
