// Outside text made safe for the terminal, in the characters the locale
// shows; typed text converted to the code page of an image drive. The code
// pages' characters come from iconv, what a terminal shows of a character
// from unicode_text.h.
#include "dos/base/shown_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dos/base/ascii_case.h"
#include "dos/base/codes.h"
#include "dos/base/unicode_text.h"
#include "dos/base/utf8.h"

namespace dos {
namespace {

constexpr const char* DEFAULT_CODE_PAGE = "850";
constexpr const char* HELP_CODE_PAGE = "437";

bool printable_ascii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// Whether a terminal shows c as a character of its own width.
bool shows(char32_t c) { return character_columns(c) >= 0; }

// The iconv name of a code page number.
std::string iconv_name(const std::string& code_page) { return "CP" + code_page; }

// One iconv conversion, held for as long as a text view uses it.
class converter {
public:
    converter(const std::string& to, const std::string& from) : cd_(::iconv_open(to.c_str(), from.c_str())) {}
    ~converter() {
        if (ok()) ::iconv_close(cd_);
    }
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in, as one character; false when it does not convert
    // whole (no such character, or more than fits).
    bool convert(std::string_view in, std::string& out) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
        char source[8];
        char target[16];
        if (in.size() > sizeof source) return false;
        std::memcpy(source, in.data(), in.size());
        char* from = source;
        std::size_t from_left = in.size();
        char* to = target;
        std::size_t to_left = sizeof target;
        if (::iconv(cd_, &from, &from_left, &to, &to_left) == static_cast<std::size_t>(-1) || from_left != 0)
            return false;
        // What the converter holds back (a letter of 1255 or 1258 waits for
        // a combining mark to join) comes out at the end of the text.
        if (::iconv(cd_, nullptr, nullptr, &to, &to_left) == static_cast<std::size_t>(-1)) return false;
        out.assign(target, sizeof target - to_left);
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string path_part_text(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '\\' || c == '/') c = SHOWN_INSTEAD;
    return out;
}

bool all_printable_ascii(std::string_view text) {
    // Eight bytes at a time: a word holds a byte outside 20h-7Eh when one
    // has its high bit set, one is below 20h, or one is 7Fh (the tests of a
    // byte below n, and of a zero byte in w ^ 7F7F..., exact for n <= 80h).
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, text.data() + i, 8);
        const std::uint64_t below_space = (w - ones * 0x20) & ~w & highs;
        const std::uint64_t del = w ^ (ones * 0x7F);
        const std::uint64_t is_del = (del - ones) & ~del & highs;
        if (((w & highs) | below_space | is_del) != 0) return false;
    }
    for (; i < text.size(); ++i)
        if (!printable_ascii(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

bool text_view::load(const std::string& code_page, byte_table& table, character_table* characters) {
    converter to_utf8("UTF-8", iconv_name(code_page));
    if (!to_utf8.ok()) return false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const char byte = static_cast<char>(0x80 + i);
        std::string character;
        char32_t code = 0;
        if (!to_utf8.convert(std::string_view(&byte, 1), character) || character.empty() ||
            utf8_sequence(character, 0, code) != character.size())
            continue;  // undefined: no character
        if (characters != nullptr) (*characters)[i] = code;
        // A byte that stands for a control or format character is shown
        // as "_".
        if (shows(code)) table[i] = character;
    }
    return true;
}

text_view::text_view(bool utf8_locale, const std::string& code_page) : utf8_(utf8_locale), code_page_(code_page) {
    // A code page the converter does not know leaves its table empty: every
    // byte 80h-FFh is then shown as "_".
    (void)load(code_page, oem_, &oem_characters_);
    (void)load(HELP_CODE_PAGE, help_, nullptr);
    // Each letter of the code page whose lower-case letter it also holds
    // (among 80h-FFh: an ASCII letter would read as another name) goes to
    // that byte.
    for (std::size_t i = 0; i < oem_lower_.size(); ++i) {
        oem_lower_[i] = static_cast<unsigned char>(0x80 + i);
        const char32_t c = oem_characters_[i];
        if (c == 0) continue;
        const char32_t lower = lower_case(c);
        if (lower == c) continue;
        for (std::size_t k = 0; k < oem_characters_.size(); ++k) {
            if (oem_characters_[k] != lower) continue;
            oem_lower_[i] = static_cast<unsigned char>(0x80 + k);
            break;
        }
    }
}

std::string text_view::lower_case_name(std::string_view name) const {
    std::string out(name);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        c = b < 0x80 ? lower_ascii(c) : static_cast<char>(oem_lower_[b - 0x80]);
    }
    return out;
}

void text_view::append(std::string& out, std::string_view text, text_source source) const {
    const byte_table& table = source == text_source::help ? help_ : oem_;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            out += printable_ascii(c) ? static_cast<char>(c) : SHOWN_INSTEAD;
            ++pos;
            continue;
        }
        if (source != text_source::host) {  // a byte a character
            const std::string& character = table[c - 0x80];
            if (!utf8_ || character.empty())
                out += SHOWN_INSTEAD;
            else
                out += character;
            ++pos;
            continue;
        }
        // Host text, one character (or invalid byte) at a time: in a UTF-8
        // locale a well-formed character stays, but a C1 control, a
        // bidirectional override or another format character would act on
        // the text, and one the terminal cannot show would take no column
        // it knows.
        char32_t code = 0;
        const std::size_t length = utf8_sequence(text, pos, code);
        if (length == 0) {
            out += SHOWN_INSTEAD;
            ++pos;
        } else {
            if (!utf8_ || !shows(code))
                out += SHOWN_INSTEAD;
            else
                out.append(text.substr(pos, length));
            pos += length;
        }
    }
}

std::string text_view::shown(std::string_view text, text_source source) const {
    std::string out;
    out.reserve(text.size());
    append(out, text, source);
    return out;
}

std::string text_view::typed_to_code_page(std::string_view typed) const {
    std::string out;
    out.reserve(typed.size());
    std::unique_ptr<converter> to_code_page;
    for (std::size_t pos = 0; pos < typed.size();) {
        const auto c = static_cast<unsigned char>(typed[pos]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++pos;
            continue;
        }
        char32_t code = 0;
        const std::size_t length = utf8_ ? utf8_sequence(typed, pos, code) : 0;
        if (length == 0) {  // not a character of the locale's set
            out += UNMATCHABLE;
            ++pos;
            continue;
        }
        if (!to_code_page) to_code_page = std::make_unique<converter>(iconv_name(code_page_), "UTF-8");
        std::string byte;
        if (to_code_page->ok() && to_code_page->convert(typed.substr(pos, length), byte) && byte.size() == 1 &&
            static_cast<unsigned char>(byte[0]) >= 0x80)
            out += byte;
        else
            out += UNMATCHABLE;
        pos += length;
    }
    return out;
}

// Whether the code page iconv knows as iconv_name(code_page) is one the
// tools can use: each of its bytes below 80h is that ASCII character (so
// that "\", ".", "*" and the letters of names are what they are in DOS), and
// each byte from 80h is one character of its own, or none (no byte begins a
// character of two, as in the double-byte code pages such as 932). why says
// which byte is not.
bool single_byte_ascii_code_page(const std::string& code_page, std::string& why) {
    const iconv_t cd = ::iconv_open("UTF-32LE", iconv_name(code_page).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    const auto hex = [](unsigned value, int digits) {
        char text[16];
        std::snprintf(text, sizeof text, "%0*X", digits, value);
        return std::string(text);
    };
    bool usable = true;
    for (unsigned byte = 0; byte < 0x100 && usable; ++byte) {
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(byte);
        char* from = &in;
        std::size_t from_left = 1;
        unsigned char out[16];
        char* to = reinterpret_cast<char*>(out);
        std::size_t to_left = sizeof out;
        bool converted = ::iconv(cd, &from, &from_left, &to, &to_left) != static_cast<std::size_t>(-1);
        const int error = errno;
        // A character held back for a combining mark comes out at the end.
        if (converted) converted = ::iconv(cd, nullptr, nullptr, &to, &to_left) != static_cast<std::size_t>(-1);
        const std::size_t units = (sizeof out - to_left) / 4;
        const char32_t code = units == 0 ? 0 : static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
        if (byte < 0x80) {
            if (!converted || units != 1 || code != byte) {
                why = "not a DOS code page: its bytes below 80h are not ASCII (" + hex(byte, 2) + "h is " +
                      (converted && units == 1 ? "U+" + hex(static_cast<unsigned>(code), 4) : std::string("no character")) +
                      " in it)";
                usable = false;
            }
        } else if (!converted ? error == EINVAL : units != 1) {
            // EINVAL: the byte is the start of a longer character.
            why = "not a code page of one byte a character (" + hex(byte, 2) + "h is not a character of its own)";
            usable = false;
        }
    }
    ::iconv_close(cd);
    return usable;
}

bool code_page_setting(std::string& code_page, std::string& why) {
    const char* value = std::getenv("DOSCODEPAGE");
    code_page = DEFAULT_CODE_PAGE;
    if (value == nullptr || *value == '\0') return true;
    const std::string text(value);
    bool number = text.size() <= 5;
    for (const char c : text) number = number && c >= '0' && c <= '9';
    if (!number) {
        why = "not a code page number (437, 850, 852, 866, ...)";
        return false;
    }
    if (!converter("UTF-8", iconv_name(text)).ok()) {
        why = "a code page this system does not know";
        return false;
    }
    if (!single_byte_ascii_code_page(text, why)) return false;
    code_page = text;
    return true;
}

const code_page_choice& run_code_page() {
    static const code_page_choice choice = [] {
        code_page_choice c;
        c.taken = code_page_setting(c.code_page, c.why);
        return c;
    }();
    return choice;
}

const text_view& terminal_view() {
    static const std::unique_ptr<const text_view> view = [] {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = ::nl_langinfo(CODESET);
        const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
        // A refused code page ends the run at its start; until then 850.
        return std::make_unique<const text_view>(utf8, run_code_page().code_page);
    }();
    return *view;
}

std::string lower_case_name(std::string_view name) {
    if (all_printable_ascii(name)) return lower_ascii(std::string(name));
    return terminal_view().lower_case_name(name);
}

void append_shown(std::string& out, std::string_view text, text_source source) {
    if (all_printable_ascii(text)) {
        out.append(text);
        return;
    }
    terminal_view().append(out, text, source);
}

std::string shown(std::string_view text, text_source source) {
    std::string out;
    append_shown(out, text, source);
    return out;
}

std::size_t shown_width(std::string_view shown_text) {
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < shown_text.size();) {
        char32_t code = 0;
        const std::size_t length = utf8_sequence(shown_text, pos, code);
        if (length == 0) {  // never in shown text: a byte a column
            ++width;
            ++pos;
            continue;
        }
        const int columns = character_columns(code);
        width += columns < 0 ? 1 : static_cast<std::size_t>(columns);
        pos += length;
    }
    return width;
}

void append_padded(std::string& out, std::string_view shown_text, std::size_t width) {
    out.append(shown_text);
    const std::size_t taken = shown_width(shown_text);
    if (taken < width) out.append(width - taken, ' ');
}

}  // namespace dos
