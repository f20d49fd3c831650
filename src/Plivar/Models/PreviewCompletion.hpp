#pragma once
// How a committed preview navigation counts as rendered
// (`PreviewRenderStrategy`) and how a finished one completed
// (`PreviewCompletion`). The project session stores both; event details write
// the strategy's case name and the completion path's raw value
// ("initial-load", "full-load", "soft-navigation", "hard-load-fallback").

#include "Support/Json.hpp"

#include <optional>
#include <string>

namespace plivar {

enum class PreviewRenderStrategy {
    domTree,            // rendered when the canvas delivers the committed page's element tree
    navigationRendered, // rendered when the runtime reports a client-side navigation as rendered
};

template <>
struct EnumStrings<PreviewRenderStrategy> {
    static constexpr std::array entries {
        std::pair { PreviewRenderStrategy::domTree, std::string_view("domTree") },
        std::pair { PreviewRenderStrategy::navigationRendered, std::string_view("navigationRendered") },
    };
};

struct PreviewCompletion {
    enum class Path {
        initialLoad,
        fullLoad,
        softNavigation,
        hardLoadFallback,
    };

    Path path = Path::fullLoad;
    std::optional<std::string> url;            // absolute URL the navigation completed on
    std::optional<std::string> navigationID;   // the navigation it completed
    std::optional<std::string> fallbackReason; // the fallback reason pending at completion

    bool operator==(const PreviewCompletion&) const = default;
};

template <>
struct EnumStrings<PreviewCompletion::Path> {
    static constexpr std::array entries {
        std::pair { PreviewCompletion::Path::initialLoad, std::string_view("initial-load") },
        std::pair { PreviewCompletion::Path::fullLoad, std::string_view("full-load") },
        std::pair { PreviewCompletion::Path::softNavigation, std::string_view("soft-navigation") },
        std::pair { PreviewCompletion::Path::hardLoadFallback, std::string_view("hard-load-fallback") },
    };
};

} // namespace plivar
