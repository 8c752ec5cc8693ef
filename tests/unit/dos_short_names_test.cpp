#include <gtest/gtest.h>

#include "dos/short_names.h"

namespace {

struct alias_case {
    std::vector<std::string> host_names;
    std::string host;
    std::string expected;
};

TEST(ShortNames, HostNamesGetTheirDosNames) {
    const alias_case cases[] = {
        {{"readme.txt"}, "readme.txt", "README.TXT"},
        {{"Makefile"}, "Makefile", "MAKEFILE"},
        {{"archive.tar.gz"}, "archive.tar.gz", "ARCHIV~1.GZ"},
        {{"hot+cold"}, "hot+cold", "HOT_CO~1"},
        {{".profile"}, ".profile", "PROFIL~1"},
        {{"a b.txt", "a  b.txt"}, "a  b.txt", "AB~1.TXT"},  // byte order decides the numbers
        {{"a b.txt", "a  b.txt"}, "a b.txt", "AB~2.TXT"},
        {{"Readme", "README"}, "README", "README"},         // the earlier of two folds keeps it
        {{"Readme", "README"}, "Readme", "README~1"},
        {{"ab~1.txt", "a b.txt"}, "ab~1.txt", "AB~1.TXT"},  // a real 8.3 name is never displaced
        {{"ab~1.txt", "a b.txt"}, "a b.txt", "AB~2.TXT"},
        {{"..."}, "...", "_~1"},
        {{"long name.html"}, "long name.html", "LONGNA~1.HTM"},
        {{"x.y.z"}, "x.y.z", "XY~1.Z"},
        {{"trail."}, "trail.", "TRAIL~1"},
        {{"{ok}#1.c"}, "{ok}#1.c", "{OK}#1.C"},
    };
    for (const auto& c : cases) {
        dos::name_map names(c.host_names);
        const std::string* dos_name = names.dos_name(c.host);
        ASSERT_NE(dos_name, nullptr) << c.host;
        EXPECT_EQ(*dos_name, c.expected) << c.host;
        const std::string* back = names.host_name(c.expected);
        ASSERT_NE(back, nullptr) << c.expected;
        EXPECT_EQ(*back, c.host);
    }
}

TEST(ShortNames, AliasesStayWhenAnEntryGoesAway) {
    dos::name_map names({"a b.txt", "a  b.txt"});
    names.remove("AB~1.TXT");
    ASSERT_NE(names.host_name("AB~2.TXT"), nullptr);
    EXPECT_EQ(*names.host_name("AB~2.TXT"), "a b.txt");
    EXPECT_EQ(names.host_name("AB~1.TXT"), nullptr);
    // A new long name takes the first free number.
    EXPECT_EQ(names.add("a   b.txt"), "AB~1.TXT");
}

TEST(ShortNames, ValidShortNames) {
    EXPECT_TRUE(dos::is_valid_short_name("A"));
    EXPECT_TRUE(dos::is_valid_short_name("ABCDEFGH.IJK"));
    EXPECT_FALSE(dos::is_valid_short_name("ABCDEFGHI"));
    EXPECT_FALSE(dos::is_valid_short_name("A.BCDE"));
    EXPECT_FALSE(dos::is_valid_short_name("A."));
    EXPECT_FALSE(dos::is_valid_short_name(".A"));
    EXPECT_FALSE(dos::is_valid_short_name("A B"));
    EXPECT_FALSE(dos::is_valid_short_name("a"));
    EXPECT_FALSE(dos::is_valid_short_name("A.B.C"));
}

}  // namespace

namespace {

TEST(ShortNames, ManyNamesOfOneStemAreNumberedInOrder) {
    std::vector<std::string> hosts;
    for (int i = 0; i < 20000; ++i) hosts.push_back("report number " + std::to_string(100000 + i) + ".text");
    dos::name_map names(hosts);
    ASSERT_EQ(names.size(), hosts.size());
    EXPECT_EQ(*names.dos_name("report number 100000.text"), "REPORT~1.TEX");
    EXPECT_EQ(*names.dos_name("report number 100008.text"), "REPORT~9.TEX");
    EXPECT_EQ(*names.dos_name("report number 100009.text"), "REPOR~10.TEX");
    EXPECT_EQ(*names.dos_name("report number 100098.text"), "REPOR~99.TEX");
    EXPECT_EQ(*names.dos_name("report number 100099.text"), "REPO~100.TEX");
    EXPECT_EQ(*names.dos_name("report number 101098.text"), "REP~1099.TEX");
    EXPECT_EQ(*names.dos_name("report number 119999.text"), "RE~20000.TEX");
}

}  // namespace
