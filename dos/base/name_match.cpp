#include "dos/base/name_match.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "dos/base/shown_text.h"
#include "dos/base/unicode_text.h"
#include "dos/base/utf8.h"

namespace dos {

namespace {

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// The characters of a name (in NFC) by their folded forms: all of them one
// after another, and where each character's form ends.
struct folded_characters {
    std::u32string folded;
    std::vector<std::uint32_t> ends;
};

folded_characters fold_each(const std::u32string& name) {
    folded_characters out;
    out.folded.reserve(name.size());
    out.ends.reserve(name.size());
    for (const char32_t c : name) {
        append_folded(out.folded, c);
        out.ends.push_back(static_cast<std::uint32_t>(out.folded.size()));
    }
    return out;
}

std::u32string fold_all(const std::u32string& name) {
    std::u32string out;
    out.reserve(name.size());
    for (const char32_t c : name) append_folded(out, c);
    return out;
}

// Where the characters of name from character `from` on whose folded forms
// make up run (whole characters, one after another) end; NONE when they do
// not.
std::size_t match_run(const folded_characters& name, std::size_t from, const std::u32string& run) {
    std::size_t taken = 0;
    std::size_t k = from;
    while (taken < run.size()) {
        if (k == name.ends.size()) return NONE;
        const std::size_t begin = k == 0 ? 0 : name.ends[k - 1];
        const std::size_t length = name.ends[k] - begin;
        if (length > run.size() - taken || name.folded.compare(begin, length, run, taken, length) != 0) return NONE;
        taken += length;
        ++k;
    }
    return k;
}

}  // namespace

long_pattern::long_pattern(std::string_view typed) : long_pattern(typed, true) {}

long_pattern long_pattern::literal_name(std::string_view typed) { return long_pattern(typed, false); }

long_pattern::long_pattern(std::string_view typed, bool wildcards) : text_(typed) {
    std::u32string characters = decode_utf8(typed);
    all_ = wildcards && (characters == U"*" || characters == U"*.*");
    compose_canonical(characters);
    for (const char32_t c : characters) {
        if (wildcards && (c == U'*' || c == U'?')) {
            wild_ = true;
            const piece::kind what = c == U'*' ? piece::kind::any_run : piece::kind::one;
            // "**" is "*".
            if (what == piece::kind::any_run && !pieces_.empty() && pieces_.back().what == what) continue;
            pieces_.push_back(piece{what, {}});
            continue;
        }
        if (pieces_.empty() || pieces_.back().what != piece::kind::text) pieces_.push_back(piece{piece::kind::text, {}});
        append_folded(pieces_.back().folded, c);
    }
}

bool long_pattern::matches_characters(std::u32string name) const {
    compose_canonical(name);
    if (!wild_) {
        const std::u32string folded = fold_all(name);
        return pieces_.empty() ? folded.empty() : folded == pieces_.front().folded;
    }
    const folded_characters chars = fold_each(name);
    const std::size_t count = chars.ends.size();
    // The characters of the name the pieces so far can end before: a set
    // of positions, carried from piece to piece (time: pieces x characters
    // x the length of a run, never more, whatever the pattern).
    std::vector<char> reach(count + 1, 0), next(count + 1, 0);
    reach[0] = 1;
    for (const piece& p : pieces_) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        if (p.what == piece::kind::any_run) {
            std::size_t first = 0;
            while (first <= count && reach[first] == 0) ++first;
            for (std::size_t j = first; j <= count; ++j) next[j] = 1;
            any = first <= count;
        } else {
            for (std::size_t j = 0; j <= count; ++j) {
                if (reach[j] == 0) continue;
                const std::size_t end = p.what == piece::kind::one ? (j < count ? j + 1 : NONE) : match_run(chars, j, p.folded);
                if (end == NONE) continue;
                next[end] = 1;
                any = true;
            }
        }
        if (!any) return false;
        std::swap(reach, next);
    }
    return reach[count] != 0;
}

bool long_pattern::matches_ascii(std::string_view name) const {
    // Each character of an ASCII name is itself in NFC and folds to one
    // character, its lower-case letter: the pieces of the pattern then take
    // a fixed number of characters each, and the usual matching with one
    // point to come back to (the last "*") is exact.
    const auto folded_at = [name](std::size_t i) {
        const char c = name[i];
        return static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    const auto piece_at = [&](const piece& p, std::size_t n) {
        if (p.what == piece::kind::one) return n < name.size();
        if (p.folded.size() > name.size() - n) return false;
        for (std::size_t k = 0; k < p.folded.size(); ++k)
            if (p.folded[k] != folded_at(n + k)) return false;
        return true;
    };
    std::size_t p = 0, n = 0, star = NONE, resume = 0;
    for (;;) {
        if (p < pieces_.size()) {
            const piece& current = pieces_[p];
            if (current.what == piece::kind::any_run) {
                star = p++;
                resume = n;
                continue;
            }
            if (piece_at(current, n)) {
                n += current.what == piece::kind::one ? 1 : current.folded.size();
                ++p;
                continue;
            }
        } else if (n == name.size()) {
            return true;
        }
        // The last "*" takes one character more, if there is one.
        if (star == NONE || resume == name.size()) return false;
        n = ++resume;
        p = star + 1;
    }
}

bool long_pattern::matches(std::string_view name) const {
    if (all_) return true;
    if (all_printable_ascii(name)) return matches_ascii(name);
    return matches_characters(decode_utf8(name));
}

bool long_pattern::matches_code_page(std::string_view name, const text_view& view) const {
    if (all_) return true;
    if (all_printable_ascii(name)) return matches_ascii(name);
    std::u32string characters;
    characters.reserve(name.size());
    for (const char byte : name) {
        const auto b = static_cast<unsigned char>(byte);
        const char32_t c = view.code_page_character(b);
        characters += c != 0 || b == 0 ? c : RAW_BYTE_BASE + b;
    }
    return matches_characters(std::move(characters));
}

bool long_pattern::matches_code_page(std::string_view name) const { return matches_code_page(name, terminal_view()); }

bool long_pattern::matches_entry(std::string_view dos_name, std::string_view long_name, const text_view& view) const {
    if (all_) return true;
    if (!long_name.empty() && matches(long_name)) return true;
    return matches_code_page(dos_name, view);
}

bool long_pattern::matches_entry(std::string_view dos_name, std::string_view long_name) const {
    return matches_entry(dos_name, long_name, terminal_view());
}

std::u32string folded_name(std::string_view name) {
    std::u32string characters = decode_utf8(name);
    compose_canonical(characters);
    return fold_all(characters);
}

}  // namespace dos
