// The secure overwrite ("/secure", "/patterns"): set-up and the points where
// the walk calls it. Each overwrite reports its own failure (on standard
// error) and returns it, so that the walk keeps what could not be
// overwritten and the run ends with a failure status.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/messages.h"
#include "toolkit/run_step.h"
#include "vrem/fat_access.h"
#include "vrem/settings.h"

namespace vrem {

// The working state of the overwrite, made by secure_setup and owned by the
// run.
struct secure_state {
    drive_geometry volume;  // the drive's volume, as its FAT module gives it
    int passes = 0;
    int pattern_count = 0;
    std::array<std::uint8_t, MAX_PATTERNS> patterns{};
    std::uint32_t entries_per_sector = 0;
    std::vector<std::uint8_t> sector_buffer;
    std::vector<std::uint8_t> entry_flags;
    std::uint32_t current_sector = 0;
    int pattern_index = 0;
    std::vector<std::uint32_t> removed_clusters;
    std::uint32_t random_state = 0;
    bool show_progress = false;  // standard error is a terminal: long overwrites show their progress
    bool long_names = false;     // names in messages are long names (see dos::shown_path)
    int screen_columns = 0;      // its width, 0 when unknown
};

// Prepares the overwrite, in state, for the drive of letter (upper case)
// with the passes and patterns of settings. Reads the drive's boot sector;
// when it cannot be read (or the buffers cannot be had), prints the error
// and ends the run with status 1 before anything is deleted.
toolkit::run_step secure_setup(char letter, const delete_settings& settings, secure_state& state);

// Overwrites every cluster of the chain of the file a listing of dir showed
// as name and ref, whatever its size says, just before it is deleted; the
// file's entry is left as it is. full_name names it in messages. Each pass
// is on the device before the next. A chain that shares clusters with
// another live entry is not overwritten at all (ERROR_CROSS_LINKED, said
// on standard error). A Ctrl-C (or SIGTERM, SIGHUP) during it takes the
// progress line off, says which file was being overwritten and that the
// same command finishes the job, and ends the program by that signal.
toolkit::dos_result overwrite_file(secure_state& state, const dos::listed_dir& dir, const std::string& name,
                                   const dos::entry_ref& ref, const std::string& full_name);
// Blanks the deleted entries of the directory dir holds, one the walk
// worked in (dir_name names it in messages).
toolkit::dos_result scrub_directory(secure_state& state, const dos::listed_dir& dir, const std::string& dir_name);
// Notes the clusters of the directory own holds just before it is removed;
// ERROR_CROSS_LINKED (said on standard error) when another live entry
// claims one of them too: then it must not be removed.
toolkit::dos_result record_directory_clusters(secure_state& state, const dos::listed_dir& own,
                                              const std::string& dir_name);
// Overwrites the clusters noted by record_directory_clusters.
toolkit::dos_result overwrite_directory_clusters(secure_state& state, const std::string& dir);

}  // namespace vrem
