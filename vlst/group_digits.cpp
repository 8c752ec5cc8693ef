// Digit grouping for every byte count vlst prints.
#include "vlst/group_digits.h"

#include <cinttypes>
#include <cstddef>

#include "toolkit/pager.h"

namespace vlst {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool group_digits(const std::string& source, number_place place, std::string& dest) {
    const std::string text = source;  // dest may be source
    dest = text;

    // Find the number: leading blanks, an optional "-", then the digits.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    const std::size_t first = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    const std::size_t end = i;  // one past the last digit
    if (first == end) return true;

    if (place == number_place::field) {
        // Write from the last digit leftwards; what stays left of it is kept.
        std::ptrdiff_t out = static_cast<std::ptrdiff_t>(end) - 1;
        int written = 0;
        for (std::size_t j = end; j-- > first;) {
            if (written > 0 && written % 3 == 0) {
                if (out < 0) {
                    dest[0] = '*';
                    return false;
                }
                dest[static_cast<std::size_t>(out--)] = ',';
            }
            if (out < 0) {
                dest[0] = '*';
                return false;
            }
            dest[static_cast<std::size_t>(out--)] = text[j];
            ++written;
        }
        if (negative) {
            if (out < 0) {
                dest[0] = '*';
                return false;
            }
            dest[static_cast<std::size_t>(out)] = '-';
        }
        return true;
    }
    // Groups of three end at the last digit; the first has one to three.
    const std::size_t digits = end - first;
    std::string grouped;
    grouped.reserve(digits + digits / 3);
    for (std::size_t j = 0; j < digits; ++j) {
        if (j > 0 && (digits - j) % 3 == 0) grouped += ',';
        grouped += text[first + j];
    }
    dest = text.substr(0, first) + grouped + text.substr(end);
    return true;
}

std::string count_field(std::int64_t value) {
    int width = value >= 100000000 ? 13 : 11;
    // Characters the grouped number needs: digits, commas, sign.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    int digits = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++digits;
    }
    int needed = digits + (digits - 1) / 3 + (value < 0 ? 1 : 0);
    if (needed > width) width = needed;
    std::string field = toolkit::format_text("%*" PRId64, width, value);
    group_digits(field, number_place::field, field);  // the width holds the grouped digits
    return field;
}

}  // namespace vlst
