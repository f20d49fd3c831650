#pragma once
// What the empty state shows when no project is open or being opened: its
// fixed texts and the rows of the recent projects (the five most recent
// folders, each titled by the folder's own name over its full path).

#include "Plivar/Theme/SymbolIcons.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plivar::EmptyStatePresentation {

inline constexpr std::string_view title = "Open a local Next.js project";
inline constexpr std::string_view subtitle =
    "Plivar works best with supported local Next.js apps. Choose a project folder to start editing the real UI.";
inline constexpr std::string_view openButtonTitle = "Open Project";
inline constexpr std::string_view openButtonIconName = requiredSymbolicIconName("folder");
inline constexpr std::string_view recentProjectsHeading = "Recent Projects";
inline constexpr std::string_view compatibilityHint =
    "Need a quick compatibility check? Plivar expects a local Next.js app folder with an app or pages router "
    "and a working Node.js toolchain. If you use a monorepo, open the workspace that contains the app.";

// The card's layout.
inline constexpr int cardMaximumWidth = 460;
inline constexpr std::size_t maximumRecentRows = 5;

struct RecentProjectRow {
    std::string title; // the folder's own name
    std::string path;  // the full path, as stored

    bool operator==(const RecentProjectRow&) const = default;
};

// The last component of `path` read as a file path: trailing slashes do not
// count, "/" is its own name, an empty path has an empty name.
std::string folderName(std::string_view path);

// One row per path, in order, for the first five paths.
std::vector<RecentProjectRow> recentProjectRows(const std::vector<std::string>& recentProjects);

} // namespace plivar::EmptyStatePresentation
