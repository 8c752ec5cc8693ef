// The long-name column of vlst: the option that asks for it, and the text
// shown in it.
#include "vlst/long_names.h"

#include <cstdint>
#include <string_view>

namespace vlst {

namespace {

bool same_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// The length of the complete, shortest-form UTF-8 character at text[i]
// (surrogates excluded) and its code point; 0 when the byte starts none.
std::size_t utf8_character(const std::string& text, std::size_t i, std::uint32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool names_utf8(std::string_view locale) {
    for (std::size_t i = 0; i < locale.size(); ++i) {
        if (locale[i] != '.') continue;
        std::string codeset;
        for (std::size_t k = i + 1; k < locale.size() && locale[k] != '@'; ++k) {
            char c = locale[k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != '-') codeset += c;
        }
        return codeset == "utf8";
    }
    return false;
}

}  // namespace

bool take_long_names_option(int& argc, char** argv) {
    bool found = false;
    int kept = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && same_ignoring_case(argv[i], LONG_NAMES_OPTION)) {
            found = true;
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (argc > 0) {
        argv[kept] = nullptr;
        argc = kept;
    }
    return found;
}

bool utf8_locale(const std::string& lc_all, const std::string& lc_ctype, const std::string& lang) {
    if (!lc_all.empty()) return names_utf8(lc_all);
    if (!lc_ctype.empty()) return names_utf8(lc_ctype);
    return names_utf8(lang);
}

std::string shown_long_name(const std::string& text, bool utf8) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = c >= 0x80 ? utf8_character(text, i, code) : 0;
        if (length == 0) {
            out += '_';  // a control character or a byte that starts no character
            ++i;
            continue;
        }
        // One "_" for a whole character the screen may not show: a C1
        // control, or any character outside ASCII in another locale.
        if (utf8 && code >= 0xA0)
            out.append(text, i, length);
        else
            out += '_';
        i += length;
    }
    return out;
}

}  // namespace vlst
