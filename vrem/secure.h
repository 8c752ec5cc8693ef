// The secure overwrite ("/secure", "/patterns"): set-up, the pass
// schedules, and the points where the walk calls it. The passes and their
// bytes are decided here; the drive's FAT module writes them where they go
// (it alone knows the on-disk format). Each overwrite reports its own
// failure (on standard error) and returns it, so that the walk keeps what
// could not be overwritten and the run ends with a failure status.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dos/dos.h"
#include "dos/volume_services.h"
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
    int pattern_index = 0;
    std::uint32_t random_state = 0;
    bool show_progress = false;  // standard error is a terminal: long overwrites show their progress
    bool long_names = false;     // names in messages are long names (see dos::shown_path)
    int screen_columns = 0;      // its width, 0 when unknown
};

// Prepares the overwrite, in state, for the drive of letter (upper case)
// with the passes and patterns of settings. Reads the drive's boot sector;
// when it cannot be read, prints the error and ends the run with status 1
// before anything is deleted.
toolkit::run_step secure_setup(char letter, const delete_settings& settings, secure_state& state);

// The schedule of passes state gives, for the drive to write (a removed
// directory's clusters, see dos::remove_listed_directory).
class pass_schedule final : public dos::overwrite_schedule {
public:
    explicit pass_schedule(secure_state& state) : state_(state) {}
    int data_passes() const override { return state_.passes; }
    void fill_data(int pass, std::uint8_t* buffer, std::size_t size) override;
    dos::entry_pass begin_entry_pass(int k) override;
    std::uint8_t random_byte() override;

private:
    secure_state& state_;
};

// Overwrites every cluster of the chain of the file entry of dir's listing,
// whatever its size says, just before it is deleted; the file's entry is
// left as it is. full_name names it in messages. Each pass is on the device
// before the next. A chain that shares clusters with another live entry,
// or that cannot be proved free of claims, is not overwritten at all
// (error::cross_linked, said on standard error). A Ctrl-C (or SIGTERM,
// SIGHUP) during it takes the progress line off, says which file was being
// overwritten and that the same command finishes the job, and ends the
// program by that signal.
dos::error overwrite_file(secure_state& state, const dos::listed_dir& dir, const dos::dir_entry& entry,
                                   const std::string& full_name);
// Blanks the remnants of deleted entries of the directory dir holds, one
// the walk worked in (dir_name names it in messages).
dos::error scrub_directory(secure_state& state, const dos::listed_dir& dir, const std::string& dir_name);

// Says on standard error why the clusters of name were not freed or
// overwritten (what: "deleted", "removed" or "overwritten").
void report_claim_conflict(const dos::claim_conflict& conflict, const std::string& name, const char* what,
                           bool long_names);

}  // namespace vrem
