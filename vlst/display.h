// What vlst prints while and after it walks: entries, headings, totals,
// the grand total and the free space of the drive.
#pragma once

#include <cstdint>
#include <string>

#include "dos/dos.h"
#include "toolkit/dir_scan.h"
#include "vlst/settings.h"

namespace vlst {

// The width of one listed entry and how entries share a row.
struct column_layout {
    int entry_width = 12;
    int columns = 5;
    int column_gap = 3;  // blanks after an entry that does not end its row
};

column_layout compute_layout(const listing_settings& s);

// Figures of the listed drive, fixed before the walk.
struct disk_figures {
    std::uint64_t cluster_size = 0;
    std::uint64_t free_bytes = 0;
    std::uint64_t total_bytes = 0;
};

disk_figures compute_disk_figures(const dos::disk_free& free);

// Bytes an entry of this size takes on the disk: whole clusters.
std::int64_t allocation(std::int64_t size, std::uint64_t cluster_size);
// Bytes an entry takes: what its drive allocated when the drive tells (host
// drives), else its size in whole clusters; 0 for a plain directory.
std::int64_t entry_allocation(const toolkit::dir_entry& entry, std::uint64_t cluster_size);

// Totals of the whole run.
struct run_totals {
    std::int64_t dirs_listed = 0;
    std::int64_t files_listed = 0;
    std::int64_t bytes_listed = 0;
    std::int64_t allocated_listed = 0;
};

// Whether an entry passes the filters of s (unmatched entries never do).
bool entry_listed(const toolkit::dir_entry& entry, const listing_settings& s);

// The fields of the entry formatted last, kept so that entries of one
// directory, which mostly share their date and often their size, are not
// each formatted again.
struct field_memo {
    bool has_size = false, has_allocated = false, has_date = false, has_time = false;
    std::int64_t size = 0, allocated = 0;
    std::uint16_t date = 0, time = 0;
    std::string size_text, allocated_text, date_text, time_text;
};

// The text of one entry into line, without its trailing gap or newline,
// reusing the fields in memo where they are the same as last time.
void format_entry(const toolkit::dir_entry& entry, const listing_settings& s, std::uint64_t cluster_size,
                  field_memo& memo, std::string& line);

// One listing's working state: its settings, the figures of its drive and
// its column layout (fixed before the walk), and its totals so far.
struct listing_state {
    listing_settings settings;
    disk_figures disk;
    column_layout layout;
    run_totals totals;
    field_memo memo;
};

// The state of a listing with settings on a drive with the figures of free.
listing_state prepare_display(const listing_settings& settings, const dos::disk_free& free);

// Lists one directory's entries (a directory that the walk reached through
// recursion and in which nothing is listed shows nothing).
void list_directory(listing_state& state, const toolkit::dir_list& entries, bool recursive,
                    const std::string& path);
void print_heading(listing_state& state, const std::string& path);
// The grand total, "No files found." and the free space, as the settings ask.
void print_summary(const listing_state& state);

}  // namespace vlst
