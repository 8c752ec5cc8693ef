#include "dos/short_names.h"

#include <algorithm>

namespace dos {

bool is_legal_name_char(unsigned char c) {
    if (c >= 0x80) return true;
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

namespace {

// The alias form of one part of a host name: blanks and dots dropped, letters
// upper case, other illegal characters as "_".
std::string alias_part(const std::string& part) {
    std::string out;
    for (char ch : part) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '.') continue;
        const char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : ch;
        out += is_legal_name_char(static_cast<unsigned char>(up)) ? up : '_';
    }
    return out;
}

}  // namespace

name_map::name_map(std::vector<std::string> host_names) {
    std::sort(host_names.begin(), host_names.end());
    std::vector<const std::string*> need_alias;
    for (const std::string& host : host_names) {
        const std::string folded = fold_upper(host);
        if (is_valid_short_name(folded) && by_dos_.find(folded) == by_dos_.end()) {
            by_dos_.emplace(folded, entry{host, 0});
            by_host_.emplace(host, folded);
        } else {
            need_alias.push_back(&host);
        }
    }
    for (const std::string* host : need_alias) add(*host);
}

std::string name_map::make_alias(const std::string& host) {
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
    // Candidates with a d-digit number share the first 7 - d characters of
    // the base; per such stem the numbers below the hint are known taken.
    unsigned long low = 1, high = 10;
    for (std::size_t digits = 1; digits <= 6; ++digits, low = high, high *= 10) {
        const std::string stem = base.substr(0, 7 - digits);
        unsigned long& hint = next_number_[stem + "~" + std::to_string(digits) + "." + ext];
        for (unsigned long n = hint > low ? hint : low; n < high; ++n) {
            std::string alias = stem + "~" + std::to_string(n);
            if (!ext.empty()) alias += "." + ext;
            if (by_dos_.find(alias) == by_dos_.end()) {
                hint = n + 1;
                return alias;
            }
        }
        hint = high;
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

std::vector<std::pair<std::string, std::string>> name_map::sorted() const {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(by_dos_.size());
    for (const auto& [dos, e] : by_dos_) out.emplace_back(dos, e.host);
    std::sort(out.begin(), out.end());
    return out;
}

void name_map::remove(const std::string& dos) {
    auto it = by_dos_.find(dos);
    if (it == by_dos_.end()) return;
    by_host_.erase(it->second.host);
    by_dos_.erase(it);
    // A freed number is the first free one again for its stem.
    next_number_.clear();
}

std::string name_map::add(const std::string& host) {
    if (const std::string* known = dos_name(host)) return *known;
    const std::string folded = fold_upper(host);
    std::string dos = (is_valid_short_name(folded) && by_dos_.find(folded) == by_dos_.end())
                          ? folded
                          : make_alias(host);
    if (dos.empty()) return dos;  // ten million aliases of one base: unnameable
    by_dos_.emplace(dos, entry{host, 0});
    by_host_.emplace(host, dos);
    return dos;
}

}  // namespace dos

namespace dos {

unsigned name_map::mode(const std::string& dos_name) const {
    auto it = by_dos_.find(dos_name);
    return it == by_dos_.end() ? 0 : it->second.mode;
}

void name_map::set_mode(const std::string& dos_name, unsigned mode) {
    auto it = by_dos_.find(dos_name);
    if (it != by_dos_.end()) it->second.mode = mode;
}

}  // namespace dos
