#include "dos/base/name_match.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace dos {

namespace {

// The case mapping of the C library's Unicode locale, whatever locale the
// run's terminal has: names compare the same in every locale.
locale_t unicode_locale() {
    static const locale_t loc = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

// An invalid byte of a name stands for itself: it becomes a code point no
// character has (DC80h-DCFFh, as a lone low surrogate), which no folding
// changes and which only that byte matches.
constexpr char32_t RAW_BYTE_BASE = 0xDC00;

std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (b < 0x80) {
            length = 1;
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and code points past 10FFFFh are no
        // characters either.
        if (valid && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                      (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out += RAW_BYTE_BASE + b;
            ++i;
            continue;
        }
        out += c;
        i += length;
    }
    return out;
}

char32_t fold(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    const locale_t loc = unicode_locale();
    if (loc == static_cast<locale_t>(nullptr)) return c;
    return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), loc));
}

void fold_all(std::u32string& text) {
    for (char32_t& c : text) c = fold(c);
}

// Glob matching with "*" and "?", iterative with one point to come back to:
// linear in practice, never exponential.
bool glob(const std::u32string& pattern, const std::u32string& name) {
    std::size_t p = 0, n = 0, star = std::u32string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            mark = n;
        } else if (star != std::u32string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

}  // namespace

long_pattern::long_pattern(std::string_view typed) : text_(typed) {
    folded_ = decode(typed);
    fold_all(folded_);
    wild_ = folded_.find_first_of(U"*?") != std::u32string::npos;
    all_ = folded_ == U"*" || folded_ == U"*.*";
}

bool long_pattern::matches(std::string_view name) const {
    if (all_) return true;
    std::u32string n = decode(name);
    fold_all(n);
    if (!wild_) return n == folded_;
    return glob(folded_, n);
}

std::u32string folded_name(std::string_view name) {
    std::u32string out = decode(name);
    fold_all(out);
    return out;
}


}  // namespace dos
