// The long-name column of vlst: the text shown for a long name in a UTF-8
// locale and in another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/dos_error_printer.h"
#include "dos/base/shown_text.h"
#include "vlst/long_names.h"

namespace {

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
