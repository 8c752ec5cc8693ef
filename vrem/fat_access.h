// The FAT volume below a drive, as the secure overwrite sees it: the
// volume's geometry, taken once from the drive's own FAT module (one reading
// of the boot sector, checked at mount). Everything written below the file
// system is written by that module, which alone knows the on-disk format
// (see dos/volume_services.h). The geometry is a value the caller keeps;
// nothing here is global.
#pragma once

#include "dos/volume_services.h"

namespace vrem {

// The volume's geometry as its boot sector gives it, and the drive it
// belongs to.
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

}  // namespace vrem
