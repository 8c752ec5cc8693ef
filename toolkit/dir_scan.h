// Directory scanner: reads one directory into a sorted list of entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

constexpr int SORT_BY_NAME = 1;
constexpr int SORT_BY_DATE = 2;  // latest first
constexpr int SORT_BY_SIZE = 3;  // largest first

struct dir_entry {
    std::string name;             // upper case, "." appended when it has no extension
    std::uint8_t attributes = 0;  // DOS attribute byte
    int unmatched = 0;            // 1: a directory kept only for descent
    std::uint16_t date = 0;       // DOS packed date
    std::uint16_t time = 0;       // DOS packed time
    std::int64_t size = 0;        // bytes
};

using dir_list = std::vector<dir_entry>;

// Reads dir_path with find_first/find_next and attr_mask, keeping entries that
// match name_pattern and every plain subdirectory (unmatched), sorted by
// sort_order; entries of equal keys keep the order the drive gave them.
// named_dir receives the index of the one directory the pattern named
// exactly, or -1. Returns the number of entries. Ends the program with
// status 1 when memory runs out.
int get_dir(const std::string& dir_path, unsigned attr_mask, int sort_order, int& named_dir,
            dir_list& entries);

// The path of entry name in directory dir, upper case, without the "."
// that get_dir appends ("C:\" + "TEMP." gives "C:\TEMP").
std::string join_entry_path(const std::string& dir, const std::string& name);

// True when the attribute byte is exactly the directory bit.
inline bool is_plain_directory(std::uint8_t attributes) { return attributes == 0x10; }

}  // namespace toolkit
