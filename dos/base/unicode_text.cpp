// Character data from utf8proc: widths, categories, decompositions and
// compositions, case folding and lower case.
#include "dos/base/unicode_text.h"

#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace dos {

namespace {

// Whether utf8proc has data for c: a code point, not a surrogate and not
// one of the values utf8.h gives invalid bytes (lone surrogates too).
bool is_code_point(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// The decomposition of c as utf8proc writes it, options choosing which,
// appended to out. A character decomposes into a handful at most; the
// buffer grows when one ever needs more.
void append_decomposed(std::vector<utf8proc_int32_t>& out, char32_t c, utf8proc_option_t options) {
    utf8proc_int32_t buffer[32];
    const auto code = static_cast<utf8proc_int32_t>(c);
    utf8proc_ssize_t count = utf8proc_decompose_char(code, buffer, 32, options, nullptr);
    if (count < 0) {  // no decomposition it can give: the character as it is
        out.push_back(code);
        return;
    }
    if (count <= 32) {
        out.insert(out.end(), buffer, buffer + count);
        return;
    }
    std::vector<utf8proc_int32_t> larger(static_cast<std::size_t>(count));
    count = utf8proc_decompose_char(code, larger.data(), count, options, nullptr);
    if (count < 0 || static_cast<std::size_t>(count) > larger.size()) {
        out.push_back(code);
        return;
    }
    out.insert(out.end(), larger.begin(), larger.begin() + count);
}

int combining_class(utf8proc_int32_t c) { return utf8proc_get_property(c)->combining_class; }

// Puts the marks of each run of combining characters in canonical order
// (by combining class, marks of one class keeping their order), as the
// composition expects them.
void order_canonically(std::vector<utf8proc_int32_t>& text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        const int cls = combining_class(text[i]);
        if (cls == 0) continue;
        for (std::size_t k = i; k > 0; --k) {
            const int before = combining_class(text[k - 1]);
            if (before <= cls) break;
            std::swap(text[k - 1], text[k]);
        }
    }
}

// One run of code points (no invalid byte in it) in NFC, appended to out.
void compose_run(std::u32string_view run, std::u32string& out) {
    std::vector<utf8proc_int32_t> work;
    work.reserve(run.size() + 4);
    for (const char32_t c : run) append_decomposed(work, c, static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE));
    order_canonically(work);
    const utf8proc_ssize_t length = utf8proc_normalize_utf32(
        work.data(), static_cast<utf8proc_ssize_t>(work.size()),
        static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    if (length < 0) {  // not composed: the run as it was
        out.append(run);
        return;
    }
    for (utf8proc_ssize_t i = 0; i < length; ++i) out += static_cast<char32_t>(work[static_cast<std::size_t>(i)]);
}

}  // namespace

int character_columns(char32_t c) {
    if (c < 0x80) return c >= 0x20 && c < 0x7F ? 1 : -1;
    if (!is_code_point(c)) return -1;
    const auto code = static_cast<utf8proc_int32_t>(c);
    switch (utf8proc_category(code)) {
        case UTF8PROC_CATEGORY_CN:  // unassigned
        case UTF8PROC_CATEGORY_CC:  // C1 controls
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_ZL:  // line separator
        case UTF8PROC_CATEGORY_ZP:  // paragraph separator
            return -1;
        case UTF8PROC_CATEGORY_CF:  // format characters: all act on the text, but the soft hyphen
            return c == 0xAD ? 1 : -1;
        case UTF8PROC_CATEGORY_MC:
            // A spacing mark takes a column of its own on a terminal
            // (utf8proc counts it with the marks that take none).
            return 1;
        default:
            break;
    }
    // The medial vowels and final consonants of Hangul join the syllable
    // before them on a terminal.
    const int boundary = utf8proc_get_property(code)->boundclass;
    if (boundary == UTF8PROC_BOUNDCLASS_V || boundary == UTF8PROC_BOUNDCLASS_T) return 0;
    return utf8proc_charwidth(code);
}

void compose_canonical(std::u32string& text) {
    // Below U+0300 every character is a starter that stands composed:
    // names in Latin letters need no work.
    bool simple = true;
    for (const char32_t c : text) simple = simple && c < 0x300;
    if (simple) return;
    std::u32string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && is_code_point(text[i])) continue;
        compose_run(std::u32string_view(text).substr(start, i - start), out);
        if (i < text.size()) out += text[i];  // an invalid byte stays, and ends the run
        start = i + 1;
    }
    text = std::move(out);
}

void append_folded(std::u32string& out, char32_t c) {
    if (c < 0x80) {
        out += c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
        return;
    }
    if (!is_code_point(c)) {
        out += c;
        return;
    }
    utf8proc_int32_t buffer[32];
    const auto options = static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD);
    const utf8proc_ssize_t count = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), buffer, 32, options, nullptr);
    if (count >= 0 && count <= 32) {
        for (utf8proc_ssize_t i = 0; i < count; ++i) out += static_cast<char32_t>(buffer[i]);
        return;
    }
    std::vector<utf8proc_int32_t> folded;
    append_decomposed(folded, c, options);
    for (const utf8proc_int32_t f : folded) out += static_cast<char32_t>(f);
}

char32_t lower_case(char32_t c) {
    if (!is_code_point(c)) return c;
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

}  // namespace dos
