// Text from outside the program on its way to the terminal, and typed text on
// its way to a DOS drive.
//
// Names on a drive, arguments, environment values and the lines of a help
// file are data: whatever bytes they hold, none of them may act on the
// terminal. Every byte below 20h and 7Fh becomes "_". Bytes 80h-FFh are
// characters of the text's own character set:
//  - DOS text (names and paths of image drives, help files) is in the OEM
//    code page: 850 unless DOSCODEPAGE names another (437, 852, 866, ...);
//  - the tools' own help texts are code page 437;
//  - host text (arguments, environment values, host paths) is in the
//    locale's character set.
// When the locale's character set is UTF-8 they are shown as their
// characters in UTF-8; in any other locale as "_". A byte the code page
// leaves undefined, an invalid UTF-8 sequence, and a character that acts on
// the text instead of showing (a C1 control, a bidirectional override or
// isolate, a zero-width space or joiner, another format character) or that
// the terminal cannot show are "_" in every locale. Host text is UTF-8 as
// utf8.h decodes it: in a locale that is not UTF-8 each of its characters
// outside ASCII is one "_", and so is each invalid byte. Text written this
// way is printable ASCII or UTF-8; its width on the screen is what a
// terminal gives its characters (a combining mark none, a wide character
// two: unicode_text.h, the same in every locale), which shown_width counts
// and append_padded pads by.
//
// The code pages taken are those whose bytes below 80h are ASCII and whose
// every byte is one character (or none): DOS names and paths need "\", "."
// and the letters where DOS has them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace dos {

enum class text_source {
    dos,   // the OEM code page
    help,  // code page 437
    host,  // the locale's character set
};

// The character the terminal gets for a byte that may not reach it.
constexpr char SHOWN_INSTEAD = '_';
// What a typed character the code page lacks becomes: a byte no name
// on a drive holds, so that it matches nothing.
constexpr char UNMATCHABLE = 0x7F;

// How one terminal shows text: whether its locale is UTF-8, and what the
// code pages' bytes 80h-FFh are in UTF-8 (read from iconv when made).
class text_view {
public:
    // code_page: the OEM code page's number ("850"). A code page iconv does
    // not know leaves its bytes 80h-FFh shown as "_".
    text_view(bool utf8_locale, const std::string& code_page);

    bool utf8_locale() const { return utf8_; }

    // Appends text, as the terminal may show it, to out.
    void append(std::string& out, std::string_view text, text_source source) const;
    std::string shown(std::string_view text, text_source source) const;

    // Typed text (the locale's character set) in the OEM code page: ASCII
    // stays, every other character becomes its code page byte, or
    // UNMATCHABLE when the code page lacks it or the locale is not UTF-8.
    std::string typed_to_code_page(std::string_view typed) const;

    // The character byte stands for in the OEM code page (ASCII below 80h);
    // 0 for a byte 80h-FFh the code page leaves undefined.
    char32_t code_page_character(unsigned char byte) const {
        return byte < 0x80 ? static_cast<char32_t>(byte) : oem_characters_[byte - 0x80];
    }

    // name (an 8.3 name in the OEM code page) with its letters in lower
    // case: the ASCII ones, and those of the code page whose lower-case
    // letter it also holds ("CAF\x90.DAT" in 850 is "caf\x82.dat", café.dat).
    std::string lower_case_name(std::string_view name) const;

private:
    using byte_table = std::array<std::string, 128>;  // UTF-8 of 80h-FFh, "" when undefined
    using character_table = std::array<char32_t, 128>;  // the characters of 80h-FFh, 0 when undefined
    static bool load(const std::string& code_page, byte_table& table, character_table* characters);

    bool utf8_ = false;
    std::string code_page_;
    byte_table oem_;
    byte_table help_;
    character_table oem_characters_{};
    std::array<unsigned char, 128> oem_lower_{};  // the lower-case byte of each of 80h-FFh
};

// The view of this run's terminal: the locale of LC_ALL, LC_CTYPE or LANG
// and the code page of this run (run_code_page), read when first needed.
const text_view& terminal_view();

// The OEM code page DOSCODEPAGE names ("850" when unset). Returns false and
// sets why when it is not a code page number iconv knows, or a code page
// whose bytes below 80h are not ASCII (EBCDIC ones such as 500 and 1047) or
// that has characters of more than one byte (932, ...).
bool code_page_setting(std::string& code_page, std::string& why);

// The code page of this run: DOSCODEPAGE checked by code_page_setting once,
// the first time it is asked for (the program's start, which reports a
// refusal and ends the run), and kept.
struct code_page_choice {
    bool taken = true;      // false: refused, for the reason why
    std::string code_page;  // "850" when refused
    std::string why;
};
const code_page_choice& run_code_page();

// name (an 8.3 name in this run's code page) with its letters in lower
// case, as text_view::lower_case_name.
std::string lower_case_name(std::string_view name);

// text as this run's terminal may show it.
std::string shown(std::string_view text, text_source source = text_source::dos);
void append_shown(std::string& out, std::string_view text, text_source source = text_source::dos);

// A name from a drive as one part of a path or of a listing's name column:
// a "\" or "/" in it (a host name may hold "\") is SHOWN_INSTEAD, so that a
// shown path never has more parts than the path it stands for.
std::string path_part_text(std::string_view name);

// True when text is printable ASCII only: every terminal shows it as it is.
bool all_printable_ascii(std::string_view text);

// The screen width of shown text: the columns a terminal gives its
// characters (character_columns: none for a combining mark, two for a wide
// character), the same in every locale.
std::size_t shown_width(std::string_view shown_text);
// Appends shown_text to out and blanks up to width columns.
void append_padded(std::string& out, std::string_view shown_text, std::size_t width);

}  // namespace dos
