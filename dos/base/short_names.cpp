#include "dos/base/short_names.h"

#include "dos/base/name_match.h"
#include "dos/base/utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace dos {

bool is_legal_name_char(unsigned char c, bool code_page) {
    if (code_page && c >= 0x80) return true;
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


namespace {

// For each byte: the byte it stands for in a DOS name (letters folded to
// upper case), or 0 when it may not stand in one.
struct short_name_table {
    unsigned char upper[256] = {};
    short_name_table() {
        for (unsigned c = 0; c < 256; ++c) {
            const auto up = static_cast<unsigned char>(upper_ascii(static_cast<char>(c)));
            if (is_legal_name_char(up)) upper[c] = up;
        }
    }
};
const short_name_table short_names;

// When text, with ASCII letters folded to upper case, is a valid 8.3 name,
// writes that folded name into out and returns true: the test and the
// folding in one pass over the bytes.
bool fold_short_name(const std::string& text, std::string& out) {
    const std::size_t size = text.size();
    if (size == 0 || size > 12) return false;
    char folded[12];
    std::size_t dot = size;
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '.') {
            if (dot != size) return false;
            dot = i;
            folded[i] = '.';
            continue;
        }
        const unsigned char up = short_names.upper[c];
        if (up == 0) return false;
        folded[i] = static_cast<char>(up);
    }
    if (dot == 0 || dot > 8) return false;
    if (dot != size && (size - dot - 1 == 0 || size - dot - 1 > 3)) return false;
    out.assign(folded, size);
    return true;
}

bool has_lower_case(const std::string& text) {
    for (char c : text)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

}  // namespace

bool is_valid_short_name(const std::string& text) {
    std::string folded;
    return !has_lower_case(text) && fold_short_name(text, folded);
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

// The alias form of one part of a host name: blanks and dots dropped, letters
// upper case, every other character that may not stand in a DOS name as "_".
std::string alias_part(const std::string& part) {
    std::string out;
    for (std::size_t i = 0; i < part.size();) {
        // A character outside ASCII, or an invalid byte, is one "_".
        char32_t code = 0;
        const std::size_t length = utf8_sequence(part, i, code);
        const auto c = static_cast<unsigned char>(part[i]);
        i += length == 0 ? 1 : length;
        if (c >= 0x80) {
            out += '_';
            continue;
        }
        if (c == ' ' || c == '.') continue;
        const char up = upper_ascii(static_cast<char>(c));
        out += is_legal_name_char(static_cast<unsigned char>(up)) ? up : '_';
    }
    return out;
}

std::string base36_4(std::uint32_t hash) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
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
    if (first == std::string::npos) first = host.size();
    const std::size_t dot = host.rfind('.');
    std::string base_text = host, ext_text;
    if (dot != std::string::npos && dot >= first) {
        base_text = host.substr(0, dot);
        ext_text = host.substr(dot + 1);
    }
    std::string base = alias_part(base_text);
    std::string ext = alias_part(ext_text);
    if (ext.size() > 3) ext.resize(3);
    if (base.empty()) base.push_back('_');
    if (base.size() > 2) base.resize(2);
    // Built by appending only: g++ 12 at -O3 warns (falsely) about overlap
    // in "~" + text.
    std::string stem = base;
    stem += base36_4(fnv1a_32(host));
    std::string number(1, '~');
    number += std::to_string(n);
    if (number.size() > 7) return {};
    if (stem.size() + number.size() > 8) stem.resize(8 - number.size());
    std::string alias = stem;
    alias += number;
    if (!ext.empty()) {
        alias += '.';
        alias += ext;
    }
    return alias;
}

namespace {

// The first 8 bytes of a name as one number whose order is their byte
// order (a shorter name padded with 0, which no name holds): most names of
// a directory differ there, and numbers compare at a fraction of the cost.
std::uint64_t leading_key(const std::string& name) {
    if (name.size() >= 8) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, name.data(), 8);
        if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
        return bytes;
    }
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        key <<= 8;
        if (i < name.size()) key |= static_cast<unsigned char>(name[i]);
    }
    return key;
}

// Whether two host names are the same but for the case of ASCII letters.
bool same_but_ascii_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    return true;
}

}  // namespace

name_map::name_map(std::vector<std::string> host_names, std::vector<unsigned> modes) {
    // The host names in byte order, each once: sorted as leading keys with
    // their positions, the whole names compared only where the keys are equal.
    struct keyed {
        std::uint64_t key;
        std::uint32_t at;
    };
    std::vector<keyed> order(host_names.size());
    for (std::size_t i = 0; i < host_names.size(); ++i)
        order[i] = keyed{leading_key(host_names[i]), static_cast<std::uint32_t>(i)};
    std::sort(order.begin(), order.end(), [&host_names](const keyed& a, const keyed& b) {
        if (a.key != b.key) return a.key < b.key;
        return host_names[a.at] < host_names[b.at];
    });
    order.erase(std::unique(order.begin(), order.end(),
                            [&host_names](const keyed& a, const keyed& b) {
                                return a.key == b.key && host_names[a.at] == host_names[b.at];
                            }),
                order.end());
    const std::size_t count = order.size();
    entries_.reserve(count);
    by_dos_.reserve(count);
    by_host_.resize(count);
    std::iota(by_host_.begin(), by_host_.end(), 0u);  // given in byte order
    // The leading keys of the DOS names, so that they too are mostly
    // compared as numbers.
    std::vector<std::uint64_t> dos_keys(count, 0);
    for (const keyed& k : order) {
        entry& e = entries_.emplace_back();
        e.host = std::move(host_names[k.at]);
        if (k.at < modes.size()) e.mode = modes[k.at];
        if (fold_short_name(e.host, e.dos)) {
            dos_keys[entries_.size() - 1] = leading_key(e.dos);
            by_dos_.push_back(static_cast<std::uint32_t>(entries_.size() - 1));
        }
    }
    live_ = count;
    auto dos_less = [this, &dos_keys](std::uint32_t a, std::uint32_t b) {
        if (dos_keys[a] != dos_keys[b]) return dos_keys[a] < dos_keys[b];
        return entries_[a].dos < entries_[b].dos;
    };
    // Names that are valid 8.3 names keep them, the earliest in byte order of
    // several that fold to the same text winning (the sort is stable and the
    // entries are in host order); the others take aliases below.
    // Names that are upper case already keep the host order: no sort then.
    if (!std::is_sorted(by_dos_.begin(), by_dos_.end(), dos_less))
        std::stable_sort(by_dos_.begin(), by_dos_.end(), dos_less);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < by_dos_.size(); ++k) {
        const std::uint32_t index = by_dos_[k];
        if (kept > 0 && dos_keys[by_dos_[kept - 1]] == dos_keys[index] &&
            entries_[by_dos_[kept - 1]].dos == entries_[index].dos) {
            entries_[index].dos.clear();
            continue;
        }
        by_dos_[kept++] = index;
    }
    by_dos_.resize(kept);

    // The aliases, in byte order of the host names, so that a collision
    // gives the later name ~2. Only aliases are remembered here (a kept 8.3
    // name is found in by_dos_), by their entries' indexes in a small
    // open-addressing table: no second copy of any name.
    std::size_t to_alias = 0;
    for (const entry& e : entries_)
        if (e.dos.empty()) ++to_alias;
    std::size_t table_size = 16;
    while (table_size < 2 * to_alias + 2) table_size *= 2;
    std::vector<std::uint32_t> aliases(to_alias > 0 ? table_size : 0, 0);  // entry index + 1, 0 = empty
    const auto alias_slot = [this, &aliases](const std::string& alias, bool& taken) {
        const std::size_t mask = aliases.size() - 1;
        std::size_t h = fnv1a_32(alias) & mask;
        for (; aliases[h] != 0; h = (h + 1) & mask)
            if (entries_[aliases[h] - 1].dos == alias) {
                taken = true;
                return h;
            }
        taken = false;
        return h;
    };
    std::vector<std::uint32_t> aliased;
    for (std::size_t index = 0; index < count; ++index) {
        entry& e = entries_[index];
        if (!e.dos.empty()) continue;
        for (unsigned long n = 1; n < 1000000; ++n) {
            std::string alias = alias_of(e.host, n);
            if (alias.empty()) break;
            if (dos_taken(alias)) continue;
            bool taken = false;
            const std::size_t slot = alias_slot(alias, taken);
            if (taken) continue;
            e.dos = std::move(alias);
            dos_keys[index] = leading_key(e.dos);
            aliases[slot] = static_cast<std::uint32_t>(index + 1);
            aliased.push_back(static_cast<std::uint32_t>(index));
            break;
        }
        if (e.dos.empty()) {  // every number of its alias taken: unnameable
            e.gone = true;
            --live_;
        }
    }
    if (!aliased.empty()) {
        std::sort(aliased.begin(), aliased.end(), dos_less);
        const std::size_t middle = by_dos_.size();
        by_dos_.insert(by_dos_.end(), aliased.begin(), aliased.end());
        std::inplace_merge(by_dos_.begin(), by_dos_.begin() + static_cast<std::ptrdiff_t>(middle), by_dos_.end(),
                           dos_less);
    }
}

std::size_t name_map::search_dos(const std::string& dos) const {
    auto it = std::lower_bound(by_dos_.begin(), by_dos_.end(), dos,
                               [this](std::uint32_t i, const std::string& key) { return entries_[i].dos < key; });
    for (; it != by_dos_.end() && entries_[*it].dos == dos; ++it) {
        if (!entries_[*it].gone) {
            next_guess_ = static_cast<std::size_t>(it - by_dos_.begin()) + 1;
            return *it;
        }
    }
    return npos;
}

std::size_t name_map::find_host(const std::string& host) const {
    auto it = std::lower_bound(by_host_.begin(), by_host_.end(), host,
                               [this](std::uint32_t i, const std::string& key) { return entries_[i].host < key; });
    for (; it != by_host_.end() && entries_[*it].host == host; ++it)
        if (!entries_[*it].gone) return *it;
    return npos;
}

void name_map::find_host_folded(const std::string& text, std::vector<std::size_t>& out, bool unicode) const {
    out.clear();
    if (unicode) {
        const std::u32string wanted = folded_name(text);
        for (std::size_t index = 0; index < entries_.size(); ++index)
            if (!entries_[index].gone && folded_name(entries_[index].host) == wanted) out.push_back(index);
        return;
    }
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const entry& e = entries_[index];
        if (!e.gone && same_but_ascii_case(e.host, text)) out.push_back(index);
    }
}

std::size_t name_map::find_host_like(const std::string& text) const {
    const std::size_t exact = find_host(text);
    if (exact != npos) return exact;
    // Without regard to ASCII case: only when exactly one name fits.
    std::size_t found = npos;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const entry& e = entries_[index];
        if (e.gone || !same_but_ascii_case(e.host, text)) continue;
        if (found != npos) return npos;
        found = index;
    }
    return found;
}

std::size_t name_map::find(const std::string& part) const {
    const std::size_t exact = find_host(part);
    if (exact != npos) return exact;
    const std::size_t by_dos = find_dos(upper_ascii(part));
    return by_dos != npos ? by_dos : find_host_like(part);
}

const std::string* name_map::host_name(const std::string& dos_name) const {
    const std::size_t index = find_dos(dos_name);
    return index == npos ? nullptr : &entries_[index].host;
}

const std::string* name_map::dos_name(const std::string& host_name) const {
    const std::size_t index = find_host(host_name);
    return index == npos ? nullptr : &entries_[index].dos;
}

const std::string* name_map::host_name_like(const std::string& text) const {
    const std::size_t index = find_host_like(text);
    return index == npos ? nullptr : &entries_[index].host;
}

void name_map::remove_at(std::size_t index) {
    entry& e = entries_[index];
    if (e.gone) return;
    e.gone = true;
    e.mode = 0;
    --live_;
}

}  // namespace dos
