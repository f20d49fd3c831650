/*
 * Checks that each clear of a CodePeekStore adds one to its load revision and fires its changed
 * signal once, and that a cleared store holds no path, lines, loading state or error.
 */
#include "Plivar/Stores/CodePeekStore.hpp"

#include "Plivar/Services/DiskFileLoader.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

TEST(CodePeekStore, ClearRaisesTheRevisionAndNotifiesOncePerClear)
{
    auto loader = std::make_shared<DiskFileLoader>();
    CodePeekStore store(FileSnippetLoader{loader});
    EXPECT_EQ(store.snippetLoader().fileLoader, loader);
    EXPECT_EQ(store.loadRevision(), 0);

    int notifications = 0;
    store.changed.connect([&] { ++notifications; });

    store.clear();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store.loadRevision(), 1);
    // The store is already empty here, so a repeated clear still counts.
    store.clear();
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(store.loadRevision(), 2);

    EXPECT_EQ(store.filePath(), std::nullopt);
    EXPECT_TRUE(store.sourceLines().empty());
    EXPECT_FALSE(store.isLoading());
    EXPECT_EQ(store.loadError(), std::nullopt);
}

} // namespace
} // namespace plivar
