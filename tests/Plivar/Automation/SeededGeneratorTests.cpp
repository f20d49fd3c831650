/*
 * Fixes the exact output of the seeded generator and of the choices built on it, so that one seed
 * replays the same run. A second generator with the same seed acts as a reference: stepping it by
 * hand shows how many draws an operation made. Comparing two generators compares their state,
 * which makes an extra draw visible.
 */
#include "Plivar/Automation/SeededGenerator.hpp"

#include "Plivar/Theme/TailwindColorMap.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace plivar {
namespace {

TEST(SeededGenerator, SplitMix64Sequence)
{
    SeededGenerator generator(1337);
    EXPECT_EQ(generator.next(), 0xb6a8a9b313caa00bULL);
    EXPECT_EQ(generator.next(), 0xcb7f284b67d605c9ULL);
    EXPECT_EQ(generator.next(), 0x3440fccf54082b5aULL);

    SeededGenerator zero(0);
    // Seed 0 gives the same sequence as seed kGoldenGamma.
    SeededGenerator gamma(SeededGenerator::kGoldenGamma);
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(zero.next(), gamma.next());
}

TEST(SeededGenerator, ShuffleDrawsOncePerPositionAndKeepsEveryElement)
{
    SeededGenerator shuffling(1337);
    SeededGenerator reference(1337);
    EXPECT_EQ(shuffling.shuffled(std::vector<int> {}), std::vector<int> {});
    EXPECT_EQ(shuffling.shuffled(std::vector<int> { 9 }), std::vector<int> { 9 });
    EXPECT_EQ(shuffling, reference); // no draw for fewer than two

    auto shuffled = shuffling.shuffled(std::vector<int> { 1, 1, 2 });
    // Three elements take two draws, one fewer than the count, so the reference is stepped twice
    // and both must then give the same next value.
    reference.next();
    reference.next();
    EXPECT_EQ(shuffling.next(), reference.next());
    // Sorting removes the order and leaves only the contents, duplicates included.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (std::vector<int> { 1, 1, 2 }));

    SeededGenerator palette(1337);
    // Dereferences the lookup directly, so each family named below must have a 500 shade.
    const auto colour = [](const char* family) { return *TailwindColorMap::color(family, 500); };
    EXPECT_EQ(palette.shuffled(InspectorChaosVocabulary::backgroundPalette()),
        (std::vector<RGBA> { colour("green"), colour("blue"), colour("amber"), colour("violet") }));
}

TEST(SeededGenerator, PickAlternativeDropsTheCurrentValue)
{
    const std::vector<std::string> values { "a", "b", "a", "c" };
    SeededGenerator generator(1337);
    SeededGenerator reference(1337);
    // Both copies of the current value go, which leaves no choice.
    EXPECT_EQ(pickAlternative({ "a", "a" }, std::string("a"), generator), std::nullopt);
    EXPECT_EQ(pickAlternative({}, std::nullopt, generator), std::nullopt);
    EXPECT_EQ(generator, reference); // nothing left: no draw

    const std::vector<std::string> withoutA { "b", "c" };
    // Two values remain after both copies of "a" are dropped, so the draw is taken modulo 2.
    EXPECT_EQ(pickAlternative(values, std::string("a"), generator), withoutA[reference.next() % 2]);
    // Without a current value nothing is dropped. All four entries count, so the repeated "a"
    // keeps two chances in four. The reference is in step because each successful pick drew once.
    EXPECT_EQ(pickAlternative(values, std::nullopt, generator), values[reference.next() % 4]);
}

TEST(SeededGenerator, VocabulariesAreCaseSensitive)
{
    EXPECT_TRUE(InspectorChaosVocabulary::surfacePassthroughComponents().contains("Card"));
    EXPECT_TRUE(InspectorChaosVocabulary::classPassthroughComponents().contains("Card"));
    EXPECT_FALSE(InspectorChaosVocabulary::classPassthroughComponents().contains("card"));
    EXPECT_EQ(InspectorChaosVocabulary::classPassthroughComponents().size(), 16u);
    EXPECT_EQ(InspectorChaosVocabulary::typographyTags().size(), 17u);
    EXPECT_EQ(InspectorChaosVocabulary::textMutationComponents().size(), 8u);
    EXPECT_EQ(InspectorChaosVocabulary::typographyPassthroughComponents().size(), 6u);
}

} // namespace
} // namespace plivar
