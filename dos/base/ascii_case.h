// ASCII letter case: DOS names, drive letters and command words fold A-Z
// and a-z only; every other byte, 80h-FFh included, stays as it is (what a
// code page makes of those bytes is the code page's business).
#pragma once

#include <string>

namespace dos {

constexpr char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string upper_ascii(std::string text) {
    for (char& c : text) c = upper_ascii(c);
    return text;
}

inline std::string lower_ascii(std::string text) {
    for (char& c : text) c = lower_ascii(c);
    return text;
}

}  // namespace dos
