/*
 * Checks the text helpers beneath colour parsing and writing: decimal numbers in both directions,
 * and trimming and splitting on white space. Numbers are read whole or refused, and are written
 * rounded and without trailing zeros. None of this may depend on the locale, since CSS uses a
 * decimal point everywhere. One test changes process-wide locale state and puts it back before it
 * ends.
 */
#include "Plivar/Theme/ColorText.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <optional>
#include <string>

namespace plivar::color_text {
namespace {

TEST(ColorTextTests, ReadDecimalAcceptsThePlainDecimalGrammar)
{
    // Digits may be left out on one side of the point, as in .5 and 5., and a plus sign is
    // accepted both in front and in the exponent.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        { "0", 0 }, { "40", 40 }, { "12.5", 12.5 }, { ".5", 0.5 }, { "5.", 5 }, { "-1.25", -1.25 },
        { "+3", 3 }, { "1e1", 10 }, { "2.5E-1", 0.25 }, { "1e+2", 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = readDecimal(c.text);
        ASSERT_TRUE(value.has_value());
        EXPECT_DOUBLE_EQ(*value, c.value);
    }
}

TEST(ColorTextTests, ReadDecimalRefusesNonFiniteHexAndPartialNumbers)
{
    // The whole text has to be a number, so units, a second point and even surrounding spaces are
    // refused; callers trim first. An overflow such as 1e999 is refused too, and does not become
    // infinity.
    for (const char* text : { "", ".", "-", "+", "+-1", "--1", "inf", "-inf", "infinity", "nan", "NaN", "0x10",
             "0x1p3", "1e", "1e+", "12px", " 1", "1 ", "1,5", "1e999", "-1e999", "abc", "1.2.3" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readDecimal(text).has_value());
    }
}

TEST(ColorTextTests, NumbersAreWrittenRoundedHalfAwayFromZero)
{
    // Halves move away from zero in both directions: 2.5 gives 3 and -2.5 gives -3. With three
    // decimals 0.0005 becomes 0.001, and zeros at the end are dropped, so 1 stays "1".
    const struct {
        double value;
        const char* integer;
        const char* threeDecimals;
    } cases[] = {
        { 0.5, "1", "0.5" }, { 1, "1", "1" }, { 0.12345, "0", "0.123" }, { 2.5, "3", "2.5" },
        { -2.5, "-3", "-2.5" }, { 0.0005, "0", "0.001" }, { -0.0004, "0", "0" }, { 254.9999, "255", "255" },
        { 0.998, "1", "0.998" }, { 100, "100", "100" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // A rounded negative zero is written as 0, never "-0".
        EXPECT_EQ(integerString(c.value), c.integer);
        EXPECT_EQ(decimalString(c.value, 3), c.threeDecimals);
    }
}

// A locale whose decimal separator is a comma must not leak into CSS text.
struct CommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(ColorTextTests, WritingAndReadingIgnoreTheGlobalLocale)
{
    // The new locale owns the facet and deletes it, so the bare new does not leak. The call
    // returns the locale it replaces, kept for the restore below.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    // Copied into a string because a later setlocale call may overwrite the buffer this pointer
    // refers to.
    const std::string previousC = std::setlocale(LC_NUMERIC, nullptr);
    bool haveCommaCLocale = false;
    // A locale built from a facet has no name, so installing it is not certain to change the C
    // locale, which is therefore set on its own. Installed locales differ between systems; the
    // first name that works is used.
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" }) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            haveCommaCLocale = true;
            break;
        }
    }
    // EXPECT and not ASSERT: a failure here must not return early, or the restoring calls below
    // would be skipped and later tests would run with comma decimals.
    EXPECT_EQ(decimalString(0.5, 3), "0.5");
    EXPECT_EQ(integerString(12.5), "13");
    EXPECT_EQ(readDecimal("0.25"), std::optional<double>(0.25));
    EXPECT_FALSE(readDecimal("0,25").has_value());
    std::setlocale(LC_NUMERIC, previousC.c_str());
    std::locale::global(previous);
    if (!haveCommaCLocale)
        GTEST_LOG_(INFO) << "no comma-decimal C locale installed; only the C++ global locale was exercised";
}

TEST(ColorTextTests, WhitespaceIncludesUnicodeSpaces)
{
    // Covers the ideographic space and the no-break space, which are several bytes long in UTF-8
    // and which a byte-wise isspace test would leave in place.
    EXPECT_EQ(trimmed("\u3000 \t#fff\n\u00A0"), "#fff");
    EXPECT_EQ(trimmed(" \u2028 "), "");
    const std::vector<std::string> expected { "1", "2", "3" };
    // A run of mixed spaces counts as one separator, and spaces at the ends add no empty pieces.
    EXPECT_EQ(splitOnWhitespace("  1\u00A02\u2003\u20033\n"), expected);
    EXPECT_TRUE(splitOnWhitespace(" \t ").empty());
    // A multi-byte character that is not a space stays whole.
    EXPECT_EQ(splitOnWhitespace("é\u00A0ü"), (std::vector<std::string> { "é", "ü" }));
}

} // namespace
} // namespace plivar::color_text
