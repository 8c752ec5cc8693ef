// The codes every layer of the DOS services shares: attribute bits, DOS
// error codes, open modes, the free-space record and the end-of-input key.
// dos.h hands them on to the tools.
#pragma once

#include <cstdint>

namespace dos {

// DOS attribute byte.
constexpr unsigned ATTR_READ_ONLY = 0x01;
constexpr unsigned ATTR_HIDDEN = 0x02;
constexpr unsigned ATTR_SYSTEM = 0x04;
constexpr unsigned ATTR_VOLUME = 0x08;
constexpr unsigned ATTR_DIRECTORY = 0x10;
constexpr unsigned ATTR_ARCHIVE = 0x20;

// What an operation came to: none for success, else the DOS error code (the
// numbers DOS and its runtime libraries report), or one of the few outcomes
// DOS has no number for. Every function that returns one must be heard
// ([[nodiscard]]): an error dropped is a failure reported as success.
enum class [[nodiscard]] error : std::uint16_t {
    none = 0,
    invalid_function = 1,
    file_not_found = 2,
    path_not_found = 3,
    too_many_open_files = 4,
    access_denied = 5,
    invalid_handle = 6,
    not_enough_memory = 8,
    invalid_access = 12,
    invalid_drive = 15,
    current_directory = 16,
    not_same_device = 17,
    no_more_files = 18,
    write_protect = 19,
    sector_not_found = 27,
    general_failure = 31,
    sharing_violation = 32,  // another program holds the image
    file_exists = 80,
    read_fault = 100,   // read past end, read fault, corrupt volume
    write_fault = 101,  // disk full, write fault
    busy = 170,         // in use by the host (a mount point): OS/2's and Windows' number

    // No DOS codes (no byte value, so never an exit status or a "Runtime
    // error" number):
    // the shell's working directory lies on no drive or cannot be
    // determined, so a path that needs the current drive or directory
    // cannot be resolved (DOS always has a current directory);
    no_current_directory = 0x1000,
    // a directory or entry is no longer the one its listing showed (its name
    // now leads to a link or another directory or file), so nothing of it is
    // touched;
    directory_changed = 0x1001,
    // a typed name matches more than one entry of its directory (a damaged
    // volume may hold two entries shown alike, a host directory two names
    // that differ only in case), so it designates none of them;
    ambiguous_name = 0x1002,
    // clusters of an entry are also claimed by another live entry's chain (a
    // cross-link of a damaged volume), or cannot be proved free of claims,
    // so they are neither freed nor overwritten;
    cross_linked = 0x1003,
    // an overwrite stopped where it was because a signal arrived (the
    // caller says what it leaves half done).
    interrupted = 0x1004,
};

// The number of an error: the DOS code, as an exit status or a "Runtime
// error" number shows it.
constexpr int code_of(error e) { return static_cast<int>(e); }

// Whether an operation failed.
constexpr bool failed(error e) { return e != error::none; }

struct disk_free {
    std::uint64_t total_clusters = 0;
    std::uint64_t free_clusters = 0;
    std::uint32_t sectors_per_cluster = 0;
    std::uint32_t bytes_per_sector = 0;
};

enum class open_mode { read, write, read_write };

// What a key read reports at the end of input (see read_key in dos.h).
constexpr int KEY_END_OF_INPUT = -1;

}  // namespace dos
