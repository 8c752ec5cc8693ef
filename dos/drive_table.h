// The run's drives: which letter maps to which drive, the current drive and
// each drive's current directory, and the resolution of DOS path texts.
#pragma once

#include <memory>
#include <string>

#include "dos/base/drive.h"
#include "dos/dos.h"
#include "dos/fat/image_drive.h"

namespace dos {

constexpr int DRIVE_COUNT = 26;

// The drive of index 0 (A) to 25 (Z), or nullptr when the letter is unmapped.
drive* drive_at(int index);
// Index of the current drive; -1 when the run has none.
int current_drive_index();
// Whether the start-up working directory lies on a drive, and if not, where
// it is (its host path, "" when it could not be determined) and why.
struct shell_directory {
    bool known = true;
    std::string host_path;
    std::string why;  // when host_path is "": the reason it is unknown
};
const shell_directory& shell_directory_at_start();
void set_current_drive_index(int index);
// The current directory of a drive (components from the root).
drive_path& current_dir_of(int index);
// Where an image drive's volume lies on its disk (partition 0 for a host
// drive or a volume that is its whole image); nullptr for an unmapped
// letter.
const volume_placement* placement_of(int index);

// The drive and DOS path of a host path (a real path): the mapped host
// drive with the longest root that holds it. False when none does.
bool place_of_host_path(const std::string& host_path, int& drive_index, drive_path& parts);

// Sets up the table from the environment; prints the fault and returns 1
// when a mapping is wrong.
int load_drive_table(change_policy changes = change_policy::apply);
void release_drives();

// A DOS path text resolved: the drive index and the components from the
// drive's root ("." and ".." applied, names as typed). The first dos_parts
// components come from the drive's current directory: DOS names the drive
// showed, not typed ones.
struct resolved_path {
    int drive_index = -1;
    drive_path parts;
    std::size_t dos_parts = 0;
};

// Resolves text; returns 0, error::invalid_drive for an unmapped letter,
// error::path_not_found for ".." at a root or an empty text, or
// error::no_current_directory for a text without drive and root in a run
// that has no current directory.
error resolve_text(const std::string& text, resolved_path& out);

// What is held of a directory, for the services of the volume below it:
// its drive and the drive's own record of it (null when dir holds nothing
// or its drive has been let go).
struct listing_access {
    int drive_index = -1;
    drive* owner = nullptr;
    drive_listing* kept = nullptr;
};
listing_access held_listing(const listed_dir& dir);

// A drive about to take a change that waits in memory for its write-back
// (an image drive): from now until the program ends, the first Ctrl-C,
// SIGTERM or SIGHUP is held until what the drive holds is written back.
void hold_signals_for_change(drive& d);

// A drive names the other claimant of a cluster (or the directory it could
// not read) by its path from the root: the drive's letter goes before it
// when err is error::cross_linked. Returns err.
error name_claimant(int drive_index, error err, claim_conflict& conflict);

// "C:\" or "C:\A\B", letters in upper case.
std::string format_dos_path(int drive_index, const drive_path& parts);

}  // namespace dos
