#pragma once
// The one table from the symbol names the design speaks of ("link", "lock",
// "slash.circle", ...) to freedesktop symbolic icon names as the Adwaita icon
// theme provides them. Symbolic icons are recoloured with the widget's CSS
// colour, so a view tints an icon by styling it, never by picking another
// icon. Views look names up here instead of spelling icon names themselves;
// a symbol without an entry has no icon.

#include <optional>
#include <span>
#include <string_view>

namespace plivar {

struct SymbolIcon {
    std::string_view symbolName; // the design's name
    std::string_view iconName;   // the icon theme's name, ending in "-symbolic"
};

// Every entry, in no particular order; each symbol name occurs once.
std::span<const SymbolIcon> symbolIconTable();

// The icon for `symbolName`; none when the table has no entry for it.
std::optional<std::string_view> symbolicIconName(std::string_view symbolName);

} // namespace plivar
