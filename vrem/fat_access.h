// Access to a FAT12, FAT16 or FAT32 volume below the file system: the volume layout
// from the free-space figures and the boot sector, logical sector reads and
// writes, cluster arithmetic, FAT entries and directory lookup. Used by the
// secure overwrite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/fat_boot_sector.h"

namespace vrem {

// Results of next_cluster.
constexpr int FAT_NEXT = 0;      // the value is the next cluster
constexpr int FAT_END = 1;       // last cluster of the chain
constexpr int FAT_BAD = 2;
constexpr int FAT_RESERVED = 3;
constexpr int FAT_FREE = 4;
constexpr int FAT_ERROR = 5;     // cluster below 2, unusable drive, read failure

constexpr int GEOMETRY_DRIVES = 13;  // A to M

// The volume's layout as its boot sector gives it (checked and derived by
// the FAT format module), with what the sector calls need besides.
struct drive_geometry : dos::fat::layout {
    bool valid = false;
    bool large_volume = false;           // over 1FFFE00h bytes: 32-bit sector numbers
    std::uint32_t fat_start = 0;         // first sector of the FAT copy that is read (the first, unless
                                         // FAT32 mirroring is off)
    std::uint64_t total_clusters = 0;    // the free-space call's count (the layout's cluster_count)
};

// The layout of drive letter's volume, filled on first use; nullptr for a
// letter outside A to M or a volume that cannot be read.
const drive_geometry* geometry_of(char letter);

// 0 done, 1 the drive is invalid, its boot sector unreadable or not a usable
// FAT12, FAT16 or FAT32 boot sector that agrees with the free-space figures, 2 the
// letter is outside A to M.
int load_drive_geometry(char letter);

// 0 done, the DOS error code the operating system reported (e.g. 100 read
// fault, 101 write fault, 27 sector not found), 2 a bad letter, or the result
// of load_drive_geometry.
int read_sectors(char letter, void* buffer, std::uint32_t count, std::uint32_t sector);
int write_sectors(char letter, const void* buffer, std::uint32_t count, std::uint32_t sector);

// First logical sector of a cluster; 0, 2 for a bad letter, or the result of
// load_drive_geometry.
int cluster_to_sector(char letter, std::uint32_t cluster, std::uint32_t& sector);

// The FAT entry of cluster, classified (FAT_*); value receives the entry
// except for FAT_ERROR.
int next_cluster(char letter, std::uint32_t cluster, std::uint32_t& value);

// 0 when the directory cannot be resolved, 1 for the fixed root directory
// of FAT12/16, else its first cluster (the FAT32 root's included).
std::uint32_t find_directory_cluster(const std::string& path);

// Forgets every layout and cache (for tests that map another volume).
void reset_fat_access();

}  // namespace vrem
