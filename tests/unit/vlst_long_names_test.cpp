// The long-name column of vlst: the option taken out of the command line,
// and the text shown for a long name in a UTF-8 locale and in another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/dos_error_printer.h"
#include "dos/base/shown_text.h"
#include "toolkit/long_names_option.h"
#include "vlst/long_names.h"

namespace {

TEST(LongNamesOption, TakenOutWhereverItStands) {
    struct row {
        std::vector<std::string> args;
        bool found;
        std::vector<std::string> left;
    };
    const row rows[] = {
        {{"vlst"}, false, {"vlst"}},
        {{"vlst", "--long-names"}, true, {"vlst"}},
        {{"vlst", "*.*", "--Long-Names", "/size"}, true, {"vlst", "*.*", "/size"}},
        {{"vlst", "--long-names", "--long-names", "/s"}, true, {"vlst", "/s"}},
        {{"vlst", "--long-name", "-long-names", "--long-names="}, false,
         {"vlst", "--long-name", "-long-names", "--long-names="}},
    };
    for (const row& r : rows) {
        std::vector<std::string> storage = r.args;
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(r.args.size());
        EXPECT_EQ(toolkit::take_long_names_option(argc, argv.data()), r.found);
        ASSERT_EQ(argc, static_cast<int>(r.left.size()));
        for (int i = 0; i < argc; ++i) EXPECT_EQ(argv[static_cast<std::size_t>(i)], r.left[static_cast<std::size_t>(i)]);
        EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
    }
}

TEST(LongNamesText, ControlsInvalidBytesAndLocale) {
    struct row {
        std::string text;
        std::string utf8;   // shown in a UTF-8 locale
        std::string other;  // shown in any other: each character outside ASCII as "_"
    };
    const row rows[] = {
        {"Keep Long Name.document", "Keep Long Name.document", "Keep Long Name.document"},
        {"r\xC3\xA9sum\xC3\xA9.txt", "r\xC3\xA9sum\xC3\xA9.txt", "r_sum_.txt"},
        {"ctl\x01\x1B[31m\x7F", "ctl__[31m_", "ctl__[31m_"},
        {"bad\xFF\xFEname", "bad__name", "bad__name"},
        {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5", "_ 5"},                    // a 3-byte character
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!", "_!"},                // a 4-byte character
        {"c1\xC2\x85" "end", "c1_end", "c1_end"},                       // U+0085, a C1 control
        {"cut\xE2\x82", "cut__", "cut__"},                             // a character cut short
        {"long\xC0\xAF", "long__", "long__"},                          // an overlong "/"
        {"sur\xED\xA0\x80", "sur___", "sur___"},                       // an encoded surrogate
        {"", "", ""},
    };
    for (const row& r : rows) {
        // As host text is shown: the long-name column goes through the
        // one filter every outside text takes to the terminal.
        EXPECT_EQ(dos::text_view(true, "850").shown(r.text, dos::text_source::host), r.utf8) << r.text;
        EXPECT_EQ(dos::text_view(false, "850").shown(r.text, dos::text_source::host), r.other) << r.text;
    }
}

}  // namespace
