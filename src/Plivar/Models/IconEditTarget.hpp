#pragma once
// The engine's answer on whether an element's icon can be swapped in source,
// and `IconProvider`, the icon libraries it knows (also used by IconCatalog).
// An unknown "kind" or "provider" string fails the record, also where the
// provider is optional.

#include "Support/Json.hpp"

#include <optional>
#include <string>

namespace plivar {

// The one library whose icons can be swapped and whose catalogue can be loaded.
enum class IconProvider {
    lucideReact,
};

template <>
struct EnumStrings<IconProvider> {
    static constexpr std::array entries {
        std::pair { IconProvider::lucideReact, std::string_view("lucide-react") },
    };
};

enum class IconEditTargetKind {
    supportedImport, // taken from an import of a supported icon library
    inlineSvg,
    unsupportedIcon,
    notIcon,
};

template <>
struct EnumStrings<IconEditTargetKind> {
    static constexpr std::array entries {
        std::pair { IconEditTargetKind::supportedImport, std::string_view("supported-import") },
        std::pair { IconEditTargetKind::inlineSvg, std::string_view("inline-svg") },
        std::pair { IconEditTargetKind::unsupportedIcon, std::string_view("unsupported-icon") },
        std::pair { IconEditTargetKind::notIcon, std::string_view("not-icon") },
    };
};

struct IconEditTarget {
    IconEditTargetKind kind = IconEditTargetKind::notIcon;
    bool editable = false;
    std::optional<IconProvider> provider;
    std::optional<std::string> currentIconName; // the name in `provider`'s library
    std::optional<std::string> localName; // the name under which the source refers to it
    std::optional<std::string> reason;

    bool operator==(const IconEditTarget&) const = default;
};

void fromJson(const Json& json, IconEditTarget& target);
Json toJson(const IconEditTarget& target);

} // namespace plivar
