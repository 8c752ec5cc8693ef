// Digit grouping and the byte-count fields of the listing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vlst/group_digits.h"

namespace {

struct grouping_case {
    const char* source;
    char mode;
    const char* expected;
    int result;
};

const grouping_case grouping_cases[] = {
    // Right-aligned fields keep their width while blanks remain.
    {"    1234567", 'r', "  1,234,567", 1},
    {"        100", 'r', "        100", 1},
    {"       1000", 'R', "      1,000", 1},
    {"    123456789", 'r', "  123,456,789", 1},
    {"   -1234567", 'r', " -1,234,567", 1},
    {"      -1000", 'r', "     -1,000", 1},
    {"          0", 'r', "          0", 1},
    // A number with no room for its commas: "*" at the start, result 0.
    {"1234", 'r', "*234", 0},
    {" -1234", 'r', "-1,234", 1},
    {"-1234", 'r', "*,234", 0},
    // 64-bit values.
    {"    9223372036854775807", 'r', "*23,372,036,854,775,807", 0},
    {"      9223372036854775807", 'r', "9,223,372,036,854,775,807", 1},
    {"      -9223372036854775807", 'r', "-9,223,372,036,854,775,807", 1},
    // Numbers that start a text: the rest moves right.
    {"12345678 bytes free out of ", 'l', "12,345,678 bytes free out of ", 1},
    {"123 bytes", 'l', "123 bytes", 1},
    {"1234", 'L', "1,234", 1},
    {"-1234567x", 'l', "-1,234,567x", 1},
    {"  999999 y", 'l', "  999,999 y", 1},
    {"18446744073709551615 bytes total.\n", 'l', "18,446,744,073,709,551,615 bytes total.\n", 1},
    // No digits, or a character that ends the scan before them.
    {"abc 1234", 'r', "abc 1234", 1},
    {"- 1234", 'l', "- 1234", 1},
    {"", 'r', "", 1},
    // Any other mode copies.
    {"    1234567", 'x', "    1234567", 1},
};

TEST(VlstGroupDigits, Table) {
    for (const grouping_case& c : grouping_cases) {
        std::string dest = "garbage";
        int result = vlst::group_digits(c.source, c.mode, dest);
        EXPECT_EQ(dest, c.expected) << "source '" << c.source << "' mode " << c.mode;
        EXPECT_EQ(result, c.result) << "source '" << c.source << "' mode " << c.mode;
    }
}

TEST(VlstGroupDigits, InPlace) {
    std::string text = "    1234567";
    EXPECT_EQ(vlst::group_digits(text, 'r', text), 1);
    EXPECT_EQ(text, "  1,234,567");
    text = "1234567 bytes";
    EXPECT_EQ(vlst::group_digits(text, 'l', text), 1);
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
