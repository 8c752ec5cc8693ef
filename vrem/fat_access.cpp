/*
 * Turns a drive letter of either case into that drive's volume geometry: out is reset first, so
 * any failure leaves drive at -1; the letter is upper-cased and range-checked, the geometry
 * fetched by drive index (0 for A) and copied into out's base.
 */
#include "vrem/fat_access.h"

#include "dos/base/ascii_case.h"

namespace vrem {

geometry_result load_drive_geometry(char letter, drive_geometry& out) {
    out = drive_geometry{};
    const char upper = dos::upper_ascii(letter);
    if (upper < 'A' || upper > 'Z') return geometry_result::no_letter;
    dos::volume_geometry geometry;
    if (dos::get_volume_geometry(upper - 'A', geometry) != dos::error::none) return geometry_result::no_volume;
    static_cast<dos::volume_geometry&>(out) = geometry;
    out.drive = upper - 'A';
    return geometry_result::loaded;
}

}  // namespace vrem
