/*
 * Checks how recent project paths become display rows: folderName reduces a path to its last
 * component, and recentProjectRows pairs that name with the untouched path for the leading entries
 * of the list.
 */
#include "Plivar/Services/EmptyStatePresentation.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

namespace P = EmptyStatePresentation;
using Row = P::RecentProjectRow;

TEST(EmptyStatePresentationTest, FolderNameIsTheLastComponentOfThePath)
{
    // Trailing and doubled slashes count for nothing, so "/home/me//shop//" still gives "shop". A
    // path made only of slashes gives "/", and an empty path stays empty.
    const std::pair<const char*, const char*> cases[] = {
        { "/home/me/projects/shop", "shop" },
        { "/home/me/projects/shop/", "shop" },
        { "/home/me//shop//", "shop" },
        { "shop", "shop" },
        { "/", "/" },
        { "///", "/" },
        { "", "" },
        { "/home/me/my app (copy)", "my app (copy)" },
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(P::folderName(path), name) << path;
}

TEST(EmptyStatePresentationTest, ShowsAtMostTheFiveMostRecentInOrder)
{
    std::vector<std::string> recents;
    // Seven entries overrun the limit by two, so app6 and app7 must be dropped from the end.
    for (int i = 1; i <= 7; ++i)
        recents.push_back("/work/app" + std::to_string(i));
    EXPECT_EQ(P::recentProjectRows(recents), (std::vector<Row> {
                                                 { "app1", "/work/app1" },
                                                 { "app2", "/work/app2" },
                                                 { "app3", "/work/app3" },
                                                 { "app4", "/work/app4" },
                                                 { "app5", "/work/app5" },
                                             }));
    EXPECT_EQ(P::recentProjectRows({ "/a/one", "/b/two" }), (std::vector<Row> { { "one", "/a/one" }, { "two", "/b/two" } }));
    EXPECT_TRUE(P::recentProjectRows({}).empty());
}

} // namespace
} // namespace plivar
