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
#include "dos/base/rare_text.h"
#include "dos/base/list_request.h"
#include "dos/base/volume_geometry.h"

namespace dos {

// A path inside one drive: its components from the root, each an upper-case
// DOS name as the user typed it (an 8.3 name or alias; not checked for case).
// Empty means the root directory.
using drive_path = std::vector<std::string>;

// One directory entry as DOS shows it. (Its fields are ordered so that a
// listing of many entries pads none of them: a large directory holds one
// of these per entry while it is listed.)
struct dir_item {
    std::string name;              // 8.3, upper case, no "." appended
    std::uint8_t attributes = 0;
    // False for a file a listing named without looking at it (list_request::
    // look_later): its attributes, times, size and identity are unknown
    // until drive_listing::look gives them.
    bool looked = true;
    // The bytes the drive allocated to the entry when it knows them (a host
    // file: st_blocks x 512); otherwise the size in whole clusters counts.
    bool allocated_known = false;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t place = 0;
    std::uint64_t size = 0;
    // Which directory or file the entry designates (see entry_ref); two
    // entries of the same device and node are the same directory.
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    std::uint64_t allocated = 0;
    // The entry's long name: the host name on a host drive, the text of the
    // long-name slots on an image (absent when it has none, or when the
    // listing was not asked for long names).
    rare_text long_name{};
    entry_ref ref() const { return entry_ref{device, node, place}; }
};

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
    virtual int read(void* buffer, std::size_t size, std::size_t& got) = 0;
    virtual int write(const void* buffer, std::size_t size) = 0;
    virtual int seek(std::uint64_t offset) = 0;
    virtual int size(std::uint64_t& out) = 0;
    virtual int truncate() = 0;
    virtual int flush() = 0;
    virtual int close() = 0;
};

// The entries of one listing of a directory, given one at a time.
class listing_cursor {
public:
    virtual ~listing_cursor() = default;
    // The next entry into out (a fresh dir_item): DOS_OK; ERROR_NO_MORE_FILES
    // after the last; any other code ends the listing (an entry that could
    // not be looked at: nothing unreadable passes for absent).
    [[nodiscard]] virtual int next(dir_item& out) = 0;
    // How many entries may still come, at most (a filter may leave out
    // most of them).
    virtual std::size_t remaining_hint() const = 0;
};

// A listing read whole in advance (a FAT directory, read in one piece),
// given by a cursor; each entry goes as it is given.
class listed_items_cursor final : public listing_cursor {
public:
    explicit listed_items_cursor(std::vector<dir_item> items) : items_(std::move(items)) {}
    int next(dir_item& out) override {
        if (next_ >= items_.size()) {
            std::vector<dir_item>().swap(items_);
            next_ = 0;
            return ERROR_NO_MORE_FILES;
        }
        out = std::move(items_[next_++]);
        return DOS_OK;
    }
    std::size_t remaining_hint() const override { return items_.size() - next_; }

private:
    std::vector<dir_item> items_;
    std::size_t next_ = 0;
};

// A directory of a drive reached once and held: a host directory by its
// descriptor, an image directory by its first cluster and the entries that
// lead to it. Every entry it lists is acted on through it, by the name,
// identity and place the listing gave, never by a path resolved again.
class drive_listing {
public:
    virtual ~drive_listing() = default;

    // The directory's own identity: device and node as its parent's entry
    // shows them (the root: 0 and 0 on an image whose root has no cluster).
    virtual entry_ref self() const = 0;

    // Every entry of the directory as it is now, in the drive's stable
    // order, "." and ".." first in a subdirectory; volume labels carry
    // ATTR_VOLUME. The caller filters by attribute mask and name pattern.
    // What was read is kept: the entries are acted on by it. The names are
    // read when the listing opens; each entry is looked at as the cursor
    // gives it, so that a large directory is never held twice (once as the
    // drive read it, once as the caller keeps it). The cursor is read to its
    // end before anything is changed in the directory.
    virtual int open_list(const list_request& request, std::unique_ptr<listing_cursor>& out) = 0;
    // The same, every entry at once into out.
    int list(std::vector<dir_item>& out, const list_request& request) {
        out.clear();
        std::unique_ptr<listing_cursor> cursor;
        if (int err = open_list(request, cursor)) return err;
        out.reserve(cursor->remaining_hint());
        for (;;) {
            dir_item item;
            const int err = cursor->next(item);
            if (err == ERROR_NO_MORE_FILES) return DOS_OK;
            if (err != DOS_OK) return err;
            out.push_back(std::move(item));
        }
    }
    int list(std::vector<dir_item>& out) { return list(out, list_request{}); }
    // The entry a listing showed as dos_name by name alone (not looked at):
    // its attributes, times, size and identity as they are now, into out
    // (whose place and name stay). ERROR_FILE_NOT_FOUND when it has gone.
    virtual int look(const std::string& dos_name, dir_item& out) {
        (void)dos_name, (void)out;
        return ERROR_INVALID_FUNCTION;
    }

    // The entry a name designates, as a listing would show it (an entry a
    // listing never shows as a file or directory, such as a volume label,
    // is never found). want_directory: only directories count.
    // ERROR_FILE_NOT_FOUND when none does, ERROR_AMBIGUOUS_NAME when more
    // than one does.
    virtual int find(const std::string& name, name_kind kind, bool want_directory, dir_item& out) = 0;

    // The subdirectory shown as dos_name and ref, entered from this
    // directory and never by a path: ERROR_PATH_NOT_FOUND when it is no
    // longer there, ERROR_DIRECTORY_CHANGED when the name leads to
    // something else now (a link or another directory), ERROR_READ_FAULT
    // when it is damaged (an image directory whose "." does not name it or
    // whose ".." does not name this directory).
    virtual int open_child(const std::string& dos_name, const entry_ref& ref,
                           std::shared_ptr<drive_listing>& out) = 0;

    // Deletes the file shown as dos_name and ref; refuses one that is
    // read-only, a directory or no longer that entry. just_looked: the file
    // was looked at (look) right before, with nothing in between, and that
    // look is what it is judged by; else it is looked at once more.
    virtual int delete_file(const std::string& dos_name, const entry_ref& ref, bool just_looked) = 0;
    // Removes the subdirectory shown as dos_name and ref when it is empty;
    // ERROR_DIRECTORY_CHANGED for one that is no longer that directory.
    virtual int remove_directory(const std::string& dos_name, const entry_ref& ref) = 0;
    // Sets the attributes of the entry shown as dos_name and ref; refuses
    // one that is no longer that entry.
    virtual int set_attributes(const std::string& dos_name, const entry_ref& ref, unsigned attributes) = 0;
    // Sets empty to whether the directory holds no entry (but "." and "..")
    // now. With listed, from what the last list read less what was deleted
    // or removed through it since, where the drive can tell that without
    // reading the directory again (else ERROR_INVALID_FUNCTION).
    virtual int is_empty(bool listed, bool& empty) = 0;

    // The free space of the file system that holds the directory.
    virtual int free_space(disk_free& out) = 0;
    // True when the directory is the host's own root "/".
    virtual bool is_host_root() { return false; }

    // Image drives: the clusters of the entry shown as dos_name and ref, in
    // chain order (every cluster the FAT gives a file, whatever its size
    // says); the clusters of this directory itself (none, and fixed_root
    // set, for the fixed root of FAT12/16); and whether any cluster of that
    // entry, or of this directory, is also claimed by another live entry
    // of the volume (other then names one, as a path from the root).
    // Host drives have no volume: ERROR_SECTOR_NOT_FOUND.
    virtual int allocation(const std::string& dos_name, const entry_ref& ref, std::vector<std::uint32_t>& clusters) {
        (void)dos_name, (void)ref, (void)clusters;
        return ERROR_SECTOR_NOT_FOUND;
    }
    virtual int own_allocation(std::vector<std::uint32_t>& clusters, bool& fixed_root) {
        (void)clusters, (void)fixed_root;
        return ERROR_SECTOR_NOT_FOUND;
    }
    virtual int shared_clusters(const std::string* dos_name, const entry_ref* ref, bool& shared, std::string& other) {
        (void)dos_name, (void)ref, (void)shared, (void)other;
        return ERROR_SECTOR_NOT_FOUND;
    }
};

// The volume below an image drive's file system, for a program that
// overwrites in place what a file or directory held: its geometry and its
// logical sectors (sector 0 is the volume's boot sector), reached through
// the same caches as the file system.
class drive_volume {
public:
    virtual ~drive_volume() = default;
    virtual volume_geometry geometry() const = 0;
    virtual int read_sectors(std::uint32_t first, std::uint32_t count, void* buffer) = 0;
    // With flush the sectors are on the device before it returns; else at
    // the next flush_sectors.
    virtual int write_sectors(std::uint32_t first, std::uint32_t count, const void* buffer, bool flush) = 0;
    virtual int flush_sectors() = 0;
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
    virtual int open_root(std::shared_ptr<drive_listing>& out) = 0;

    virtual int free_space(disk_free& out) = 0;

    // Files by their paths, for a program that writes files of its own
    // (topicin's help files): path's last component is looked up as typed.
    virtual int open(const drive_path& path, open_mode mode, std::unique_ptr<drive_file>& out) = 0;
    // Creates (or truncates) a file; path's last component must be a valid 8.3 name.
    virtual int create(const drive_path& path, std::unique_ptr<drive_file>& out) = 0;
    // Renames within the drive; an existing target file is replaced in one step.
    virtual int rename(const drive_path& from, const drive_path& to) = 0;

    // Writes back changes held in memory and pushes them to the device;
    // returns 0 or the DOS error of the failed write or flush.
    virtual int flush() { return DOS_OK; }
    // The DOS error of a write-back that failed (after which what the disk
    // holds is not known: a file gone from the drive's copy in memory may
    // still be there), or 0.
    virtual int write_back_failure() const { return DOS_OK; }
    // Takes now what changing the drive needs (an image: its exclusive
    // lock), so that a drive another program holds is refused before
    // anything is asked or done.
    virtual int prepare_change() { return DOS_OK; }

    // The volume below the file system (image drives), or nullptr.
    virtual drive_volume* volume() { return nullptr; }
    // The host directory the drive is (host drives), or nullptr.
    virtual host_tree* host() { return nullptr; }
};

}  // namespace dos
