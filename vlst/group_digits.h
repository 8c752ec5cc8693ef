// Grouping the digits of a formatted number with commas.
#pragma once

#include <cstdint>
#include <string>

namespace vlst {

// Where a number stands in its text.
enum class number_place {
    field,  // right-aligned in a field: widened leftwards into its leading blanks
    start,  // at the start of a text (after blanks): the text after it moves right
};

// Rewrites the number in source with "," between groups of three digits into
// dest (which may be source itself). Returns false when a number in a field
// did not fit it: dest then starts with "*".
bool group_digits(const std::string& source, number_place place, std::string& dest);

// A byte count in its listing field: "%11" below 100000000, "%13" from there
// on, widened further when even 13 characters cannot hold the grouped digits.
std::string count_field(std::int64_t value);

}  // namespace vlst
