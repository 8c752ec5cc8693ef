// Outside text made safe for the terminal, in the characters the locale
// shows; typed text converted to the code page of an image drive. The code
// pages' characters come from iconv.
#include "dos/base/shown_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dos/base/codes.h"

namespace dos {
namespace {

constexpr const char* DEFAULT_CODE_PAGE = "850";
constexpr const char* HELP_CODE_PAGE = "437";

bool printable_ascii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// The length of the well-formed UTF-8 sequence at text[pos] (no overlong
// form, no surrogate, nothing above U+10FFFF) and its code point; 0 when
// the bytes there are no such sequence.
std::size_t utf8_sequence(std::string_view text, std::size_t pos, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() - pos < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if ((c & 0xC0) != 0x80) return 0;
        code = (code << 6) | (c & 0x3Fu);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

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
        out.assign(target, sizeof target - to_left);
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

bool all_printable_ascii(std::string_view text) {
    for (const char ch : text)
        if (!printable_ascii(static_cast<unsigned char>(ch))) return false;
    return true;
}

bool text_view::load(const std::string& code_page, byte_table& table) {
    converter to_utf8("UTF-8", iconv_name(code_page));
    if (!to_utf8.ok()) return false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const char byte = static_cast<char>(0x80 + i);
        std::string character;
        char32_t code = 0;
        // A byte the code page leaves undefined, or one that stands for a
        // control character, keeps no character: it is shown as "_".
        if (to_utf8.convert(std::string_view(&byte, 1), character) && !character.empty() &&
            utf8_sequence(character, 0, code) == character.size() && code >= 0xA0)
            table[i] = character;
    }
    return true;
}

text_view::text_view(bool utf8_locale, const std::string& code_page) : utf8_(utf8_locale), code_page_(code_page) {
    oem_known_ = load(code_page, oem_);
    (void)load(HELP_CODE_PAGE, help_);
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
        if (!utf8_) {
            out += SHOWN_INSTEAD;
            ++pos;
            continue;
        }
        if (source != text_source::host) {
            const std::string& character = table[c - 0x80];
            if (character.empty())
                out += SHOWN_INSTEAD;
            else
                out += character;
            ++pos;
            continue;
        }
        // Host text in a UTF-8 locale: a well-formed character stays,
        // but a C1 control (U+0080-U+009F) would act as one.
        char32_t code = 0;
        const std::size_t length = utf8_sequence(text, pos, code);
        if (length == 0) {
            out += SHOWN_INSTEAD;
            ++pos;
        } else {
            if (code < 0xA0)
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
    code_page = text;
    return true;
}

const text_view& terminal_view() {
    static const std::unique_ptr<const text_view> view = [] {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = ::nl_langinfo(CODESET);
        const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
        std::string code_page;
        std::string why;
        if (!code_page_setting(code_page, why)) code_page = DEFAULT_CODE_PAGE;  // refused at start-up
        return std::make_unique<const text_view>(utf8, code_page);
    }();
    return *view;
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
    for (const char c : shown_text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    return width;
}

void append_padded(std::string& out, std::string_view shown_text, std::size_t width) {
    out.append(shown_text);
    const std::size_t taken = shown_width(shown_text);
    if (taken < width) out.append(width - taken, ' ');
}

}  // namespace dos
