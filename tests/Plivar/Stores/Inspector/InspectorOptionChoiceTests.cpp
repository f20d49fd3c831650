/*
 * Checks how raw option values become the labelled choices of a control. A list keeps its order
 * and its values, and just the label depends on the style: all capitals, title case, or a size
 * scale that mixes the two. The choice for an unset property is built separately.
 */
#include "Plivar/Stores/Inspector/InspectorOptionChoice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plivar {
namespace {

// Collects the labels in list order, so one comparison checks both their text and their order.
std::vector<std::string> labels(const std::vector<InspectorOptionChoice>& choices)
{
    std::vector<std::string> result;
    for (const auto& choice : choices)
        result.push_back(choice.label);
    return result;
}

std::vector<std::string> values(const std::vector<InspectorOptionChoice>& choices)
{
    std::vector<std::string> result;
    for (const auto& choice : choices)
        result.push_back(choice.value);
    return result;
}

TEST(InspectorOptionChoiceTest, EachStyleLabelsAListInOrderAndKeepsTheValues)
{
    struct Case {
        InspectorOptionLabelStyle style;
        std::vector<std::string> values;
        std::vector<std::string> labels;
    };
    // The size scale capitalises abbreviations such as sm and 2xl in full, but treats none and
    // inner as words. Title case splits at hyphens and drops empty pieces, so "--a--b" becomes "A
    // B".
    const std::vector<Case> cases {
        { InspectorOptionLabelStyle::sizeScale, { "none", "sm", "DEFAULT", "md", "lg", "xl", "2xl", "inner" },
            { "None", "SM", "Default", "MD", "LG", "XL", "2XL", "Inner" } },
        { InspectorOptionLabelStyle::uppercasedToken, { "xs", "sm", "base", "lg", "xl", "2xl", "6xl" },
            { "XS", "SM", "BASE", "LG", "XL", "2XL", "6XL" } },
        { InspectorOptionLabelStyle::titleCased, { "row-reverse", "DEFAULT", "--a--b", "flex", "between", "extrabold" },
            { "Row Reverse", "Default", "A B", "Flex", "Between", "Extrabold" } },
        { InspectorOptionLabelStyle::titleCased, {}, {} },
    };
    for (const Case& testCase : cases) {
        const auto choices = inspectorChoices(testCase.values, testCase.style);
        EXPECT_EQ(values(choices), testCase.values);
        EXPECT_EQ(labels(choices), testCase.labels);
    }
}

TEST(InspectorOptionChoiceTest, LabelRulesOneValueAtATime)
{
    struct Case {
        const char* value;
        InspectorOptionLabelStyle style;
        const char* label;
    };
    using enum InspectorOptionLabelStyle;
    // "xxl" is an abbreviation while "pixel" and "full" are words, so containing an x or an l is
    // not the test. Title case also lowers the remaining letters, turning ROW-REVERSE into Row
    // Reverse. The accented and the Arabic entries need case mapping by character: changing ASCII
    // bytes alone would leave é small.
    const std::vector<Case> cases {
        // Only the exact "DEFAULT" is special.
        { "default", uppercasedToken, "DEFAULT" },
        { "default", titleCased, "Default" },
        { "default", sizeScale, "Default" },
        { "3xl", sizeScale, "3XL" },
        { "xxl", sizeScale, "XXL" },
        { "pixel", sizeScale, "Pixel" },
        { "full", sizeScale, "Full" },
        { "", sizeScale, "" },
        { "--", titleCased, "" },
        { "", titleCased, "" },
        { "10", uppercasedToken, "10" },
        { "", uppercasedToken, "" },
        { "ROW-REVERSE", titleCased, "Row Reverse" },
        { "éclair", titleCased, "Éclair" },
        { "٣xl", uppercasedToken, "٣XL" },
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(inspectorChoiceLabel(testCase.value, testCase.style), testCase.label)
            << testCase.value << " style " << static_cast<int>(testCase.style);
}

TEST(InspectorOptionChoiceTest, NotSetHasTheEmptyValue)
{
    // "Not Set" is only a label. Code that reads the choice has to test for the empty value, not
    // for these words.
    EXPECT_EQ(notSetInspectorChoice(), (InspectorOptionChoice { "", "Not Set" }));
}

} // namespace
} // namespace plivar
