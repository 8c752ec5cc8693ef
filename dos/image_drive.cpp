// Image drives (FAT12/16 volumes in a file or block device).
#include "dos/drive.h"

namespace dos {

std::unique_ptr<drive> make_image_drive(const std::string& host_file, int partition, std::string& why) {
    (void)host_file, (void)partition;
    why = "image drives are not supported by this build";
    return nullptr;
}

}  // namespace dos
