/*
 * Turns stored project paths into rows for the empty state, titling each by the path's last
 * component.
 */
#include "Plivar/Services/EmptyStatePresentation.hpp"

#include <algorithm>

namespace plivar::EmptyStatePresentation {

std::string folderName(std::string_view path)
{
    const auto end = path.find_last_not_of('/');
    // Reached when nothing but slashes, or nothing at all, was given: "///" yields "/" and ""
    // yields "".
    if (end == std::string_view::npos)
        return path.empty() ? std::string() : std::string("/");
    const std::string_view trimmed = path.substr(0, end + 1);
    // "/work/app//" has been trimmed to "/work/app", giving "app"; a bare "app" has no slash and
    // is used whole.
    const auto slash = trimmed.find_last_of('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::vector<RecentProjectRow> recentProjectRows(const std::vector<std::string>& recentProjects)
{
    const std::size_t count = std::min(recentProjects.size(), maximumRecentRows);
    std::vector<RecentProjectRow> rows;
    rows.reserve(count);
    for (std::size_t index = 0; index < count; ++index)
        rows.push_back({ folderName(recentProjects[index]), recentProjects[index] });
    return rows;
}

} // namespace plivar::EmptyStatePresentation
