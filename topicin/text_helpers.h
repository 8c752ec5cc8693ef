// Small text and path helpers of the help installer. Texts are byte strings;
// only the blank (20h) counts as white space and only "a" to "z" change case.
#pragma once

#include <string>

namespace topicin {

// s without its leading and trailing blanks; all blanks give "".
std::string trim(const std::string& s);
// s followed by blanks, cut to exactly width characters.
std::string pad_right(const std::string& s, std::size_t width);
// name with "." and ext appended when the whole path holds no extension dot
// ("." and ".." directory parts do not count). ext loses its dots first.
std::string add_default_extension(const std::string& name, const std::string& ext);
// The drive of s ("C:") or "".
std::string drive_part(const std::string& s);
// The directory of s up to and including its last "\", without the drive.
std::string dir_part(const std::string& s);
// drive_part followed by dir_part.
std::string drive_and_dir(const std::string& s);
// Decimal text of a 16-bit signed number.
std::string int_to_text(int n);
// one when n is 1, else many.
std::string singular_or_plural(long n, const std::string& one, const std::string& many);

}  // namespace topicin
