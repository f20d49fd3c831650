#include "Plivar/Theme/SymbolIcons.hpp"

#include <algorithm>
#include <array>

namespace plivar {

namespace {

constexpr std::array kSymbolIcons{
    SymbolIcon{"link", "insert-link-symbolic"},
    SymbolIcon{"lock", "changes-prevent-symbolic"},
    SymbolIcon{"slash.circle", "action-unavailable-symbolic"},
};

} // namespace

std::span<const SymbolIcon> symbolIconTable()
{
    return kSymbolIcons;
}

std::optional<std::string_view> symbolicIconName(std::string_view symbolName)
{
    const auto* entry = std::find_if(kSymbolIcons.begin(), kSymbolIcons.end(),
                                     [&](const SymbolIcon& icon) { return icon.symbolName == symbolName; });
    if (entry == kSymbolIcons.end())
        return std::nullopt;
    return entry->iconName;
}

} // namespace plivar
