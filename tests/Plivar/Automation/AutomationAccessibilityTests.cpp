#include "Plivar/Automation/AutomationAccessibility.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

TEST(AutomationAccessibility, SanitizeKeepsLettersMarksNumbersHyphenAndUnderscore)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"ring", "ring"},
        {"Hero_Title-2", "Hero_Title-2"},
        {"/app/blog/[slug]", "_app_blog__slug_"},
        {"Primary Button", "Primary_Button"},
        {"text.color", "text_color"},
        {"caf\u00e9", "caf\u00e9"},
        // e + combining acute accent: the mark is kept.
        {"cafe\u0301", "cafe\u0301"},
        {"\u0661\u00b2\u2167", "\u0661\u00b2\u2167"},
        // Thumbs up with a skin tone: two scalars, two underscores.
        {"\U0001F44D\U0001F3FD", "__"},
        {"a\tb\u00a0c", "a_b_c"},
        {"", ""},
        // Ill-formed UTF-8: one underscore per bad byte.
        {"a\xff\xfe" "b", "a__b"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.input);
        EXPECT_EQ(AutomationAccessibility::sanitize(testCase.input), testCase.expected);
    }
    EXPECT_EQ("plivar.inspector.promote.system." + AutomationAccessibility::sanitize("ring"),
              "plivar.inspector.promote.system.ring");
}

} // namespace
} // namespace plivar
