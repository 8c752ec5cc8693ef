// Text on its way to the terminal and typed text on its way to a drive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/unit/dos_error_printer.h"
#include "dos/base/shown_text.h"

namespace {

using dos::text_source;

// One case: whether the terminal takes UTF-8, the code page for DOS bytes, where the text came
// from, the bytes given and the bytes expected on screen.
struct shown_case {
    const char* what;
    bool utf8;
    const char* code_page;
    text_source source;
    std::string in;
    std::string out;
};

// Every control byte, including the ESC of an escape sequence, tab, newline, NUL and DEL, becomes
// "_", so shown text cannot move the cursor or set the title. Help text is read as 437 whatever
// code page is set, which is why E5h gives two results. In host text each byte of an invalid
// sequence is one "_": a cut sequence of two bytes gives two, and a surrogate of three bytes gives
// three.
TEST(ShownText, EachByteAsTheTerminalMayShowIt) {
    const shown_case cases[] = {
        {"a plain name stays", true, "850", text_source::dos, "README.TXT", "README.TXT"},
        {"title and cursor escapes", true, "850", text_source::dos, "\x1b]0;PWN\x07\x1b[A", "_]0;PWN__[A"},
        {"tab, newline, return, DEL", true, "850", text_source::dos, "A\tB\nC\rD\x7f", "A_B_C_D_"},
        {"NUL inside", true, "850", text_source::dos, std::string("A\0B", 3), "A_B"},
        {"code page 850 letters", true, "850", text_source::dos, "\x8eNDERUNG.TXT", "\xc3\x84NDERUNG.TXT"},
        {"E5h in 850", true, "850", text_source::dos, "\xe5", "\xc3\x95"},
        {"E5h in the help texts' 437", true, "850", text_source::help, "\xe5", "\xcf\x83"},
        {"another code page", true, "866", text_source::dos, "\x80", "\xd0\x90"},
        {"a code page iconv does not know", true, "99999", text_source::dos, "\x8e" "A", "_A"},
        {"not UTF-8: high bytes as _", false, "850", text_source::dos, "\x8eNDERUNG", "_NDERUNG"},
        {"not UTF-8: help text too", false, "850", text_source::help, "\xe5", "_"},
        {"host UTF-8 stays", true, "850", text_source::host, "j\xc3\xbcrgen", "j\xc3\xbcrgen"},
        {"host C1 control (CSI)", true, "850", text_source::host, "a\xc2\x9b" "2J", "a_2J"},
        {"host invalid byte", true, "850", text_source::host, "a\xff" "b", "a_b"},
        {"host cut sequence", true, "850", text_source::host, "a\xe2\x82", "a__"},
        {"host overlong slash", true, "850", text_source::host, "\xc0\xaf", "__"},
        {"host surrogate", true, "850", text_source::host, "\xed\xa0\x80", "___"},
        {"host in a C locale: a character a _", false, "850", text_source::host, "j\xc3\xbcrgen\x1b", "j_rgen_"},
        {"host in a C locale: an invalid byte a _", false, "850", text_source::host, "a\xed\xa0\x80" "b", "a___b"},
    };
    for (const shown_case& c : cases) {
        const dos::text_view view(c.utf8, c.code_page);
        EXPECT_EQ(view.shown(c.in, c.source), c.out) << c.what;
    }
}

// The quick test of plain text, which decides whether the filter runs at
// all: every byte value at every place of a text that reads a word at a
// time and then byte by byte, against the byte-wise rule (20h-7Eh only).
TEST(ShownText, PlainTextTestMissesNoByte) {
    // The lengths sit on both sides of 8 and 16, so the changed byte falls in a whole word, in the
    // tail, or in a text too short for a word.
    for (std::size_t length : {1u, 7u, 8u, 9u, 16u, 19u}) {
        for (std::size_t at = 0; at < length; ++at) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                // Every other byte is a plain 'A', so the answer depends only on the byte placed
                // at `at`.
                std::string text(length, 'A');
                text[at] = static_cast<char>(byte);
                const bool plain = byte >= 0x20 && byte < 0x7F;
                // ASSERT stops at the first wrong byte rather than reporting thousands of the
                // 15360 checks.
                ASSERT_EQ(dos::all_printable_ascii(text), plain) << "byte " << byte << " at " << at << " of " << length;
            }
        }
    }
    // Neighbours that borrow from each other in the word test: 20h after
    // 1Fh, 7Fh beside 80h, a space run with one control in it.
    EXPECT_FALSE(dos::all_printable_ascii(std::string("\x1f\x20\x20\x20\x20\x20\x20\x20", 8)));
    EXPECT_FALSE(dos::all_printable_ascii(std::string("AAAAAA\x7f\x80", 8)));
    EXPECT_TRUE(dos::all_printable_ascii(std::string("~~~~~~~~ !!!!!!!", 16)));
    // An empty text counts as plain.
    EXPECT_TRUE(dos::all_printable_ascii(""));
}

// Typed UTF-8 goes the other way, into code-page bytes. A character the code page lacks, an
// invalid byte, or any high byte when the terminal is not UTF-8 becomes 7Fh; control bytes pass
// unchanged.
TEST(ShownText, TypedTextInTheCodePage) {
    struct typed_case {
        const char* what;
        bool utf8;
        const char* code_page;
        std::string in;
        std::string out;
    };
    const typed_case cases[] = {
        {"ASCII stays", true, "850", "A:\\SUB\\*.TXT", "A:\\SUB\\*.TXT"},
        {"a letter of 850", true, "850", "A:\\\xc3\x84NDERUNG.TXT", "A:\\\x8eNDERUNG.TXT"},
        {"lower case stays lower", true, "850", "\xc3\xa4", "\x84"},
        {"a letter 850 lacks", true, "850", "\xce\xa9.TXT", "\x7f.TXT"},
        {"the same letter in 437", true, "437", "\xce\xa9.TXT", "\xea.TXT"},
        {"an invalid byte", true, "850", "A\xff", "A\x7f"},
        {"not UTF-8: every high byte", false, "850", "\xc3\x84", "\x7f\x7f"},
        {"control bytes are matched as typed", true, "850", "A\x1b" "B", "A\x1b" "B"},
    };
    for (const typed_case& c : cases) {
        const dos::text_view view(c.utf8, c.code_page);
        EXPECT_EQ(view.typed_to_code_page(c.in), c.out) << c.what;
    }
}

// A name is one part of a shown path, whatever it holds: a backslash or "/"
// in it is "_" (..\..\WINDOWS is one name, never three parts of a path).
TEST(ShownText, ANameIsOnePartOfAPath) {
    // Both separators become "_". Other bytes, even an encoded surrogate, are left exactly as they
    // are by this function.
    EXPECT_EQ(dos::path_part_text("..\\..\\WINDOWS\\SYSTEM32"), ".._.._WINDOWS_SYSTEM32");
    EXPECT_EQ(dos::path_part_text("a/b\\c"), "a_b_c");
    EXPECT_EQ(dos::path_part_text("\xc3\xa9t\xc3\xa9 2024.doc"), "\xc3\xa9t\xc3\xa9 2024.doc");
    EXPECT_EQ(dos::path_part_text("ab.\xed\xa0\x80" "b"), "ab.\xed\xa0\x80" "b");
}

TEST(ShownText, WidthCountsCharacters) {
    EXPECT_EQ(dos::shown_width("abc"), 3u);
    // Thirteen bytes, but the first letter takes two bytes and one column, giving 12.
    EXPECT_EQ(dos::shown_width("\xc3\x84nderung.txt"), 12u);
    EXPECT_EQ(dos::shown_width("\xe2\x95\x92"), 1u);
    std::string out = "[";
    // The text is three bytes but two columns wide, so three spaces bring it to 5 columns.
    dos::append_padded(out, "\xc3\x84" "b", 5);
    EXPECT_EQ(out, "[\xc3\x84" "b   ");
    out.clear();
    // Text wider than the width is neither cut nor padded.
    dos::append_padded(out, "LONGERNAME.TXT", 12);
    EXPECT_EQ(out, "LONGERNAME.TXT");
}

// An unset or empty variable is taken and gives 850. A prefix, a space, or a number that is not
// taken is refused, with 850 kept and a reason given.
TEST(ShownText, CodePageSetting) {
    struct setting_case {
        const char* value;  // nullptr: unset
        bool ok;
        const char* code_page;
    };
    const setting_case cases[] = {
        {nullptr, true, "850"}, {"", true, "850"},     {"437", true, "437"},   {"866", true, "866"},
        {"CP437", false, "850"}, {"99999", false, "850"}, {"123456", false, "850"}, {"8 5", false, "850"},
    };
    for (const setting_case& c : cases) {
        if (c.value == nullptr)
            ::unsetenv("DOSCODEPAGE");
        else
            ::setenv("DOSCODEPAGE", c.value, 1);
        std::string code_page;
        std::string why;
        EXPECT_EQ(dos::code_page_setting(code_page, why), c.ok) << (c.value ? c.value : "unset");
        EXPECT_EQ(code_page, c.code_page) << (c.value ? c.value : "unset");
        // The reason is empty exactly when the setting is taken.
        EXPECT_EQ(why.empty(), c.ok) << (c.value ? c.value : "unset");
    }
    ::unsetenv("DOSCODEPAGE");
}

}  // namespace
