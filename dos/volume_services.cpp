// Services of an image drive's volume below the file system (see
// volume_services.h): each one is the drive's own operation.
#include "dos/volume_services.h"

#include "dos/base/drive.h"
#include "dos/drive_table.h"

namespace dos {

int get_volume_layout(int drive_index, fat::layout& out) {
    drive* d = drive_at(drive_index);
    if (d == nullptr) return ERROR_INVALID_DRIVE;
    return d->volume_layout(out);
}

int get_fat_entry(int drive_index, std::uint32_t cluster, std::uint32_t& value) {
    stop_if_interrupted();
    drive* d = drive_at(drive_index);
    if (d == nullptr) return ERROR_INVALID_DRIVE;
    return d->fat_entry(cluster, value);
}

int get_allocation(const std::string& path, std::vector<std::uint32_t>& clusters) {
    stop_if_interrupted();
    clusters.clear();
    resolved_path where;
    if (int err = resolve_text(path, where)) return err;
    drive* d = drive_at(where.drive_index);
    if (d == nullptr) return ERROR_INVALID_DRIVE;
    return d->allocation(where.parts, clusters);
}

// A signal is not acted on here: the caller looks at interrupted() between
// its writes, so that it can say what it leaves half done.
int absolute_write_unflushed(int drive_index, std::uint32_t first_sector, std::uint32_t count, const void* buffer) {
    drive* d = drive_at(drive_index);
    if (d == nullptr) return ERROR_INVALID_DRIVE;
    return d->write_sectors_unflushed(first_sector, count, buffer);
}

int flush_sectors(int drive_index) {
    drive* d = drive_at(drive_index);
    if (d == nullptr) return ERROR_INVALID_DRIVE;
    return d->flush_sectors();
}

}  // namespace dos
