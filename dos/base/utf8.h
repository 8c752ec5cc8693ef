// UTF-8, both ways: the one decoder of text that should be UTF-8 (host
// names, typed names, long names), and the encoding of code points the
// layer reads in UTF-16 (long names on a FAT volume, a VHD's parent name).
//
// Decoding is strict: a sequence counts only when it is well formed (no
// overlong form, no surrogate such as ED A0 80, nothing above U+10FFFF, no
// sequence cut short). Every other byte is one invalid byte, a character of
// its own wherever text is counted, shown or matched: aliases make one "_"
// of it, the terminal is shown one "_", a pattern matches it with one "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// The length of the well-formed UTF-8 sequence at text[pos] (pos <
// text.size()) and its code point in code; 0 when the byte there begins no
// such sequence: it is then one invalid byte.
inline std::size_t utf8_sequence(std::string_view text, std::size_t pos, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t min = 0;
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
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// An invalid byte of decoded text, kept as a value no character has: a lone
// low surrogate (DC80h-DCFFh for bytes 80h-FFh), which no folding or
// normalization changes and which only the same byte equals.
constexpr char32_t RAW_BYTE_BASE = 0xDC00;

// text as code points, each invalid byte as RAW_BYTE_BASE + its value.
inline std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t code = 0;
        const std::size_t length = utf8_sequence(text, pos, code);
        if (length == 0) {
            out += RAW_BYTE_BASE + static_cast<unsigned char>(text[pos]);
            ++pos;
        } else {
            out += code;
            pos += length;
        }
    }
    return out;
}

// Appends code point c (at most 10FFFFh) to out as UTF-8.
inline void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace dos
