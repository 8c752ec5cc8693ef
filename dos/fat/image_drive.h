// The drive kind that is a FAT volume on a disk image or block device.
#pragma once

#include <memory>
#include <string>

#include "dos/base/drive.h"

namespace dos {

// The drive for a mapping value that names a regular file or a block
// device (partition: 0 = automatic, else that partition of its MBR or
// GPT); nullptr with why set when it cannot be used.
std::unique_ptr<drive> make_image_drive(const std::string& host_file, int partition, std::string& why);

}  // namespace dos
