// Services of an image drive's volume below the file system (see
// volume_services.h): each one is the drive's own operation.
#include "dos/volume_services.h"

#include "dos/base/drive.h"
#include "dos/drive_table.h"
#include "dos/fat/dir_entry.h"

namespace dos {

bool chosen_partition(int drive_index, partition_choice& out) {
    out = partition_choice{};
    const volume_placement* placed = placement_of(drive_index);
    if (placed == nullptr || placed->partition == 0 || placed->named || placed->partitions < 2) return false;
    out.number = placed->partition;
    out.count = placed->partitions;
    out.type = placed->type;
    out.bytes = placed->bytes;
    return true;
}

int get_volume_geometry(int drive_index, volume_geometry& out) {
    drive* d = drive_at(drive_index);
    if (d == nullptr) return ERROR_INVALID_DRIVE;
    drive_volume* v = d->volume();
    if (v == nullptr) return ERROR_SECTOR_NOT_FOUND;
    out = v->geometry();
    return DOS_OK;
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
    drive_volume* v = d->volume();
    if (v == nullptr) return ERROR_SECTOR_NOT_FOUND;
    return v->write_sectors(first_sector, count, buffer, false);
}

int flush_sectors(int drive_index) {
    drive* d = drive_at(drive_index);
    if (d == nullptr) return ERROR_INVALID_DRIVE;
    drive_volume* v = d->volume();
    if (v == nullptr) return ERROR_SECTOR_NOT_FOUND;
    return v->flush_sectors();
}

bool is_deleted_entry(const std::uint8_t* entry) { return fat::is_deleted(entry); }

bool ends_directory_entries(const std::uint8_t* entry) { return fat::ends_directory(entry); }

void overwrite_deleted_entry(std::uint8_t* entry, bool blank, const std::uint8_t* fill) {
    // The first byte stays the deleted mark through every pass: the slot is
    // a deleted entry at every moment, never a live entry with a random
    // name, cluster and size, and never a 00h that would end the directory
    // before the entries that follow it.
    entry[0] = fat::DELETED;
    for (std::size_t i = 1; i < fat::ENTRY_SIZE; ++i) {
        if (!blank) {
            entry[i] = fill[i];
        } else {
            // The name's blanks, then zeros: attributes, the creation time,
            // last-access date, (on FAT32) the high word of the first
            // cluster, the time, date, first cluster and size.
            entry[i] = i < fat::OFF_ATTR ? ' ' : 0;
        }
    }
}

}  // namespace dos
