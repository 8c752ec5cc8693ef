// Grouping the digits of a formatted number with commas.
#pragma once

#include <cstdint>
#include <string>

namespace vlst {

// Rewrites the number in source with "," between groups of three digits into
// dest (which may be source itself). Mode 'r'/'R': the number is right-aligned
// in a field and is widened leftwards into its leading blanks; when it does
// not fit, dest starts with "*" and the result is 0. Mode 'l'/'L': the number
// starts a text and the text after it moves right. Any other mode copies.
// Returns 1 unless the number did not fit.
int group_digits(const std::string& source, char mode, std::string& dest);

// A byte count in its listing field: "%11" below 100000000, "%13" from there
// on, widened further when even 13 characters cannot hold the grouped digits.
std::string count_field(std::int64_t value);

}  // namespace vlst
