// Services of an image drive's volume below the file system, for a program
// that overwrites what a file or directory held in place (vrem's secure
// overwrite): the volume's layout, its FAT entries and the clusters of an
// object, all as the drive's own FAT module reads them (its caches and its
// pending changes included), and sector writes flushed once per pass.
// Drive numbers: 0 = A to 25 = Z. Host drives have no volume: every call
// fails there with ERROR_SECTOR_NOT_FOUND; an unmapped letter gives
// ERROR_INVALID_DRIVE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/fat/boot_sector.h"

namespace dos {

// The volume's layout as its boot sector gives it (checked at mount).
[[nodiscard]] int get_volume_layout(int drive, fat::layout& out);

// The FAT entry of cluster (2 or more, within the volume), as the volume
// reads it. ERROR_SECTOR_NOT_FOUND for a cluster outside the volume.
[[nodiscard]] int get_fat_entry(int drive, std::uint32_t cluster, std::uint32_t& value);

// The clusters of the entry a listing of dir showed as name and ref, in
// chain order: every cluster the FAT gives a file, whatever its size says,
// and every cluster of a directory. A chain that loops, leaves the volume or
// is longer than its object may be fails with ERROR_READ_FAULT.
[[nodiscard]] int get_listed_allocation(const listed_dir& dir, const std::string& name, const entry_ref& ref,
                                        std::vector<std::uint32_t>& clusters);

// The clusters of the directory dir holds; none, and fixed_root set, for
// the fixed root of FAT12/16.
[[nodiscard]] int get_directory_allocation(const listed_dir& dir, std::vector<std::uint32_t>& clusters,
                                           bool& fixed_root);

// Whether a cluster of the entry shown as name and ref in dir (or, with
// name null, of the directory dir holds) is also claimed by the chain of
// another live entry of the volume (a cross-link): other then names that
// entry as a DOS path ("A:\DIR\B.TXT").
[[nodiscard]] int find_shared_clusters(const listed_dir& dir, const std::string* name, const entry_ref* ref,
                                       bool& shared, std::string& other);

// Writes logical sectors as absolute_write does, but leaves them to the next
// flush_sectors: a pass over many runs reaches the device once, whole.
[[nodiscard]] int absolute_write_unflushed(int drive, std::uint32_t first_sector, std::uint32_t count,
                                           const void* buffer);
// Pushes the sector writes of drive to the device; 0 or the DOS error.
[[nodiscard]] int flush_sectors(int drive);

}  // namespace dos
