#pragma once
// The one table from the symbol names the design speaks of ("link", "lock",
// "xmark", "sidebar.trailing", ...) to freedesktop symbolic icon names as the
// Adwaita icon theme provides them. Symbolic icons are recoloured with the
// widget's CSS colour, so a view tints an icon by styling it, never by
// picking another icon. Views look names up here instead of spelling icon
// names themselves; a symbol without an entry has no icon.
//
// The table lives in the header so that lookups of fixed symbols happen while
// compiling: `requiredSymbolicIconName` turns a symbol missing from the table
// into a build error instead of a blank button.

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace plivar {

struct SymbolIcon {
    std::string_view symbolName; // the design's name
    std::string_view iconName;   // the icon theme's name, ending in "-symbolic"
};

namespace detail {

inline constexpr std::array kSymbolIcons{
    // Editor capability notices
    SymbolIcon{"link", "insert-link-symbolic"},
    SymbolIcon{"lock", "changes-prevent-symbolic"},
    SymbolIcon{"slash.circle", "action-unavailable-symbolic"},
    // Window toolbar
    SymbolIcon{"hand.point.up.left", "input-mouse-symbolic"},
    SymbolIcon{"sidebar.trailing", "sidebar-show-right-symbolic"},
    // Sidebar sections
    SymbolIcon{"map", "mark-location-symbolic"},
    SymbolIcon{"square.3.layers.3d", "view-list-symbolic"},
    SymbolIcon{"paintpalette", "applications-graphics-symbolic"},
    SymbolIcon{"clock.arrow.circlepath", "document-open-recent-symbolic"},
    // Notices, feedback and errors
    SymbolIcon{"checkmark", "object-select-symbolic"},
    SymbolIcon{"checkmark.circle.fill", "emblem-ok-symbolic"},
    SymbolIcon{"info.circle.fill", "dialog-information-symbolic"},
    SymbolIcon{"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    SymbolIcon{"arrow.trianglehead.2.clockwise.rotate.90", "view-refresh-symbolic"},
    SymbolIcon{"xmark", "window-close-symbolic"},
    SymbolIcon{"folder", "folder-open-symbolic"},
    // Lists and pickers
    SymbolIcon{"circle", "radio-symbolic"},
    // Text alignment
    SymbolIcon{"text.alignleft", "format-justify-left-symbolic"},
    SymbolIcon{"text.aligncenter", "format-justify-center-symbolic"},
    SymbolIcon{"text.alignright", "format-justify-right-symbolic"},
    SymbolIcon{"text.justify", "format-justify-fill-symbolic"},
    SymbolIcon{"minus", "list-remove-symbolic"},
    // Component tree
    SymbolIcon{"chevron.right", "pan-end-symbolic"},
    SymbolIcon{"xmark.circle.fill", "edit-clear-symbolic"},
    SymbolIcon{"magnifyingglass", "system-search-symbolic"},
    // History timeline
    SymbolIcon{"circle.fill", "media-record-symbolic"},
    // Scenario lab and project navigator
    SymbolIcon{"bookmark", "user-bookmarks-symbolic"},
    SymbolIcon{"plus.square.on.square", "edit-copy-symbolic"},
    SymbolIcon{"trash", "user-trash-symbolic"},
    SymbolIcon{"doc", "x-office-document-symbolic"},
    SymbolIcon{"doc.text", "text-x-generic-symbolic"},
    SymbolIcon{"square.stack.3d.forward.dottedline", "folder-templates-symbolic"},
    SymbolIcon{"exclamationmark.triangle", "dialog-warning-symbolic"},
    SymbolIcon{"questionmark.folder", "dialog-question-symbolic"},
    SymbolIcon{"square.on.square", "view-paged-symbolic"},
    SymbolIcon{"folder.badge.minus", "folder-symbolic"},
    SymbolIcon{"curlybraces", "insert-text-symbolic"},
    SymbolIcon{"square.split.2x1", "view-dual-symbolic"},
    SymbolIcon{"arrowshape.turn.up.left", "mail-reply-sender-symbolic"},
    SymbolIcon{"pin", "view-pin-symbolic"},
    SymbolIcon{"slider.horizontal.3", "emblem-system-symbolic"},
    SymbolIcon{"slider.horizontal.below.rectangle", "preferences-system-symbolic"},
    SymbolIcon{"arrow.right.circle.fill", "go-next-symbolic"},
};

} // namespace detail

// Every entry, in no particular order; each symbol name occurs once.
std::span<const SymbolIcon> symbolIconTable();

// The icon for `symbolName`; none when the table has no entry for it.
constexpr std::optional<std::string_view> symbolicIconName(std::string_view symbolName)
{
    const auto* entry = std::find_if(detail::kSymbolIcons.begin(), detail::kSymbolIcons.end(),
                                     [&](const SymbolIcon& icon) { return icon.symbolName == symbolName; });
    if (entry == detail::kSymbolIcons.end())
        return std::nullopt;
    return entry->iconName;
}

// The icon for a symbol the code names itself; a symbol without an entry
// does not compile.
consteval std::string_view requiredSymbolicIconName(std::string_view symbolName)
{
    return symbolicIconName(symbolName).value();
}

} // namespace plivar
