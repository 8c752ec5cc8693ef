// The drive kind that is a FAT volume on a disk image or block device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dos/base/change_policy.h"
#include "dos/base/drive.h"

namespace dos {

// Where on its disk an image drive's volume lies.
struct volume_placement {
    int partition = 0;         // its number; 0: the image or device is the volume
    int partitions = 0;        // how many partitions the disk's table holds (extended ones not counted)
    bool named = false;        // DOSDRIVE_<L>_PARTITION named it
    std::string type;          // "EFI system partition", "basic data partition", "type 06h"
    std::uint64_t bytes = 0;   // the partition's size
};

// The drive for a mapping value that names a regular file or a block
// device (partition: 0 = automatic, else that partition of its MBR or
// GPT); nullptr with why set when it cannot be used. where, when given,
// receives where the volume was found. policy: whether its changes are
// made or only rehearsed.
std::unique_ptr<drive> make_image_drive(const std::string& host_file, int partition, std::string& why,
                                        volume_placement* where = nullptr,
                                        change_policy policy = change_policy::apply);

}  // namespace dos
