// Digit grouping and the byte-count fields of the listing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vlst/group_digits.h"

namespace {

constexpr auto FIELD = vlst::number_place::field;
constexpr auto START = vlst::number_place::start;

struct grouping_case {
    const char* source;
    vlst::number_place place;
    const char* expected;
    bool fits;
};

const grouping_case grouping_cases[] = {
    // Right-aligned fields keep their width while blanks remain.
    {"    1234567", FIELD, "  1,234,567", true},
    {"        100", FIELD, "        100", true},
    {"       1000", FIELD, "      1,000", true},
    {"    123456789", FIELD, "  123,456,789", true},
    {"   -1234567", FIELD, " -1,234,567", true},
    {"      -1000", FIELD, "     -1,000", true},
    {"          0", FIELD, "          0", true},
    // A number with no room for its commas: "*" at the start, and no fit.
    {"1234", FIELD, "*234", false},
    {" -1234", FIELD, "-1,234", true},
    {"-1234", FIELD, "*,234", false},
    // 64-bit values.
    {"    9223372036854775807", FIELD, "*23,372,036,854,775,807", false},
    {"      9223372036854775807", FIELD, "9,223,372,036,854,775,807", true},
    {"      -9223372036854775807", FIELD, "-9,223,372,036,854,775,807", true},
    // Numbers that start a text: the rest moves right.
    {"12345678 bytes free out of ", START, "12,345,678 bytes free out of ", true},
    {"123 bytes", START, "123 bytes", true},
    {"1234", START, "1,234", true},
    {"-1234567x", START, "-1,234,567x", true},
    {"  999999 y", START, "  999,999 y", true},
    {"18446744073709551615 bytes total.\n", START, "18,446,744,073,709,551,615 bytes total.\n", true},
    // No digits, or a character that ends the scan before them.
    {"abc 1234", FIELD, "abc 1234", true},
    {"- 1234", START, "- 1234", true},
    {"", FIELD, "", true},
};

TEST(VlstGroupDigits, Table) {
    for (const grouping_case& c : grouping_cases) {
        std::string dest = "garbage";
        const bool fits = vlst::group_digits(c.source, c.place, dest);
        EXPECT_EQ(dest, c.expected) << "source '" << c.source << "'";
        EXPECT_EQ(fits, c.fits) << "source '" << c.source << "'";
    }
}

TEST(VlstGroupDigits, InPlace) {
    std::string text = "    1234567";
    EXPECT_TRUE(vlst::group_digits(text, FIELD, text));
    EXPECT_EQ(text, "  1,234,567");
    text = "1234567 bytes";
    EXPECT_TRUE(vlst::group_digits(text, START, text));
    EXPECT_EQ(text, "1,234,567 bytes");
}

struct field_case {
    std::int64_t value;
    const char* expected;
};

const field_case field_cases[] = {
    {0, "          0"},
    {3000, "      3,000"},
    {99999999, " 99,999,999"},
    {100000000, "  100,000,000"},
    {123456789, "  123,456,789"},
    {2147483647, "2,147,483,647"},
    {9999999999, "9,999,999,999"},
    // Too wide even for 13 characters: the field widens instead of "*".
    {10000000000, "10,000,000,000"},
    {5497558138880, "5,497,558,138,880"},
    {INT64_MAX, "9,223,372,036,854,775,807"},
};

TEST(VlstGroupDigits, CountFields) {
    for (const field_case& c : field_cases)
        EXPECT_EQ(vlst::count_field(c.value), c.expected) << c.value;
}

}  // namespace
