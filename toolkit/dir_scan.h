// Directory scanner: reads one directory into a sorted list of entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "toolkit/file_spec.h"
#include "toolkit/messages.h"
#include "toolkit/run_step.h"

namespace toolkit {

// The order of a directory's entries.
enum class sort_order {
    by_name,  // byte order of the names
    by_date,  // latest first
    by_size,  // largest first
};

// What a directory entry designates: host device and inode, or on an image
// 0 and the first cluster (0 for a root). Two entries with the same identity
// are the same directory.
struct dir_identity {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    bool operator==(const dir_identity&) const = default;
};

inline dir_identity identity_of(const dos::entry_ref& ref) { return dir_identity{ref.device, ref.node}; }

// How much of a directory a scan asks its drive for.
struct scan_options {
    bool keep_directories = true;  // plain subdirectories the pattern does not name (for a descent)
    bool long_names = false;       // each entry's long name
    bool look_later = false;       // files by name alone (dir_entry::looked false), looked at when acted on
};

// One entry of a directory list: the entry the drive's listing made, kept
// as it came (see dos::dir_entry; its name has no "." appended, see
// dotted_name).
using dir_entry = dos::dir_entry;

using dir_list = std::vector<dir_entry>;

// One directory as get_dir read it.
struct dir_scan {
    dir_list entries;
    std::optional<std::size_t> named_dir;  // the one directory the pattern named exactly
    int named_dirs = 0;                    // how many plain directories the pattern named exactly
    // With long names: the typed name (no wildcard) is one that more than
    // one entry answers to, and no entry is selected by it.
    bool ambiguous = false;
    // The directory as its listing keeps it: its files can be deleted by
    // their entries (dos::delete_listed_file). Empty when nothing was found.
    dos::listed_dir directory;
};

// What a scan of a directory came to is a dos::error: none, the error of a
// directory that could not be read, or not_enough_memory when memory ran
// out (said on standard error: the run then ends with status 1).
inline bool scan_ran_out_of_memory(dos::error scan) { return scan == dos::error::not_enough_memory; }

// Reads the directory dir holds (dir_path names it in messages) with
// find_first_in/find_next and attr_mask, keeping entries that match pattern
// and every plain subdirectory (unmatched), sorted in order; entries of
// equal keys keep the order the drive gave them. A directory with no entry
// is no error; a directory that cannot be read (gone, unreadable, damaged)
// gives its DOS error and no entries. Memory that runs out is said on
// standard error (error::not_enough_memory) and ends the run.
dos::error get_dir(const dos::listed_dir& dir, const std::string& dir_path, unsigned attr_mask, sort_order order,
                    const name_pattern& pattern, dir_scan& out, const scan_options& options = scan_options{});

// get_dir for the subdirectory entry of the directory parent lists (a
// plain directory get_dir put there): reached from that directory itself,
// never by its path, and only while it is still the directory listed (see
// dos::find_first_in). dir_path names it in messages.
dos::error get_subdir(const dir_scan& parent, const dir_entry& entry, const std::string& dir_path,
                       unsigned attr_mask, sort_order order, const name_pattern& pattern, dir_scan& out,
                       const scan_options& options = scan_options{});

// Looks at a file listed by name alone (entry.looked false) in the
// directory dir holds: its attributes, times, size and identity as they
// are now. error::file_not_found when it has gone.
dos::error look_at_entry(const dos::listed_dir& dir, dir_entry& entry);

// The path of the entry named name in directory dir, upper case ("C:\" +
// "TEMP" gives "C:\TEMP").
std::string join_entry_path(const std::string& dir, const std::string& name);

// The name a run with long names says for entry: its long name (a "\" or
// "/" in it as "_": it is never path syntax), else its DOS name as its
// characters (see dos::directory_path).
std::string long_name_text(const dir_entry& entry);

// The path of entry in directory dir: as join_entry_path gives it, or with
// long_names, dir and long_name_text(entry).
std::string join_entry_path(const std::string& dir, const dir_entry& entry, bool long_names);

// True when the attribute byte is exactly the directory bit.
inline bool is_plain_directory(std::uint8_t attributes) { return attributes == dos::ATTR_DIRECTORY; }

}  // namespace toolkit
