// Access to a FAT12, FAT16 or FAT32 volume below the file system, for the
// secure overwrite: the volume's geometry, logical sector reads and writes,
// cluster arithmetic and the clusters of files and directories. Everything comes from the drive's own FAT module (through
// the services of dos/volume_services.h): one reading of the boot sector,
// one FAT cache, one directory cache. The layout is a value the caller
// keeps; nothing here is global.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/volume_services.h"

namespace vrem {

// The volume's geometry as its boot sector gives it (checked and derived by
// the FAT module at mount), and the drive it belongs to.
struct drive_geometry : dos::volume_geometry {
    int drive = -1;  // 0 = A
};

enum class geometry_result {
    loaded,
    no_volume,   // the drive is unmapped, a host drive, or its volume unusable
    no_letter,   // the letter is not one of A to Z
};

// Fills geometry for the drive of letter (either case).
[[nodiscard]] geometry_result load_drive_geometry(char letter, drive_geometry& out);

// 0 done, or the DOS error code (e.g. 100 read fault, 101 write fault, 27
// sector not found beyond the volume, 5 a read-only image).
[[nodiscard]] int read_sectors(const drive_geometry& g, void* buffer, std::uint32_t count, std::uint32_t sector);
// Written and flushed to the device before it returns.
[[nodiscard]] int write_sectors(const drive_geometry& g, const void* buffer, std::uint32_t count,
                                std::uint32_t sector);
// Written, left for flush_sectors (one flush per pass of an overwrite).
[[nodiscard]] int write_sectors_unflushed(const drive_geometry& g, const void* buffer, std::uint32_t count,
                                          std::uint32_t sector);
[[nodiscard]] int flush_sectors(const drive_geometry& g);

// First logical sector of a cluster: 0, or 27 (sector not found) for a
// cluster outside the volume.
[[nodiscard]] int cluster_to_sector(const drive_geometry& g, std::uint32_t cluster, std::uint32_t& sector);

// The clusters of the file a listing of dir showed as name and ref, in
// chain order, every one the FAT gives it whatever its size says; 0 or the
// DOS error (100 for a damaged chain).
[[nodiscard]] int file_clusters(const dos::listed_dir& dir, const std::string& name, const dos::entry_ref& ref,
                                std::vector<std::uint32_t>& clusters);

// The clusters of the directory dir holds; the fixed root of FAT12/16 has
// none (fixed_root is then true). 0 or the DOS error (100 for a
// subdirectory without clusters, which is damaged).
[[nodiscard]] int directory_clusters(const dos::listed_dir& dir, std::vector<std::uint32_t>& clusters,
                                     bool& fixed_root);

}  // namespace vrem
