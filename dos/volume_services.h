// Services of an image drive's volume below the file system, for a program
// that overwrites what a file or directory held in place (vrem's secure
// overwrite): the volume's geometry, the clusters of a listed entry or of a
// held directory, all as the drive's own FAT module reads them (its caches
// and its pending changes included), the cross-links among them, sector
// writes flushed once per pass, and the deleted entries of a directory
// sector. Drive numbers: 0 = A to 25 = Z. Host drives have no volume: every
// call fails there with ERROR_SECTOR_NOT_FOUND; an unmapped letter gives
// ERROR_INVALID_DRIVE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/base/volume_geometry.h"

namespace dos {

// The partition of its disk an image drive works in, as it was chosen.
struct partition_choice {
    int number = 0;           // the partition's number (as Linux numbers them)
    int count = 0;            // partitions of the disk
    std::string type;         // "EFI system partition", "basic data partition", "type 0Ch"
    std::uint64_t bytes = 0;  // the partition's size
};

// Whether drive (0 = A) works in a partition that was chosen for it among
// others: no DOSDRIVE_<L>_PARTITION named one and its disk holds more than
// one partition. Then out says which (a program that changes the drive
// says so before it asks anything). False for a host drive, a volume that
// is its whole image, a disk of one partition and a partition named.
bool chosen_partition(int drive, partition_choice& out);

// The volume's geometry as its boot sector gives it (checked at mount).
[[nodiscard]] int get_volume_geometry(int drive, volume_geometry& out);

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
// entry as a DOS path ("A:\\DIR\\B.TXT").
[[nodiscard]] int find_shared_clusters(const listed_dir& dir, const std::string* name, const entry_ref* ref,
                                       bool& shared, std::string& other);

// Writes logical sectors as absolute_write does, but leaves them to the next
// flush_sectors: a pass over many runs reaches the device once, whole.
[[nodiscard]] int absolute_write_unflushed(int drive, std::uint32_t first_sector, std::uint32_t count,
                                           const void* buffer);
// Pushes the sector writes of drive to the device; 0 or the DOS error.
[[nodiscard]] int flush_sectors(int drive);

// The directory entries of a sector of a directory (size bytes, whole
// entries), as a scrub of its deleted entries needs them.
constexpr std::size_t DIRECTORY_ENTRY_BYTES = 32;
// Whether the entry at entry is deleted (its slot free, its bytes left) or
// ends the directory.
bool is_deleted_entry(const std::uint8_t* entry);
bool ends_directory_entries(const std::uint8_t* entry);
// Rewrites a deleted entry for one pass of a scrub: its name, attributes,
// times, first cluster and size from fill (one byte a position), its first
// byte kept as the deleted mark, so that it is a deleted entry at every
// moment. blank: the final pass, which leaves blanks in the name and zeros
// elsewhere.
void overwrite_deleted_entry(std::uint8_t* entry, bool blank, const std::uint8_t* fill);

}  // namespace dos
