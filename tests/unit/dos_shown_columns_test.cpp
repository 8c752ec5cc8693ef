// What the terminal is shown of outside text, in columns: characters that act
// on the text (C1 controls, bidirectional overrides and isolates, zero-width
// and other format characters) never pass, in any source; combining marks
// take no column and wide characters two; code pages whose bytes below 80h
// are not ASCII, or that have characters of two bytes, are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/unit/dos_error_printer.h"
#include "dos/base/shown_text.h"

namespace {

using dos::text_source;

// Each view here is built for a terminal that takes UTF-8, so any "_" in the expected output comes
// from the character itself and not from the terminal. Host text is read as UTF-8, while dos text
// is read through the named code page, and a code-page character that passes comes out in its
// UTF-8 form.
TEST(ShownColumns, CharactersThatActOnTheTextAreShownAsUnderscores) {
    struct shown_case {
        const char* what;
        const char* code_page;
        text_source source;
        std::string in;
        std::string out;
    };
    const shown_case cases[] = {
        {"right-to-left override", "850", text_source::host, "a\xe2\x80\xae" "b", "a_b"},
        {"left-to-right isolate", "850", text_source::host, "a\xe2\x81\xa6" "b", "a_b"},
        {"zero width space", "850", text_source::host, "a\xe2\x80\x8b" "b", "a_b"},
        {"byte order mark", "850", text_source::host, "\xef\xbb\xbf" "a", "_a"},
        {"line separator", "850", text_source::host, "a\xe2\x80\xa8" "b", "a_b"},
        {"a tag character", "850", text_source::host, "a\xf3\xa0\x80\x81", "a_"},
        {"NEL, a C1 control", "850", text_source::host, "a\xc2\x85", "a_"},
        {"unassigned code point", "850", text_source::host, "a\xcd\xb8", "a_"},
        {"a combining mark stays", "850", text_source::host, "e\xcc\x81", "e\xcc\x81"},
        {"the soft hyphen stays", "850", text_source::host, "a\xc2\xad" "b", "a\xc2\xad" "b"},
        {"a wide character stays", "850", text_source::host, "\xe3\x81\x82", "\xe3\x81\x82"},
        {"1255: left-to-right mark", "1255", text_source::dos, "F\xfdH", "F_H"},
        {"1255: a Hebrew point stays", "1255", text_source::dos, "A\xd1", "A\xd7\x81"},
        {"1256: zero width joiner", "1256", text_source::dos, "I\x9eK", "I_K"},
        {"874: a Thai mark stays", "874", text_source::dos, "A\xd1" "B", "A\xe0\xb8\xb1" "B"},
    };
    for (const shown_case& c : cases) {
        const dos::text_view view(true, c.code_page);
        // The case's description is streamed after the check, so a failure names the case.
        EXPECT_EQ(view.shown(c.in, c.source), c.out) << c.what;
    }
}

// Widths count terminal columns, not bytes: a letter of two bytes takes one column, a combining
// mark takes none, and a wide character takes two.
TEST(ShownColumns, WidthIsWhatTheTerminalShows) {
    struct width_case {
        const char* what;
        std::string text;
        std::size_t columns;
    };
    const width_case cases[] = {
        {"ASCII", "readme.txt", 10},
        {"a letter of two bytes", "\xc3\x84nderung.txt", 12},
        {"a combining mark", "a\xe0\xb8\xb1" "b.txt", 6},
        {"two marks on one letter", "c\xe0\xb8\xb4\xe0\xb8\xb5" "e.txt", 6},
        {"wide characters", "\xe3\x81\x82\xe3\x81\x84.txt", 8},
    };
    for (const width_case& c : cases) {
        // Widths count columns.
        EXPECT_EQ(dos::shown_width(c.text), c.columns) << c.what;
        std::string padded;
        dos::append_padded(padded, c.text, 12);
        // Padding to 12 columns adds 12 minus the expected width in spaces, so the letter of two
        // bytes (13 bytes, 12 columns) gets none, and "a", a mark and "b.txt" (6 columns) get six.
        // Every case is at most 12 wide, so the count cannot wrap.
        EXPECT_EQ(padded, c.text + std::string(12 - c.columns, ' ')) << c.what;
    }
}

TEST(ShownColumns, OnlyCodePagesOfOneByteACharacterOverAsciiAreTaken) {
    struct setting_case {
        const char* value;
        // An empty string means the value is taken; for a refused value this holds the exact
        // reason expected.
        const char* why;  // "" when taken
    };
    const setting_case cases[] = {
        {"874", ""},
        {"1255", ""},
        {"1256", ""},
        {"1258", ""},
        {"500", "not a DOS code page: its bytes below 80h are not ASCII (04h is U+009C in it)"},
        {"1047", "not a DOS code page: its bytes below 80h are not ASCII (04h is U+009C in it)"},
        {"864", "not a DOS code page: its bytes below 80h are not ASCII (25h is U+066A in it)"},
        {"932", "not a code page of one byte a character (81h is not a character of its own)"},
        {"950", "not a code page of one byte a character (A1h is not a character of its own)"},
    };
    // The third argument of setenv replaces the earlier value, so each case sees only its own
    // setting.
    for (const setting_case& c : cases) {
        ::setenv("DOSCODEPAGE", c.value, 1);
        std::string code_page;
        std::string why;
        // The call returns true exactly when no reason is expected.
        EXPECT_EQ(dos::code_page_setting(code_page, why), *c.why == '\0') << c.value;
        EXPECT_EQ(why, c.why) << c.value;
        // A refused value leaves the default "850" in code_page instead of the value that was set.
        EXPECT_EQ(code_page, *c.why == '\0' ? c.value : "850") << c.value;
    }
    ::unsetenv("DOSCODEPAGE");
}

}  // namespace
