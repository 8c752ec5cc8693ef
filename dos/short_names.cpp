/*
 * Gives each host directory entry a DOS 8.3 name: a host name whose upper-case fold passes
 * is_valid_short_name keeps that fold, and any other gets an alias from alias_of, numbered upward
 * from ~1 until no entry holds it. name_map keeps three indexes in step, by_dos_ (DOS name to host
 * name and mode), by_host_ (host to DOS) and by_folded_host_ (fold to its host names), and its
 * constructor, add and remove change all three together.
 */
#include "dos/short_names.h"

#include <algorithm>

namespace dos {

// Letters pass only in upper case, so callers fold first; a blank, a dot and every byte from 0x80
// up are refused.
bool is_legal_name_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
        case '-': case '@': case '^': case '_': case '`': case '{': case '}': case '~':
            return true;
        default:
            return false;
    }
}

std::string fold_upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool is_valid_short_name(const std::string& text) {
    // The first dot splits base from extension, so a second dot lands in the extension and fails
    // the character check ("A.B.C" gives "B.C"), and a trailing dot leaves an empty extension,
    // also refused.
    const std::size_t dot = text.find('.');
    const std::string base = text.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return false;
    auto legal = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(),
                           [](char c) { return is_legal_name_char(static_cast<unsigned char>(c)); });
    };
    return legal(base) && legal(ext);
}

std::uint32_t fnv1a_32(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

namespace {

// The length of the character that starts at text[i]: a complete UTF-8
// sequence of 2 to 4 bytes, else 1 (an ASCII byte or an invalid byte).
std::size_t character_length(const std::string& text, std::size_t i) {
    // Only C2-DF, E0-EF and F0-F4 open a sequence, and every following byte must be 80-BF: C3 A9
    // gives 2, while a lone C3 at the end of text gives 1.
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    if (i + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if (next < 0x80 || next > 0xBF) return 1;
    }
    return length;
}

// The alias form of one part of a host name: blanks and dots dropped, letters
// upper case, every other character that may not stand in a DOS name as "_".
std::string alias_part(const std::string& part) {
    std::string out;
    for (std::size_t i = 0; i < part.size();) {
        const std::size_t length = character_length(part, i);
        const auto c = static_cast<unsigned char>(part[i]);
        i += length;
        // A whole multi-byte character becomes one "_", so "café" gives "CAF_"; only single bytes
        // are dropped or kept.
        if (length == 1 && (c == ' ' || c == '.')) continue;
        const char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
        out += (length == 1 && is_legal_name_char(static_cast<unsigned char>(up))) ? up : '_';
    }
    return out;
}

std::string base36_4(std::uint32_t hash) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Keeps the hash below 36^4 = 1679616 and writes its digits right to left: 37 gives "0011".
    std::uint32_t value = hash % (36u * 36u * 36u * 36u);
    std::string out(4, '0');
    for (int i = 3; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = digits[value % 36];
        value /= 36;
    }
    return out;
}

}  // namespace

std::string alias_of(const std::string& host, unsigned long n) {
    // The extension is what follows the last dot that is not a leading dot.
    std::size_t first = host.find_first_not_of('.');
    // In an all-dot name, first lands past the end, so no dot can split off an extension.
    if (first == std::string::npos) first = host.size();
    const std::size_t dot = host.rfind('.');
    std::string base_text = host, ext_text;
    // A dot before first is a leading dot: ".bashrc" stays whole as the base, whose dots
    // alias_part drops, giving "BA".
    if (dot != std::string::npos && dot >= first) {
        base_text = host.substr(0, dot);
        ext_text = host.substr(dot + 1);
    }
    std::string base = alias_part(base_text);
    std::string ext = alias_part(ext_text);
    if (ext.size() > 3) ext.resize(3);
    if (base.empty()) base = "_";
    // "readme.markdown" with n = 1 gives base "RE", extension "MAR", and "RE", four hash digits,
    // "~1.MAR".
    if (base.size() > 2) base.resize(2);
    std::string stem = base + base36_4(fnv1a_32(host));
    const std::string number = "~" + std::to_string(n);
    if (number.size() > 7) return {};
    // With n = 10 the 6-character stem plus "~10" makes 9, so the stem is cut to 5 and one hash
    // digit gives way.
    if (stem.size() + number.size() > 8) stem.resize(8 - number.size());
    std::string alias = stem + number;
    if (!ext.empty()) alias += "." + ext;
    return alias;
}

name_map::name_map(std::vector<std::string> host_names) {
    // Sorting makes the result independent of the order given; the need_alias pointers stay valid
    // because host_names is not resized afterwards.
    std::sort(host_names.begin(), host_names.end());
    // Names that are valid 8.3 names keep them first, the earliest of
    // several that fold to the same text winning; the others then take
    // aliases in byte order, so that a collision gives the later name ~2.
    std::vector<const std::string*> need_alias;
    for (const std::string& host : host_names) {
        const std::string folded = fold_upper(host);
        // The later of two names that fold alike, such as "Readme" after "README", goes to
        // need_alias, and add then gives it an alias.
        if (is_valid_short_name(folded) && by_dos_.find(folded) == by_dos_.end()) {
            by_dos_.emplace(folded, entry{host, 0});
            by_host_.emplace(host, folded);
            // Each host is filed under its fold, aliased or not, so host_name_like can tell when
            // names differ only in case.
            by_folded_host_[folded].push_back(host);
        } else {
            need_alias.push_back(&host);
        }
    }
    for (const std::string* host : need_alias) add(*host);
}

std::string name_map::make_alias(const std::string& host) const {
    // An alias already held, whether a kept 8.3 name or an earlier alias, is skipped for the next
    // number; an empty result means none was free.
    for (unsigned long n = 1; n < 1000000; ++n) {
        std::string alias = alias_of(host, n);
        if (alias.empty()) break;
        if (by_dos_.find(alias) == by_dos_.end()) return alias;
    }
    return {};
}

const std::string* name_map::host_name(const std::string& dos_name) const {
    auto it = by_dos_.find(dos_name);
    return it == by_dos_.end() ? nullptr : &it->second.host;
}

const std::string* name_map::dos_name(const std::string& host_name) const {
    auto it = by_host_.find(host_name);
    return it == by_host_.end() ? nullptr : &it->second;
}

const std::string* name_map::host_name_like(const std::string& text) const {
    auto exact = by_host_.find(text);
    // Returns the key stored in the map rather than text, so the pointer lives as long as the
    // entry.
    if (exact != by_host_.end()) return &exact->first;
    auto folded = by_folded_host_.find(fold_upper(text));
    if (folded == by_folded_host_.end() || folded->second.size() != 1) return nullptr;
    return &folded->second.front();
}

std::vector<std::pair<std::string, std::string>> name_map::sorted() const {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(by_dos_.size());
    for (const auto& [dos, e] : by_dos_) out.emplace_back(dos, e.host);
    // by_dos_ is unordered, so the pairs are sorted here; DOS names are unique, so they alone set
    // the order.
    std::sort(out.begin(), out.end());
    return out;
}

void name_map::remove(const std::string& dos) {
    auto it = by_dos_.find(dos);
    if (it == by_dos_.end()) return;
    // These lookups read the host name from the entry still in by_dos_, which is why that entry is
    // erased last.
    auto folded = by_folded_host_.find(fold_upper(it->second.host));
    if (folded != by_folded_host_.end()) {
        auto& hosts = folded->second;
        hosts.erase(std::remove(hosts.begin(), hosts.end(), it->second.host), hosts.end());
        if (hosts.empty()) by_folded_host_.erase(folded);
    }
    by_host_.erase(it->second.host);
    by_dos_.erase(it);
}

std::string name_map::add(const std::string& host) {
    if (const std::string* known = dos_name(host)) return *known;
    const std::string folded = fold_upper(host);
    std::string dos = (is_valid_short_name(folded) && by_dos_.find(folded) == by_dos_.end())
                          ? folded
                          : make_alias(host);
    if (dos.empty()) return dos;  // every number of its alias taken: unnameable
    by_dos_.emplace(dos, entry{host, 0});
    by_host_.emplace(host, dos);
    by_folded_host_[folded].push_back(host);
    return dos;
}

unsigned name_map::mode(const std::string& dos_name) const {
    auto it = by_dos_.find(dos_name);
    // An unknown DOS name reads as 0, like an entry whose mode was never set, and set_mode ignores
    // it.
    return it == by_dos_.end() ? 0 : it->second.mode;
}

void name_map::set_mode(const std::string& dos_name, unsigned mode) {
    auto it = by_dos_.find(dos_name);
    if (it != by_dos_.end()) it->second.mode = mode;
}

}  // namespace dos
