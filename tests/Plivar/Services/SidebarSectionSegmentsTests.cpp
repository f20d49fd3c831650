/*
 * Checks that the segment table and its two lookups agree: a section maps to its position, and
 * that position maps back to the same section. A position outside the table gives no section.
 */
#include "Plivar/Services/SidebarSectionSegments.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

namespace S = SidebarSectionSegments;

TEST(SidebarSectionSegmentsTest, OneSegmentPerTabInTabOrderRoundTripping)
{
    const std::pair<SidebarSection, const char*> expected[] = {
        { SidebarSection::project, "Project" },
        { SidebarSection::components, "Components" },
        { SidebarSection::designSystem, "Design System" },
        { SidebarSection::history, "History" },
    };
    // A size mismatch has to stop the test here, because the loop runs to the table's length and
    // would read past the end of expected.
    ASSERT_EQ(S::segments.size(), std::size(expected));
    for (int index = 0; index < static_cast<int>(S::segments.size()); ++index) {
        const auto& segment = S::segments[static_cast<std::size_t>(index)];
        EXPECT_EQ(segment.section, expected[index].first);
        EXPECT_EQ(segment.description, expected[index].second);
        EXPECT_FALSE(segment.iconName.empty());
        EXPECT_EQ(S::segmentIndex(segment.section), index);
        EXPECT_EQ(S::section(index), segment.section);
    }
}

TEST(SidebarSectionSegmentsTest, IndexesOutsideTheSegmentsSelectNothing)
{
    // Four segments make 0 to 3 valid, so -1 and 4 are the nearest misses.
    for (const int index : { -1, 4, 99, -100 })
        EXPECT_EQ(S::section(index), std::nullopt) << index;
}

} // namespace
} // namespace plivar
