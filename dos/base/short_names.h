// DOS 8.3 names for a host directory: host names that already are valid 8.3
// names (after folding letters to upper case) keep them; every other name
// gets an alias made from a hash of the whole host name, so that an alias
// designates the same file whatever else the directory holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dos/base/ascii_case.h"

namespace dos {

// True when c may stand in a DOS file name: an upper-case letter, a digit or
// one of ! # $ % & ' ( ) - @ ^ _ ` { } ~; with code_page, also a byte
// 80h-FFh, a character of the OEM code page (names on an image drive). A
// host name's alias holds printable ASCII only.
bool is_legal_name_char(unsigned char c, bool code_page = false);

// True when text (already upper case) is a valid 8.3 name: a base of 1 to 8
// legal characters, optionally "." and an extension of 1 to 3.
bool is_valid_short_name(const std::string& text);

// 32-bit FNV-1a hash of the bytes of text.
std::uint32_t fnv1a_32(const std::string& text);

// The alias of a host name with number n ("~n"): the first 2 characters of
// the base, 4 base-36 digits of the name's hash, "~n", "." and up to 3
// characters of the extension. Characters that may not stand in a DOS name
// become "_" (a well-formed UTF-8 sequence or an invalid byte counting as
// one, as utf8.h decodes them), blanks and dots are dropped. When "~n" has
// more than one digit the hash digits give way from the right so that the
// base stays at 8 characters.
std::string alias_of(const std::string& host_name, unsigned long n = 1);

// The 8.3 names of one host directory, both ways. The names are held in one
// array (an entry per host name, never moved once made) with two sorted
// index arrays, by DOS name and by host name, so that a directory of many
// entries costs little more than its names; an entry that goes away is
// marked gone rather than erased, so that indexes handed out stay valid.
class name_map {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Builds the names of a directory from all its host names (any order;
    // "." and ".." must not be among them).
    // modes, when not empty, holds what is known of each name's file type
    // (see mode), in the order of host_names.
    explicit name_map(std::vector<std::string> host_names, std::vector<unsigned> modes = {});

    // The host name for a DOS name (upper case), or nullptr.
    const std::string* host_name(const std::string& dos_name) const;
    // The DOS name of a host name, or nullptr.
    const std::string* dos_name(const std::string& host_name) const;
    // The host name that is exactly text, else the one host name that equals
    // text without regard to ASCII case; nullptr when there is none or when
    // several differ only in case.
    const std::string* host_name_like(const std::string& text) const;

    // The entry a typed path component designates: the host entry of
    // exactly that name, else the entry of that DOS name (letters in any
    // case), else the one host name equal to it without regard to case;
    // npos when none.
    std::size_t find(const std::string& part) const;
    // The entry with DOS name dos_name, or npos. A walk looks the names of a
    // directory up in their order: the name after the one found last is
    // tried first, here, before any search. Only a live entry of that name
    // is taken, and there is at most one.
    std::size_t find_dos(const std::string& dos_name) const {
        if (next_guess_ < by_dos_.size()) {
            const std::uint32_t guess = by_dos_[next_guess_];
            const entry& e = entries_[guess];
            if (!e.gone && e.dos.size() == dos_name.size() &&
                std::memcmp(e.dos.data(), dos_name.data(), dos_name.size()) == 0) {
                ++next_guess_;
                return guess;
            }
        }
        return search_dos(dos_name);
    }
    // The entry with host name host, or npos.
    std::size_t find_host(const std::string& host) const;
    // Every live entry whose host name equals text without regard to case,
    // into out (in no particular order): ASCII letters only, or with
    // unicode every letter (see name_match.h).
    void find_host_folded(const std::string& text, std::vector<std::size_t>& out, bool unicode = false) const;

    // The names and the mode of an entry found above or met in dos_order.
    const std::string& dos_at(std::size_t index) const { return entries_[index].dos; }
    const std::string& host_at(std::size_t index) const { return entries_[index].host; }
    unsigned mode_at(std::size_t index) const { return entries_[index].mode; }
    void set_mode_at(std::size_t index, unsigned mode) { entries_[index].mode = mode; }
    bool live_at(std::size_t index) const { return !entries_[index].gone; }

    // The entries in byte order of their DOS names, gone ones included (see
    // live_at).
    const std::vector<std::uint32_t>& dos_order() const { return by_dos_; }

    // Marks an entry gone (the host name has gone meanwhile); the names of
    // the other entries stay as they are, so that a list read earlier stays
    // valid.
    void remove_at(std::size_t index);

    std::size_t size() const { return live_; }


private:
    std::size_t search_dos(const std::string& dos_name) const;
    bool dos_taken(const std::string& dos_name) const { return find_dos(dos_name) != npos; }
    std::size_t find_host_like(const std::string& text) const;

    struct entry {
        std::string host;
        std::string dos;
        unsigned mode = 0;
        bool gone = false;
    };
    std::vector<entry> entries_;
    std::vector<std::uint32_t> by_dos_;   // indexes into entries_, by DOS name
    std::vector<std::uint32_t> by_host_;  // indexes into entries_, by host name
    std::size_t live_ = 0;
    mutable std::size_t next_guess_ = 0;  // the by_dos_ position after the last DOS name found
};

}  // namespace dos
