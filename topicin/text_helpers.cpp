/*
 * Stateless text and DOS-path helpers: trimming blanks, padding to a width, adding a default
 * extension, splitting drive and directory off a path, and number wording; drive_part and dir_part
 * each trim their input first, and drive_and_dir joins their two results.
 */
#include "topicin/text_helpers.h"

#include <cstdint>

namespace topicin {

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

std::string pad_right(const std::string& s, std::size_t width) {
    // Cutting first and then resizing gives exactly width characters: "abc" at width 5 gives "abc
    // ", and "abcdef" at width 4 gives "abcd".
    std::string r = s.substr(0, width);
    r.resize(width, ' ');
    return r;
}

std::string add_default_extension(const std::string& name, const std::string& ext) {
    if (name.empty()) return "";
    std::string clean_ext;
    // Only the first four characters of ext are kept before its dots are dropped, so ".hlp" gives
    // "hlp".
    for (char c : ext.substr(0, 4)) {
        if (c != '.') clean_ext += c;
    }
    // Look for a dot that is not part of a "..\" or ".\" directory step.
    bool has_dot = false;
    // A dot inside a directory name also counts, so "a.b\c" comes back unchanged, while "..\doc"
    // becomes "..\doc.hlp".
    for (std::size_t i = 0; i < name.size() && !has_dot;) {
        if (name.compare(i, 3, "..\\") == 0) {
            i += 3;
        } else if (name.compare(i, 2, ".\\") == 0) {
            i += 2;
        } else {
            has_dot = name[i] == '.';
            ++i;
        }
    }
    if (has_dot) return name;
    return name + "." + clean_ext;
}

std::string drive_part(const std::string& s) {
    const std::string t = trim(s);
    if (t.size() >= 2 && t[1] == ':') return t.substr(0, 2);
    return "";
}

std::string dir_part(const std::string& s) {
    std::string t = trim(s);
    if (t.size() > 1 && t[1] == ':') t.erase(0, 2);
    const auto last = t.rfind('\\');
    if (last == std::string::npos) return "";
    return t.substr(0, last + 1);
}

std::string drive_and_dir(const std::string& s) {
    return drive_part(s) + dir_part(s);
}

std::string int_to_text(int n) {
    // n is narrowed to std::int16_t first, so only values from -32768 to 32767 come out unchanged.
    return std::to_string(static_cast<std::int16_t>(n));
}

std::string singular_or_plural(long n, const std::string& one, const std::string& many) {
    return n == 1 ? one : many;
}

}  // namespace topicin
