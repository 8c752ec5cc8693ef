// The interface every kind of drive implements (host directories, FAT12/16
// volumes). The service layer (dos.h) resolves DOS path texts into a drive and
// a list of components and calls these operations; a drive never sees ".",
// ".." or a drive letter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/base/codes.h"

namespace dos::fat {
struct layout;
}

namespace dos {

// A path inside one drive: its components from the root, each an upper-case
// DOS name as the user typed it (an 8.3 name or alias; not checked for case).
// Empty means the root directory.
using drive_path = std::vector<std::string>;

// One directory entry as DOS shows it.
struct dir_item {
    std::string name;              // 8.3, upper case, no "." appended
    std::uint8_t attributes = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint64_t size = 0;
    // Which directory or file the entry designates, so that a walk can tell a
    // directory it has already entered: on a host drive the device and inode,
    // on an image drive 0 and the first cluster (0 for a FAT12/16 root).
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    // The bytes the drive allocated to the entry when it knows them (a host
    // file: st_blocks x 512); otherwise the size in whole clusters counts.
    bool allocated_known = false;
    std::uint64_t allocated = 0;
    // The entry's long name: the host name on a host drive, the text of the
    // long-name slots on an image ("" when it has none).
    std::string long_name{};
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

// What a drive keeps of one directory it listed, so that the files of that
// listing can be deleted without their paths being resolved again.
class drive_listing {
public:
    virtual ~drive_listing() = default;
    // Deletes the file the listing showed as dos_name, device and node;
    // refuses one that is read-only, a directory or no longer that entry.
    virtual int delete_file(const std::string& dos_name, std::uint64_t device, std::uint64_t node) = 0;
    // Removes the subdirectory the listing showed as dos_name, device and
    // node, when it is empty; refuses one that is no longer that directory.
    // A drive that cannot do it through its listing returns
    // ERROR_INVALID_FUNCTION, and the directory is removed by its path.
    virtual int remove_directory(const std::string& dos_name, std::uint64_t device, std::uint64_t node) {
        (void)dos_name, (void)device, (void)node;
        return ERROR_INVALID_FUNCTION;
    }
    // Sets the attributes of the entry the listing showed as dos_name,
    // device and node, as drive::set_attributes does; refuses one that is
    // no longer that entry. ERROR_INVALID_FUNCTION when the drive cannot:
    // it is changed by its path.
    virtual int set_attributes(const std::string& dos_name, std::uint64_t device, std::uint64_t node,
                               unsigned attributes) {
        (void)dos_name, (void)device, (void)node, (void)attributes;
        return ERROR_INVALID_FUNCTION;
    }
    // Sets empty to whether the listed directory holds no entry any more
    // (but "." and ".."): what the listing read, less what was deleted or
    // removed through it. ERROR_INVALID_FUNCTION when the drive cannot
    // tell from its listing, and the directory is read again.
    virtual int is_empty(bool& empty) {
        (void)empty;
        return ERROR_INVALID_FUNCTION;
    }
    // Lists the subdirectory the listing showed as dos_name, device and
    // node, reached from the listed directory itself and never by a path,
    // as list_directory_kept lists a directory: ERROR_PATH_NOT_FOUND when
    // the listed directory holds no such entry now, ERROR_DIRECTORY_CHANGED
    // when the name leads to something else now (a link or another
    // directory), ERROR_READ_FAULT when the directory is damaged.
    // ERROR_INVALID_FUNCTION when the drive cannot: it is listed by its path.
    virtual int list_child(const std::string& dos_name, std::uint64_t device, std::uint64_t node,
                           std::vector<dir_item>& out, std::shared_ptr<drive_listing>& kept) {
        (void)dos_name, (void)device, (void)node, (void)out, (void)kept;
        return ERROR_INVALID_FUNCTION;
    }
};

class drive {
public:
    virtual ~drive() = default;

    // Every entry of a directory, in the drive's stable order, "." and ".."
    // first in a subdirectory. Volume labels carry ATTR_VOLUME. The caller
    // filters by attribute mask and name pattern.
    virtual int list_directory(const drive_path& dir, std::vector<dir_item>& out) = 0;
    // list_directory, and in kept what the drive keeps of the listing to
    // delete its files by (nullptr when it keeps nothing: its files are then
    // deleted by their paths).
    virtual int list_directory_kept(const drive_path& dir, std::vector<dir_item>& out,
                                    std::shared_ptr<drive_listing>& kept) {
        kept.reset();
        return list_directory(dir, out);
    }
    // The entry a path names (the root is a directory with an empty name).
    virtual int stat(const drive_path& path, dir_item& out) = 0;

    virtual int delete_file(const drive_path& path) = 0;
    virtual int remove_directory(const drive_path& path) = 0;
    virtual int set_attributes(const drive_path& path, unsigned attributes) = 0;
    virtual int free_space(disk_free& out) = 0;
    // The free space of the file system that holds directory dir: on a host
    // drive a directory may lie on another file system than the root.
    virtual int free_space_of(const drive_path& dir, disk_free& out) {
        (void)dir;
        return free_space(out);
    }

    virtual int open(const drive_path& path, open_mode mode, std::unique_ptr<drive_file>& out) = 0;
    // Creates (or truncates) a file; path's last component must be a valid 8.3 name.
    virtual int create(const drive_path& path, std::unique_ptr<drive_file>& out) = 0;
    // Renames within the drive; an existing target file is replaced in one step.
    virtual int rename(const drive_path& from, const drive_path& to) = 0;

    // Writes back changes held in memory and pushes them to the device;
    // returns 0 or the DOS error of the failed write or flush.
    virtual int flush() { return DOS_OK; }
    // Takes now what changing the drive needs (an image: its exclusive
    // lock), so that a drive another program holds is refused before
    // anything is asked or done.
    virtual int prepare_change() { return DOS_OK; }

    // Logical sector services; host drives have none.
    virtual int read_sectors(std::uint32_t first, std::uint32_t count, void* buffer) {
        (void)first, (void)count, (void)buffer;
        return ERROR_SECTOR_NOT_FOUND;
    }
    virtual int write_sectors(std::uint32_t first, std::uint32_t count, const void* buffer) {
        (void)first, (void)count, (void)buffer;
        return ERROR_SECTOR_NOT_FOUND;
    }

    // The volume below the file system, for overwrites in place; host
    // drives have none (ERROR_SECTOR_NOT_FOUND). See volume_services.h.
    virtual int volume_layout(fat::layout& out) {
        (void)out;
        return ERROR_SECTOR_NOT_FOUND;
    }
    virtual int fat_entry(std::uint32_t cluster, std::uint32_t& value) {
        (void)cluster, (void)value;
        return ERROR_SECTOR_NOT_FOUND;
    }
    virtual int allocation(const drive_path& path, std::vector<std::uint32_t>& clusters) {
        (void)path, (void)clusters;
        return ERROR_SECTOR_NOT_FOUND;
    }
    virtual int write_sectors_unflushed(std::uint32_t first, std::uint32_t count, const void* buffer) {
        (void)first, (void)count, (void)buffer;
        return ERROR_SECTOR_NOT_FOUND;
    }
    virtual int flush_sectors() { return ERROR_SECTOR_NOT_FOUND; }

    // For host drives: the host directory that is the drive's root, used to
    // place the start-up current directory and to translate PATH. Other drives
    // return "".
    virtual std::string host_root() const { return {}; }
    // For host drives: the DOS path inside the drive of a host path that lies
    // under host_root() (components already mapped to DOS names); returns
    // false when it does not lie in the drive or cannot be named.
    virtual bool dos_path_of_host(const std::string& host_path, drive_path& out) {
        (void)host_path, (void)out;
        return false;
    }
};

}  // namespace dos
