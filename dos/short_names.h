// DOS 8.3 names for a host directory: host names that already are valid 8.3
// names (after folding letters to upper case) keep them; every other name
// gets an alias made from a hash of the whole host name, so that an alias
// designates the same file whatever else the directory holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace dos {

// True when c may stand in a DOS file name (printable ASCII only).
bool is_legal_name_char(unsigned char c);

// Folds ASCII a-z to A-Z.
std::string fold_upper(const std::string& text);

// True when text (already upper case) is a valid 8.3 name: a base of 1 to 8
// legal characters, optionally "." and an extension of 1 to 3.
bool is_valid_short_name(const std::string& text);

// 32-bit FNV-1a hash of the bytes of text.
std::uint32_t fnv1a_32(const std::string& text);

// The alias of a host name with number n ("~n"): the first 2 characters of
// the base, 4 base-36 digits of the name's hash, "~n", "." and up to 3
// characters of the extension. Characters that may not stand in a DOS name
// become "_" (a UTF-8 sequence or an invalid byte counting as one), blanks
// and dots are dropped. When "~n" has more than one digit the hash digits
// give way from the right so that the base stays at 8 characters.
std::string alias_of(const std::string& host_name, unsigned long n = 1);

// The 8.3 names of one host directory, both ways.
class name_map {
public:
    // Builds the names of a directory from all its host names (any order;
    // "." and ".." must not be among them).
    explicit name_map(std::vector<std::string> host_names);

    // The host name for a DOS name (upper case), or nullptr.
    const std::string* host_name(const std::string& dos_name) const;
    // The DOS name of a host name, or nullptr.
    const std::string* dos_name(const std::string& host_name) const;
    // The host name that is exactly text, else the one host name that equals
    // text without regard to ASCII case; nullptr when there is none or when
    // several differ only in case.
    const std::string* host_name_like(const std::string& text) const;

    // Every (DOS name, host name) pair in byte order of the DOS names.
    std::vector<std::pair<std::string, std::string>> sorted() const;

    // Keeps the names of the other entries as they are when one goes away
    // or one is added, so that a list read earlier stays valid.
    void remove(const std::string& dos_name);
    // Adds a host name; returns its DOS name ("" when none can be made).
    std::string add(const std::string& host_name);

    std::size_t size() const { return by_dos_.size(); }

    // The host file type and permission bits last seen for a DOS name (0 when
    // not known), kept so that a file listed a moment ago need not be looked
    // up again before it is deleted.
    unsigned mode(const std::string& dos_name) const;
    void set_mode(const std::string& dos_name, unsigned mode);

private:
    std::string make_alias(const std::string& host_name) const;

    struct entry {
        std::string host;
        unsigned mode = 0;
    };
    std::unordered_map<std::string, entry> by_dos_;
    std::unordered_map<std::string, std::string> by_host_;
    // Host names by their text folded to upper case.
    std::unordered_map<std::string, std::vector<std::string>> by_folded_host_;
};

}  // namespace dos
