// The interface every kind of drive implements (host directories, FAT12/16/32
// volumes). The service layer (dos.h) resolves a typed DOS path into a drive
// and its components once, reaching each directory from the drive's root as
// a held directory (drive_listing); every later operation goes through what
// was held. A drive never sees ".", ".." or a drive letter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/base/codes.h"
#include "dos/base/entry_ref.h"
#include "dos/base/claim_conflict.h"
#include "dos/base/dir_entry.h"
#include "dos/base/overwrite_schedule.h"
#include "dos/base/list_request.h"
#include "dos/base/volume_geometry.h"

namespace dos {

// A path inside one drive: its components from the root, each an upper-case
// DOS name as the user typed it (an 8.3 name or alias; not checked for case).
// Empty means the root directory.
using drive_path = std::vector<std::string>;

// How a name looked up in a directory was given.
enum class name_kind {
    typed,       // typed by the user: a host name as it stands first, then a DOS name
    typed_long,  // typed, and also matched to long names (UTF-8, any letter case)
    dos,         // a DOS name the drive itself showed (the current directory's parts)
};

// An open file of a drive (the class is drive_file; open_file is the service).
class drive_file {
public:
    virtual ~drive_file() = default;
    virtual error read(void* buffer, std::size_t size, std::size_t& got) = 0;
    virtual error write(const void* buffer, std::size_t size) = 0;
    virtual error seek(std::uint64_t offset) = 0;
    virtual error size(std::uint64_t& out) = 0;
    virtual error truncate() = 0;
    virtual error flush() = 0;
    virtual error close() = 0;
};

// The entries of one listing of a directory, given one at a time.
class listing_cursor {
public:
    virtual ~listing_cursor() = default;
    // The next entry into out (a fresh dir_entry): error::none; error::no_more_files
    // after the last; any other code ends the listing (an entry that could
    // not be looked at: nothing unreadable passes for absent).
    [[nodiscard]] virtual error next(dir_entry& out) = 0;
    // How many entries may still come, at most (a filter may leave out
    // most of them).
    virtual std::size_t remaining_hint() const = 0;
};

// A directory of a drive reached once and held: a host directory by its
// descriptor, an image directory by its first cluster and the entries that
// lead to it. Every entry its listing gave is acted on through it, by that
// entry's ref (its place in the listing and its identity), never by its
// name: a name is looked up only when it was typed (find).
class drive_listing {
public:
    virtual ~drive_listing() = default;

    // The directory's own identity: device and node as its parent's entry
    // shows them (the root: 0 and 0 on an image whose root has no cluster).
    virtual entry_ref self() const = 0;

    // Every entry of the directory as it is now, in the drive's stable
    // order, "." and ".." first in a subdirectory; volume labels carry
    // ATTR_VOLUME. The caller filters by attribute mask and name pattern.
    // Each entry is made as the cursor gives it, from what the drive holds
    // of the directory, so that a large directory is held once. The cursor
    // is read to its end before anything is changed in the directory. The
    // entries given are known by their refs until the directory is listed
    // again.
    virtual error open_list(const list_request& request, std::unique_ptr<listing_cursor>& out) = 0;
    // The same, every entry at once into out.
    error list(std::vector<dir_entry>& out, const list_request& request) {
        out.clear();
        std::unique_ptr<listing_cursor> cursor;
        if (error err = open_list(request, cursor); err != error::none) return err;
        out.reserve(cursor->remaining_hint());
        for (;;) {
            dir_entry item;
            const error err = cursor->next(item);
            if (err == error::no_more_files) return error::none;
            if (err != error::none) return err;
            out.push_back(std::move(item));
        }
    }
    error list(std::vector<dir_entry>& out) { return list(out, list_request{}); }

    // The file a listing gave by name alone (entry.looked false): its
    // attributes, times, size and identity as they are now, into entry
    // (whose name, place and long name stay). error::file_not_found when it
    // has gone.
    virtual error look(dir_entry& entry) {
        (void)entry;
        return error::invalid_function;
    }

    // The entry a typed name designates, as a listing would show it (an
    // entry a listing never shows as a file or directory, such as a volume
    // label, is never found). want_directory: only directories count.
    // error::file_not_found when none does, error::ambiguous_name when more
    // than one does.
    virtual error find(const std::string& name, name_kind kind, bool want_directory, dir_entry& out) = 0;

    // Whether the directory's entry ref still designates the directory it
    // designated when listed (after a wait, such as a question): error::none, or
    // error::directory_changed when it has gone or leads elsewhere now.
    virtual error still_holds(const entry_ref& ref) = 0;

    // The subdirectory listed as ref, entered from this directory and never
    // by a path: error::path_not_found when it is no longer there,
    // error::directory_changed when its entry leads to something else now (a
    // link or another directory), error::read_fault when it is damaged (an
    // image directory whose "." does not name it or whose ".." does not
    // name this directory).
    virtual error open_child(const entry_ref& ref, std::shared_ptr<drive_listing>& out) = 0;

    // Deletes the file listed as ref; refuses one that is read-only, a
    // directory or no longer that entry (error::directory_changed). just_looked:
    // the file was looked at (look) right before, with nothing in between,
    // and that look is what it is judged by; else it is looked at once more.
    // An image never frees a cluster another live entry claims too, or one
    // it cannot prove free of claims: error::cross_linked, with conflict
    // saying why.
    virtual error delete_file(const entry_ref& ref, bool just_looked, claim_conflict& conflict) = 0;
    // Removes the subdirectory listed as ref when it is empty;
    // error::directory_changed for one that is no longer that directory,
    // error::cross_linked (conflict says why) for one whose clusters are
    // claimed by another entry too. With schedule (image drives), its
    // clusters are overwritten once it is gone; overwrite_failure then
    // receives what failed of that overwrite (error::none when nothing did).
    virtual error remove_directory(const entry_ref& ref, overwrite_schedule* schedule, claim_conflict& conflict,
                                 error& overwrite_failure) = 0;
    // Sets the attributes of the entry listed as ref; refuses one that is
    // no longer that entry.
    virtual error set_attributes(const entry_ref& ref, unsigned attributes) = 0;
    // Sets empty to whether the directory holds no entry (but "." and "..")
    // now. With listed, from what the last list read less what was deleted
    // or removed through it since, where the drive can tell that without
    // reading the directory again (else error::invalid_function).
    virtual error is_empty(bool listed, bool& empty) = 0;

    // The free space of the file system that holds the directory.
    virtual error free_space(disk_free& out) = 0;
    // True when the directory is the host's own root "/".
    virtual bool is_host_root() { return false; }

    // Image drives: overwrites every cluster of the file listed as ref, as
    // its chain gives them whatever its size says, with the passes of
    // schedule, each pass on the device before the next; the entry itself
    // is left as it is. error::cross_linked (conflict says why) when a
    // cluster is claimed by another entry too or cannot be proved free of
    // claims: then nothing is written.
    // Host drives have no volume: error::sector_not_found.
    virtual error overwrite_file(const entry_ref& ref, overwrite_schedule& schedule, claim_conflict& conflict) {
        (void)ref, (void)schedule, (void)conflict;
        return error::sector_not_found;
    }
    // Image drives: rewrites every remnant of a deleted entry in the
    // directory (deleted entries, and long-name slots that belong to no
    // live entry) with the entry passes of schedule, ending with each of
    // them blank and deleted. Live entries and their long names stay.
    virtual error scrub(overwrite_schedule& schedule) {
        (void)schedule;
        return error::sector_not_found;
    }
};

// The volume below an image drive's file system: its geometry and its
// logical sectors (sector 0 is the volume's boot sector), reached through
// the same caches as the file system.
class drive_volume {
public:
    virtual ~drive_volume() = default;
    virtual volume_geometry geometry() const = 0;
    virtual error read_sectors(std::uint32_t first, std::uint32_t count, void* buffer) = 0;
    // The sectors are on the device before it returns.
    virtual error write_sectors(std::uint32_t first, std::uint32_t count, const void* buffer) = 0;
};

// The host directory that is a host drive's root.
class host_tree {
public:
    virtual ~host_tree() = default;
    // The host directory itself, used to place the start-up current
    // directory and to translate PATH.
    virtual const std::string& root() const = 0;
    // The DOS path inside the drive of a host path that lies under root()
    // (components mapped to DOS names); false when it does not lie in the
    // drive or cannot be named.
    virtual bool dos_path_of(const std::string& host_path, drive_path& out) = 0;
};

class drive {
public:
    virtual ~drive() = default;

    // The drive's root directory, held.
    virtual error open_root(std::shared_ptr<drive_listing>& out) = 0;

    virtual error free_space(disk_free& out) = 0;

    // Files by their paths, for a program that writes files of its own
    // (topicin's help files): path's last component is looked up as typed.
    virtual error open(const drive_path& path, open_mode mode, std::unique_ptr<drive_file>& out) = 0;
    // Creates (or truncates) a file; path's last component must be a valid 8.3 name.
    virtual error create(const drive_path& path, std::unique_ptr<drive_file>& out) = 0;
    // Renames within the drive; an existing target file is replaced in one step.
    virtual error rename(const drive_path& from, const drive_path& to) = 0;

    // Writes back changes held in memory and pushes them to the device;
    // returns 0 or the DOS error of the failed write or flush.
    virtual error flush() { return error::none; }
    // The DOS error of a write-back that failed (after which what the disk
    // holds is not known: a file gone from the drive's copy in memory may
    // still be there), or 0.
    virtual error write_back_failure() const { return error::none; }
    // Takes now what changing the drive needs (an image: its exclusive
    // lock), so that a drive another program holds is refused before
    // anything is asked or done.
    virtual error prepare_change() { return error::none; }

    // The volume below the file system (image drives), or nullptr.
    virtual drive_volume* volume() { return nullptr; }
    // The host directory the drive is (host drives), or nullptr.
    virtual host_tree* host() { return nullptr; }
};

}  // namespace dos
