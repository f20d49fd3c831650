#pragma once
// How the canvas reaches a requested preview URL.
//   automatic      the canvas chooses: a client-side route change through the
//                  page's router when the page is already on the development
//                  server, else a page load.
//   forceFullLoad  a step back or forward when the URL is the web view's
//                  back or forward item, else a page load started by the page
//                  itself (location assignment), else a page load.
// The case names appear in navigation debug details; the mode has no wire form.

#include "Support/Json.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace plivar {

enum class PreviewNavigationMode {
    automatic,
    forceFullLoad,
};

template <>
struct EnumStrings<PreviewNavigationMode> {
    static constexpr std::array entries {
        std::pair { PreviewNavigationMode::automatic, std::string_view("automatic") },
        std::pair { PreviewNavigationMode::forceFullLoad, std::string_view("forceFullLoad") },
    };
};

} // namespace plivar
