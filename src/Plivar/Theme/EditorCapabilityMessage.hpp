#pragma once
// A notice the inspector shows where it cannot simply edit what it shows: a
// value linked to a shared design token, a value that is read-only in this
// place, a literal the editors do not handle. A title, an optional
// explanation, and a tone that picks the notice's symbol and colour; the
// three tones differ in nothing else. The record holds no state and performs
// no action: callers decide when to show it and supply its texts. The GTK
// widget that draws it is Views/EditorCapabilityNotice.

#include <optional>
#include <string>
#include <string_view>

namespace plivar {

enum class EditorCapabilityTone {
    linked,      // linked to something shared (a design token)
    readOnly,    // can be seen but not edited here
    unsupported, // the editors do not handle this value
};

// The colour a tone draws its title, symbol, fill and outline in.
enum class EditorCapabilityColor {
    accent,              // the system accent colour
    secondaryForeground, // the dimmed foreground colour
    orange,              // the system orange
};

struct EditorCapabilityMessage {
    std::string title;
    std::optional<std::string> detail;
    EditorCapabilityTone tone = EditorCapabilityTone::readOnly;

    // Whether the explanation line is shown: an empty detail is the same as none.
    bool showsDetail() const { return detail && !detail->empty(); }

    bool operator==(const EditorCapabilityMessage&) const = default;
};

// The tone's symbol, a name of the Theme/SymbolIcons table: "link", "lock",
// "slash.circle".
std::string_view symbolName(EditorCapabilityTone tone);

EditorCapabilityColor toneColor(EditorCapabilityTone tone);

} // namespace plivar
