// Names matched as people see them: a long name (an image's long-name text
// or a host name, UTF-8) against a typed name or wildcard pattern, letters
// compared without regard to case (Unicode simple case mapping, as the FAT
// long-name rules compare names), "*" standing for any run of characters,
// dots included, and "?" for one character.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// A typed name or pattern, compiled for matching long names.
class long_pattern {
public:
    long_pattern() = default;
    explicit long_pattern(std::string_view typed);

    // The typed text as it stands.
    const std::string& text() const { return text_; }
    // Whether it holds "*" or "?".
    bool has_wildcards() const { return wild_; }
    // Whether it matches every name ("*" and "*.*").
    bool matches_all() const { return all_; }
    // Whether name (UTF-8; an invalid byte stands for itself) matches,
    // without regard to case.
    bool matches(std::string_view name) const;

private:
    std::string text_;
    std::u32string folded_;  // the pattern's characters, case-folded
    bool wild_ = false;
    bool all_ = false;
};

// name with every letter in the same case (Unicode simple case mapping): two
// names that differ only in case give the same text.
std::u32string folded_name(std::string_view name);

}  // namespace dos
