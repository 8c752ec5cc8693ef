// Names matched as people see them: a long name (an image's long-name text
// or a host name, UTF-8), an 8.3 name or an alias, against a typed name or
// wildcard pattern.
//
// Both sides are read as characters (UTF-8, or the OEM code page for 8.3
// names stored in it; an invalid byte is a character of its own that only
// the same byte, or "?", matches), put in canonical composition (NFC: a
// decomposed "é" is the "é" typed) and compared without regard to case by
// Unicode default case folding: "É" matches "é", "ß" matches "ss" (so
// "straße" matches "STRASSE"), the Kelvin sign matches "k", and the
// dotless "ı" matches neither "i" nor "I". In the pattern "*" stands for
// any run of characters, dots included, and "?" for one character of the
// name; every other character of the pattern, and every character of the
// name ("*" and "?" in a name included), is itself. A run of the pattern's
// characters between wildcards stands for whole characters of the name
// ("stra?e" matches "straße", "stras*" does not).
//
// An entry answers to a pattern through its long name or its 8.3 name
// (matches_entry), by the same rules for both: an 8.3 name or alias is read
// as the characters it stands for ("ÉTÉ202~1" in the code page is "été202~1"
// typed), without the "." DOS patterns see after a name without extension.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

class text_view;

// A typed name or pattern, compiled for matching names.
class long_pattern {
public:
    long_pattern() = default;
    explicit long_pattern(std::string_view typed);

    // A typed name rather than a pattern: "*" and "?" in it are characters
    // like any other (a directory part of a path, which names one entry).
    static long_pattern literal_name(std::string_view typed);

    // The typed text as it stands.
    const std::string& text() const { return text_; }
    // Whether it holds "*" or "?".
    bool has_wildcards() const { return wild_; }
    // Whether it matches every name ("*" and "*.*").
    bool matches_all() const { return all_; }
    // Whether name (UTF-8: a long name, a host name or an alias) matches.
    bool matches(std::string_view name) const;
    // Whether name, in the OEM code page of view (an 8.3 name of an image
    // drive: bytes 80h-FFh are the code page's characters, a byte it leaves
    // undefined a character of its own), matches.
    bool matches_code_page(std::string_view name, const text_view& view) const;
    // The same in this run's code page (terminal_view, DOSCODEPAGE).
    bool matches_code_page(std::string_view name) const;
    // Whether an entry answers: its long name (UTF-8; "" when it has none)
    // or its 8.3 name (dos_name as a listing gives it, without a "." of its
    // own appended, in the OEM code page of view; a host drive's 8.3 names
    // and aliases are ASCII).
    bool matches_entry(std::string_view dos_name, std::string_view long_name, const text_view& view) const;
    bool matches_entry(std::string_view dos_name, std::string_view long_name) const;

private:
    // wildcards: "*" and "?" stand for runs and characters; otherwise they
    // are characters of the name typed.
    long_pattern(std::string_view typed, bool wildcards);

    // One part of the pattern: "*", "?", or a run of characters between
    // them, held in their folded form.
    struct piece {
        enum class kind : std::uint8_t { any_run, one, text };
        kind what = kind::text;
        std::u32string folded;
    };
    bool matches_characters(std::u32string name) const;
    // The same for a name of printable ASCII alone, without decoding it.
    bool matches_ascii(std::string_view name) const;

    std::string text_;
    std::vector<piece> pieces_;
    bool wild_ = false;
    bool all_ = false;
};

// The folded form of name (UTF-8): two names give the same text exactly
// when they are equal without regard to case and canonical equivalence,
// as long_pattern compares them ("Straße" and "STRASSE" do, "kısa" and
// "KISA" do not).
std::u32string folded_name(std::string_view name);

}  // namespace dos
