// The DOS services the three tools call. Everything the tools know of the host
// (drives, directories, files, sectors, keys, clock, arguments, environment)
// comes through these functions and the few public headers the build lets
// them include (see DOS_PUBLIC_HEADERS in CMakeLists.txt); nothing outside
// dos/ includes a POSIX header.
//
// Conventions:
//  - Drive numbers: 1 = A for get_current_drive and
//    get_disk_free_space (0 = the current drive); 0 = A for absolute_read and
//    absolute_write.
//  - A path typed by the user is a DOS path: an optional drive ("C:"),
//    backslashes, names in any letter case, "." and "..". It never leaves its
//    drive, and it is resolved once (open_directory, find_first): what is
//    found is then held, and everything done afterwards takes the directory
//    held and the entries its listing gave, never a path again.
//  - Results: 0 for success, else a DOS error code (ERROR_* in codes.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "dos/base/codes.h"
#include "dos/base/change_policy.h"
#include "dos/base/claim_conflict.h"
#include "dos/base/dir_entry.h"
#include "dos/base/entry_ref.h"
#include "dos/base/list_request.h"
#include "dos/base/result.h"

namespace dos {

class overwrite_schedule;

// ---------------------------------------------------------------- start-up

// How a run uses its drives.
struct start_options {
    // change_policy::rehearse: every change a run asks of a drive is checked
    // and decided as it would be, and kept in the drive's memory so that
    // later decisions see it; nothing reaches a host directory, image or
    // device (a dry run).
    change_policy changes = change_policy::apply;
};

// Reads the drive mapping (DOSDRIVE_<L>, DOSDRIVE_<L>_PARTITION), sets the
// current drive and directory from the host working directory and keeps the
// argument vector for command_tail. On a faulty mapping it prints which
// variable is wrong and why, and returns 1; the tool then ends with status 1.
int start(int argc, char** argv, const start_options& options = start_options{});

// Flushes standard output, writes back what the drives still hold, releases
// every drive and ends the program. Standard output or a drive that cannot
// be written is reported ("Error writing drive A:") and a status of 0
// becomes failed (2 for vrem and vlst; topicin, whose statuses are DOS
// codes, gives error::write_fault).
[[noreturn]] void end_program(int status, int failed = 2);

// Writes back what every drive holds in memory (before the program waits,
// and at its end). Returns 0 or the first DOS error code; a drive that
// failed keeps failing, so the failure also reaches the program's end.
error write_back_drives();

// ---------------------------------------------------------------- directories

struct search_state;  // private to the layer

// One entry found by find_first / find_next: the entry, and the search it
// came from.
struct find_record : dir_entry {
    std::shared_ptr<search_state> search;  // the search in progress
};

struct listing_state;  // private to the layer

// A directory reached once and held (a host directory's descriptor, an
// image directory's first cluster and the entries that lead to it), with
// the entry of its parent that it was reached by. Every entry a search of
// it gives is acted on through it, by that entry's name and identity, never
// by a path resolved again. Empty until opened.
class listed_dir {
public:
    bool is_open() const { return state != nullptr; }
    std::shared_ptr<listing_state> state;
};

// Resolves path, a DOS path as the user typed it (drive, "\", "." and
// ".." applied as written; names in any letter case), to the directory it
// names: each component is looked up in the directory before it, from the
// drive's root, and entered only as what it claims to be. A component names
// the host entry of exactly that name first, else a DOS name (an 8.3 name
// or alias, letters in any case), else the one host name equal to it
// without regard to case; on an image drive it names an entry a listing
// shows (never a volume label). This is the one service that takes a path
// as text: what is done afterwards goes through the directory held.
// error::path_not_found when a component is missing or no directory,
// error::ambiguous_name when a component answers to more than one entry,
// error::read_fault for a damaged one, or another code.
// With long_names, path is UTF-8 text as typed and each component also
// answers to an entry's long name (an image's long-name text, a host name),
// letters compared without regard to case.
result<listed_dir> open_directory(const std::string& path, bool long_names = false);

// The path of the directory dir holds, from its drive's root ("C:\\A\\B"):
// the DOS names of its entries, but the long name of one that the path
// typed named by its long name (a host name typed as it stands); with
// long_names, their long names wherever they have one (the DOS names then
// as their characters, in UTF-8 where the terminal shows UTF-8). A "\" or
// "/" inside a long name is "_" there (see path_part_text): the path has
// one part per directory, whatever the names hold.
std::string directory_path(const listed_dir& dir, bool long_names);

// pattern: a typed path whose last part may hold "*" and "?" (DOS 8.3
// matching), its directory resolved as open_directory resolves it. Hidden,
// system and directory entries are found only when their bits are in
// attr_mask; a volume label only when 08h is. Entries come in a stable order
// (host drives: byte order of the DOS names, "." and ".." first; image drives:
// on-disk order). Returns 0 when an entry was found, else error::no_more_files,
// error::file_not_found, error::path_not_found or another code.
error find_first(const std::string& pattern, unsigned attr_mask, find_record& record);
// The next entry of the search: 0, error::no_more_files after the last, or
// the code of an entry that could not be read (which ends the search: the
// directory counts as unreadable, not as holding fewer entries). Entries are
// read as they are asked for: a search is taken to its end before anything
// is changed in its directory.
error find_next(find_record& record);
// The entries a search in progress has yet to look at: at most that many
// more come from find_next (0 when the search has ended).
std::size_t find_remaining(const find_record& record);

// find_first with "*.*" in the directory dir holds, read now through what
// is held of it, once each directory from the drive's root down to it is
// found to be still what its parent's entry leads to, through the entries
// it was reached by (else error::directory_changed: a component swapped
// meanwhile for a link or another directory).
error find_first_in(const listed_dir& dir, unsigned attr_mask, find_record& record,
                  const list_request& request = list_request{});

// find_first with "*.*" for the subdirectory entry a listing of parent
// gave: the directory is reached from the listed directory itself, by the
// entry's ref, never by a path, and must still be the one listed.
// error::directory_changed when its entry leads elsewhere now (a link or
// another directory swapped in), error::path_not_found when it has gone,
// error::read_fault when it is damaged (an image directory whose "." entry
// does not name it or whose ".." does not name parent); otherwise as
// find_first.
error find_first_in(const listed_dir& parent, const dir_entry& entry, unsigned attr_mask, find_record& record,
                  const list_request& request = list_request{});

// A request (list_request) may ask for fewer names, and for files by name
// alone: a file given so (looked false) passes every attribute mask, and is
// looked at with look_at_listed_file before anything is decided about it.

// The file a search of dir gave by name alone: its attributes, times, size
// and identity as they are now, into entry (whose name, ref and long name
// stay). error::file_not_found when it has gone.
[[nodiscard]] error look_at_listed_file(const listed_dir& dir, dir_entry& entry);

// The directory the search of record lists, also once it has ended (empty
// when record holds no search).
listed_dir listed_directory(const find_record& record);

// The directory that holds dir (empty for a root).
listed_dir parent_directory(const listed_dir& dir);

// The identities of the directories from the drive's root down to dir, dir
// included: a walk never enters one of them again.
void directory_ancestry(const listed_dir& dir, std::vector<entry_ref>& out);

// Every action on a listed entry takes the entry its listing gave: it
// reaches that very entry by its ref (its place in the listing, its
// identity), never by its name or a path, and it refuses one that is no
// longer the entry listed (error::directory_changed: replaced meanwhile by a
// link, a directory or another file).

// Deletes the file entry of dir's listing. On a host drive it is unlinked
// by the host name that entry stood for, relative to the directory held,
// and never through a link; on an image drive it is the entry at the place
// listed. error::file_not_found when it has gone, error::access_denied when
// it is read-only. On an image, a file whose clusters another live entry
// claims too, or that cannot be proved free of claims (a directory of the
// volume cannot be read), is not deleted: error::cross_linked, and conflict
// says why. just_looked: the file was looked at (look_at_listed_file) right
// before, with nothing in between (no question), and that look decides;
// else it is looked at once more here.
[[nodiscard]] error delete_listed_file(const listed_dir& dir, const dir_entry& entry, bool just_looked,
                                     claim_conflict& conflict);

// Removes the directory dir holds, through its parent, as the entry it was
// reached by: only when it is empty, never the current directory, one that
// holds it, or a root. error::access_denied when it is not empty or the
// host refuses, error::directory_changed when its parent's entry is no
// longer that directory (replaced by a link, a file or another directory),
// error::current_directory for the current directory or one that holds it,
// error::cross_linked (conflict says why) for one whose clusters another
// live entry claims too. With schedule (image drives: see
// volume_services.h), its clusters are overwritten once it is gone, and
// overwrite_failure receives what failed of that (error::none when nothing did).
[[nodiscard]] error remove_listed_directory(const listed_dir& dir, overwrite_schedule* schedule,
                                          claim_conflict& conflict, error& overwrite_failure);

// set_file_attributes for the file entry of dir's listing: changed in the
// directory held, never through a path or a link.
[[nodiscard]] error set_listed_file_attributes(const listed_dir& dir, const dir_entry& entry, unsigned attributes);

// Sets empty to whether the directory dir holds nothing but "." and "..".
// listed: as its last listing read it less what was deleted or removed
// through it since, where the drive can tell without reading it again;
// otherwise the directory is read again through what is held.
[[nodiscard]] error listed_directory_is_empty(const listed_dir& dir, bool listed, bool& empty);

// True when dir is the current directory of its drive or one that holds it
// (a root included).
bool holds_current_directory(const listed_dir& dir);

// True when dir is the host's own root "/".
bool is_host_root(const listed_dir& dir);

// The free space of the file system that holds dir: what a listing of it
// shows.
error get_disk_free_space(const listed_dir& dir, disk_free& out);

// The attributes of the entry path names (a typed path, resolved as
// open_directory resolves it; a root is a directory).
error get_file_attributes(const std::string& path, unsigned& attributes);

// Deletes the file a typed path names (resolved as open_directory resolves
// it): for a file the program made itself, such as a temporary file. What a
// listing showed is deleted with delete_listed_file.
[[nodiscard]] error delete_file(const std::string& path);

// Current directory of the current drive: "C:\" or "C:\WORK\SUB".
error get_current_directory(std::string& out);
// Current directory of drive (1 = A, 0 = current).
error get_current_directory(int drive, std::string& out);

// Absolute, upper-case form of path ("." and ".." resolved, drive added);
// as_typed keeps the letters of the typed parts as they are. Does not
// require the path to exist. Returns 0 or an error code.
error full_path(std::string& out, const std::string& path, bool as_typed = false);

// 1 = A; 0 when the run has no current drive (see has_current_directory).
int get_current_drive();

// False when the shell's working directory lies on no mapped drive or could
// not be determined at start-up. Then every path without a drive and a root
// ("X", "X\Y", "\X", "C:X", "C:") fails with error::no_current_directory for
// the whole run; paths such as "C:\X" work as always.
bool has_current_directory();
// The message for that case, one or two lines without a final line end:
// where the shell is and how to map it. "" when there is a current directory.
std::string no_current_directory_message();

error get_disk_free_space(int drive, disk_free& out);  // 1 = A, 0 = current

// Takes now what changing the drive of dir needs (on an image drive, its
// exclusive lock): error::sharing_violation while another program uses the
// image, error::access_denied when the image gives no write permission,
// error::write_protect when its file system or device is read-only. A
// program about to change a drive asks this before it asks the user
// anything.
error prepare_change(const listed_dir& dir);

// True when drive (1 = A, 0 = current) is a host drive: a host directory,
// with no volume and no sectors of its own below the file system.
bool is_host_drive(int drive);

// ---------------------------------------------------------------- files

// An open file; closed when it goes out of scope.
class file {
public:
    file();
    ~file();
    file(file&&) noexcept;
    file& operator=(file&&) noexcept;
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    bool is_open() const;
    // Reads up to size bytes; got receives the count (0 at the end).
    error read(void* buffer, std::size_t size, std::size_t& got);
    // Writes all size bytes or fails (error::write_fault when the disk is full).
    error write(const void* buffer, std::size_t size);
    error seek(std::uint64_t offset);
    error size(std::uint64_t& out);
    error truncate();               // cuts the file at the current position
    error flush();                  // to the device (fsync)
    error close();

    struct impl;
    std::unique_ptr<impl> body;
};

// Opens an existing file (not a directory).
error open_file(const std::string& path, open_mode mode, file& out);
// Creates a file, or truncates an existing one, and opens it for writing.
error create_file(const std::string& path, file& out);
// Renames a file within its drive; an existing target is replaced in one step.
error rename_file(const std::string& from, const std::string& to);

// ---------------------------------------------------------------- temporary files

// A file the program makes on its way to a result (a merged text before it
// is renamed into place, say). While it is registered it is removed when the
// object goes out of scope, when the program ends through end_program (a
// refusal or a failed file operation included) and after Ctrl-C, SIGTERM or
// SIGHUP: the first such signal is held until the next file operation of
// this layer (or the end of a question's read), which removes the registered
// files, releases the drives and then ends the program by that signal; a
// second one ends it at once.
class temporary_file {
public:
    explicit temporary_file(std::string dos_path);
    ~temporary_file();
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    const std::string& path() const { return path_; }
    // The file has become a lasting one (renamed into place): it is no
    // longer removed.
    void keep();
    // Removes the file now (a missing file is no fault); 0 or a DOS code.
    [[nodiscard]] error remove();

private:
    std::string path_;
    bool registered_ = false;
};

// True when a signal has been held for the registered temporary files.
bool interrupted();
// When a signal has been held: removes the temporary files, releases the
// drives and ends the program by that signal. Otherwise does nothing.
void stop_if_interrupted();

// ---------------------------------------------------------------- sectors

// Logical sectors of the volume on drive (0 = A), in the volume's sector
// size. Host drives have no sectors: both fail with error::sector_not_found.
error absolute_read(int drive, std::uint32_t first_sector, std::uint32_t count, void* buffer);
error absolute_write(int drive, std::uint32_t first_sector, std::uint32_t count, const void* buffer);

// ---------------------------------------------------------------- console

// Every read below first writes back what the drives hold, so that nothing
// waits in memory while the user thinks (a drive that fails keeps failing,
// and the program's end reports it).
// Extended keys arrive as two codes: 0 (or E0h), then the scan code.
// At the end of input both return KEY_END_OF_INPUT.
// read_key and read_key_echo read standard input: a terminal's keys, or the
// bytes of a pipe or file, where the line ending after an answer belongs to
// it and an empty line is Enter (13). The echo goes to standard error and
// shows printable characters only.
int read_key();        // without echo
int read_key_echo();   // echoes the key

// One answer line from standard input, read as the terminal gives it (its
// own echo and line editing): the line's first character ('\n' for an empty
// line), the rest of the line discarded; KEY_END_OF_INPUT at the end of
// input or when a signal ended the wait.
int read_answer_line();

// The keyboard: standard input when it is a terminal, else the controlling
// terminal. keyboard_available is false when there is neither; then
// read_keyboard_key reports KEY_END_OF_INPUT. Never echoes.
bool keyboard_available();
int read_keyboard_key();

// ---------------------------------------------------------------- clock

struct time_of_day {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};
time_of_day get_time();
// Local date and time now, as a broken-down record (daylight flag set).
std::tm get_date_time();

// ---------------------------------------------------------------- program

// The arguments after the program name as one text, as typed: joined with
// single blanks, an argument holding a blank wrapped in double quotes.
std::string command_tail();
// The value of an environment variable, "" if absent. PATH is given in DOS
// form: each entry that lies in a mapped host drive as its DOS path, joined
// with ";"; entries outside every drive are dropped.
std::string get_environment(const std::string& name);
// Looks for name, then for each ";"-separated entry of list + "\" + name:
// found receives the first that exists and is neither a directory nor a
// volume label, and the result is 0. error::file_not_found when no place
// holds one. A place that cannot be looked at (a directory that cannot be
// read, a read fault) is not taken for one without the file: the search
// stops there with that DOS code, and found names the place.
[[nodiscard]] error search_path(const std::string& name, const std::string& list, std::string& found);
// Upper-case absolute path with "." and ".." resolved; "" when impossible.
std::string expand_path(const std::string& name);

}  // namespace dos
