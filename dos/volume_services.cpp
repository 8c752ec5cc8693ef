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

int get_listed_allocation(const listed_dir& dir, const std::string& name, const entry_ref& ref,
                          std::vector<std::uint32_t>& clusters) {
    stop_if_interrupted();
    clusters.clear();
    const listing_access held = held_listing(dir);
    if (held.kept == nullptr) return ERROR_INVALID_HANDLE;
    return held.kept->allocation(name, ref, clusters);
}

int get_directory_allocation(const listed_dir& dir, std::vector<std::uint32_t>& clusters, bool& fixed_root) {
    stop_if_interrupted();
    clusters.clear();
    fixed_root = false;
    const listing_access held = held_listing(dir);
    if (held.kept == nullptr) return ERROR_INVALID_HANDLE;
    return held.kept->own_allocation(clusters, fixed_root);
}

int find_shared_clusters(const listed_dir& dir, const std::string* name, const entry_ref* ref, bool& shared,
                         std::string& other) {
    stop_if_interrupted();
    shared = false;
    other.clear();
    const listing_access held = held_listing(dir);
    if (held.kept == nullptr) return ERROR_INVALID_HANDLE;
    std::string path;
    if (int err = held.kept->shared_clusters(name, ref, shared, path)) return err;
    if (shared) other = std::string(1, static_cast<char>('A' + held.drive_index)) + ":" + path;
    return DOS_OK;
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
