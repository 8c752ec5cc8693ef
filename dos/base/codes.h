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

// DOS error codes (the numbers DOS and its runtime libraries report).
constexpr int DOS_OK = 0;
constexpr int ERROR_INVALID_FUNCTION = 1;
constexpr int ERROR_FILE_NOT_FOUND = 2;
constexpr int ERROR_PATH_NOT_FOUND = 3;
constexpr int ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr int ERROR_ACCESS_DENIED = 5;
constexpr int ERROR_INVALID_HANDLE = 6;
constexpr int ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr int ERROR_INVALID_ACCESS = 12;
constexpr int ERROR_INVALID_DRIVE = 15;
constexpr int ERROR_CURRENT_DIRECTORY = 16;
constexpr int ERROR_NOT_SAME_DEVICE = 17;
constexpr int ERROR_NO_MORE_FILES = 18;
constexpr int ERROR_WRITE_PROTECT = 19;
constexpr int ERROR_SECTOR_NOT_FOUND = 27;
constexpr int ERROR_GENERAL_FAILURE = 31;
constexpr int ERROR_SHARING_VIOLATION = 32;  // another program holds the image
constexpr int ERROR_FILE_EXISTS = 80;
constexpr int ERROR_READ_FAULT = 100;   // read past end, read fault, corrupt volume
constexpr int ERROR_WRITE_FAULT = 101;  // disk full, write fault
constexpr int ERROR_BUSY = 170;         // in use by the host (a mount point): OS/2's and Windows' number

// Not a DOS code (DOS always has a current directory): the shell's working
// directory lies on no drive or cannot be determined, so a path that needs
// the current drive or directory cannot be resolved. No byte value, so it is
// never an exit status or a "Runtime error" number.
constexpr int ERROR_NO_CURRENT_DIRECTORY = 0x1000;
// Not a DOS code either: a directory a walk was entering is no longer the
// one its parent's listing showed (its name now leads to a link or another
// directory), so nothing in it is touched.
constexpr int ERROR_DIRECTORY_CHANGED = 0x1001;
// Not a DOS code: a typed name matches more than one entry of its directory
// (a damaged volume may hold two entries shown alike, a host directory two
// names that differ only in case), so it designates none of them.
constexpr int ERROR_AMBIGUOUS_NAME = 0x1002;
// Not a DOS code: clusters of an entry are also claimed by another live
// entry's chain (a cross-link of a damaged volume), so they are not
// overwritten.
constexpr int ERROR_CROSS_LINKED = 0x1003;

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
