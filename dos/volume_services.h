// The secure overwrite of an image drive's volume below its file system:
// the volume's geometry, and the overwrite of what a listed file or a held
// directory's deleted entries held, each done by the drive's own FAT module
// (which alone knows its on-disk format) with the passes and bytes of the
// caller's schedule. Drive numbers: 0 = A to 25 = Z. Host drives have no
// volume: every call fails there with error::sector_not_found; an unmapped
// letter gives error::invalid_drive.
#pragma once

#include "dos/base/overwrite_schedule.h"
#include "dos/base/volume_geometry.h"
#include "dos/dos.h"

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
[[nodiscard]] error get_volume_geometry(int drive, volume_geometry& out);

// Overwrites every cluster of the file entry of dir's listing, as its chain
// gives them whatever its size says, with the data passes of schedule,
// each pass on the device before the next; the entry itself stays.
// error::cross_linked (conflict says why) when another live entry claims a
// cluster of it too, or when one cannot be proved free of claims: then
// nothing is written. error::interrupted when schedule asked to stop.
[[nodiscard]] error overwrite_listed_file(const listed_dir& dir, const dir_entry& entry, overwrite_schedule& schedule,
                                        claim_conflict& conflict);

// Rewrites every remnant of a deleted entry in the directory dir holds (its
// deleted entries, and long-name slots that lead to no live entry) with the
// entry passes of schedule, ending with each of them blank and deleted.
[[nodiscard]] error scrub_listed_directory(const listed_dir& dir, overwrite_schedule& schedule);

}  // namespace dos
