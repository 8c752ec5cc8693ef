#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "tests/unit/dos_error_printer.h"
#include "dos/base/short_names.h"

namespace {

std::string fold_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

struct alias_case {
    std::vector<std::string> host_names;
    std::string host;
    std::string expected;
};

TEST(ShortNames, HostNamesGetTheirDosNames) {
    const alias_case cases[] = {
        {{"readme.txt"}, "readme.txt", "README.TXT"},
        {{"Makefile"}, "Makefile", "MAKEFILE"},
        // Aliases: two characters of the base, four of the name's hash.
        {{"archive.tar.gz"}, "archive.tar.gz", "ARIBY7~1.GZ"},
        {{"hot+cold"}, "hot+cold", "HOOMT3~1"},
        {{".profile"}, ".profile", "PR8W6A~1"},
        {{"Long File Name.text"}, "Long File Name.text", "LOKLD3~1.TEX"},
        {{"report-2024.txt"}, "report-2024.txt", "REV3N4~1.TXT"},
        {{"a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.txt"}, "a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.txt", "A_DDBU~1.TXT"},
        {{"Readme", "README"}, "README", "README"},  // the earlier of two folds keeps it
        {{"Readme", "README"}, "Readme", "REHTC7~1"},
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

// The shape of an alias: which characters make the base and the extension.
TEST(ShortNames, AliasShape) {
    const struct {
        std::string host;
        std::string prefix;  // before the four hash digits
        std::string suffix;  // after them
    } cases[] = {
        {"...", "_", "~1"},                      // nothing but dots: empty base
        {"x.y.z", "XY", "~1.Z"},                 // the last dot starts the extension
        {"trail.", "TR", "~1"},                  // an empty extension is none
        {"long name.html", "LO", "~1.HTM"},      // extension cut to 3
        {"\xc3\xa9t\xc3\xa9.txt", "_T", "~1.TXT"},  // one UTF-8 sequence, one "_"
        {"\xff\xfe.x", "__", "~1.X"},            // each invalid byte is one "_"
        {"\xe2\x82", "__", "~1"},                // a cut sequence: two invalid bytes
        {"a\tb.t\x01x", "A_", "~1.T_X"},          // control characters
        {"..bash_history", "BA", "~1"},          // leading dots do not start an extension
        {"x.\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "X", "~1.___"},
    };
    for (const auto& c : cases) {
        const std::string alias = dos::alias_of(c.host);
        ASSERT_EQ(alias.size(), c.prefix.size() + 4 + c.suffix.size()) << alias;
        EXPECT_EQ(alias.substr(0, c.prefix.size()), c.prefix) << c.host;
        EXPECT_EQ(alias.substr(c.prefix.size() + 4), c.suffix) << c.host;
        for (char ch : alias) EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << c.host;
        dos::name_map names({c.host});
        ASSERT_NE(names.dos_name(c.host), nullptr);
        EXPECT_EQ(*names.dos_name(c.host), alias);
        EXPECT_TRUE(dos::is_valid_short_name(alias)) << alias;
    }
}

TEST(ShortNames, NonAsciiNamesAreNeverKept) {
    // Short enough to be 8.3 names if bytes above 7Eh were legal.
    for (const std::string host : {"caf\xc3\xa9.txt", "bad\xff.c", "\x7f", "a\x1b[2J"}) {
        EXPECT_FALSE(dos::is_valid_short_name(dos::upper_ascii(host))) << host;
        dos::name_map names({host});
        const std::string* dos_name = names.dos_name(host);
        ASSERT_NE(dos_name, nullptr);
        EXPECT_NE(dos_name->find("~1"), std::string::npos) << *dos_name;
    }
}

TEST(ShortNames, AnAliasDependsOnlyOnItsHostName) {
    const std::string expected = "REV3N4~1.TXT";
    // Same first two characters and extension, added around it or removed.
    const std::vector<std::vector<std::string>> directories = {
        {"report-2024.txt"},
        {"report-2023.txt", "report-2024.txt", "report-2025.txt"},
        {"report-2024.txt", "report-2025.txt", "re.txt", "Report-2024.txt"},
    };
    for (const auto& hosts : directories) {
        dos::name_map names(hosts);
        ASSERT_NE(names.dos_name("report-2024.txt"), nullptr);
        EXPECT_EQ(*names.dos_name("report-2024.txt"), expected);
    }
    // One gone from the directory leaves the other its name.
    dos::name_map names({"report-2024.txt", "report-2025.txt"});
    names.remove_at(names.find_dos(*names.dos_name("report-2025.txt")));
    EXPECT_EQ(*names.host_name(expected), "report-2024.txt");
}

TEST(ShortNames, CollisionsTakeTheNextNumberInByteOrder) {
    // The hash is of the whole name; two names whose aliases collide are
    // made by searching: the later in byte order takes ~2.
    std::string first, second;
    std::unordered_map<std::string, std::string> seen;
    for (int i = 0; i < 200000 && second.empty(); ++i) {
        const std::string host = "collide " + std::to_string(i) + ".txt";
        const std::string alias = dos::alias_of(host);
        auto [it, fresh] = seen.emplace(alias, host);
        if (!fresh) {
            first = it->second;
            second = host;
        }
    }
    ASSERT_FALSE(second.empty());
    if (second < first) std::swap(first, second);
    const std::string alias = dos::alias_of(first);
    std::string numbered = alias;
    numbered.replace(numbered.find("~1"), 2, "~2");
    dos::name_map both({second, first});
    EXPECT_EQ(*both.dos_name(first), alias);
    EXPECT_EQ(*both.dos_name(second), numbered);
    // When the earlier goes, the later keeps ~2.
    both.remove_at(both.find_dos(alias));
    EXPECT_EQ(*both.dos_name(second), numbered);
    // A kept 8.3 name is never displaced by an alias of the same text.
    dos::name_map kept({fold_lower(alias), first});
    EXPECT_EQ(*kept.dos_name(fold_lower(alias)), alias);
    EXPECT_EQ(*kept.dos_name(first), numbered);
}

TEST(ShortNames, HostNamesMatchExactlyThenWithoutCase) {
    dos::name_map names({"ux-scratch", "Mixed Case", "twin", "TWIN"});
    ASSERT_NE(names.host_name_like("ux-scratch"), nullptr);
    EXPECT_EQ(*names.host_name_like("UX-SCRATCH"), "ux-scratch");
    EXPECT_EQ(*names.host_name_like("MIXED CASE"), "Mixed Case");
    EXPECT_EQ(*names.host_name_like("twin"), "twin");
    EXPECT_EQ(*names.host_name_like("TWIN"), "TWIN");
    EXPECT_EQ(names.host_name_like("Twin"), nullptr);  // two fit: neither is guessed
    EXPECT_EQ(names.host_name_like("other"), nullptr);
    names.remove_at(names.find_host("TWIN"));
    EXPECT_EQ(*names.host_name_like("Twin"), "twin");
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

TEST(ShortNames, ManyLongNamesOfOneDirectory) {
    std::vector<std::string> hosts;
    for (int i = 0; i < 20000; ++i) hosts.push_back("report number " + std::to_string(100000 + i) + ".text");
    dos::name_map names(hosts);
    ASSERT_EQ(names.size(), hosts.size());
    for (const std::string& host : hosts) {
        const std::string* alias = names.dos_name(host);
        ASSERT_NE(alias, nullptr) << host;
        EXPECT_TRUE(dos::is_valid_short_name(*alias)) << *alias;
        EXPECT_EQ(*names.host_name(*alias), host);
    }
}

}  // namespace
