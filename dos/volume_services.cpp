// The secure overwrite of an image drive's volume (see volume_services.h):
// each one is the drive's own operation on what it holds.
#include "dos/volume_services.h"

#include "dos/base/drive.h"
#include "dos/drive_table.h"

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

error get_volume_geometry(int drive_index, volume_geometry& out) {
    drive* d = drive_at(drive_index);
    if (d == nullptr) return error::invalid_drive;
    drive_volume* v = d->volume();
    if (v == nullptr) return error::sector_not_found;
    out = v->geometry();
    return error::none;
}

// A signal is not acted on here: the schedule asks between writes, so that
// its caller can say what it leaves half done.
error overwrite_listed_file(const listed_dir& dir, const dir_entry& entry, overwrite_schedule& schedule,
                          claim_conflict& conflict) {
    conflict = claim_conflict{};
    const listing_access held = held_listing(dir);
    if (held.kept == nullptr) return error::invalid_handle;
    hold_signals_for_change(*held.owner);
    return name_claimant(held.drive_index, held.kept->overwrite_file(entry.ref, schedule, conflict), conflict);
}

error scrub_listed_directory(const listed_dir& dir, overwrite_schedule& schedule) {
    stop_if_interrupted();
    const listing_access held = held_listing(dir);
    if (held.kept == nullptr) return error::invalid_handle;
    hold_signals_for_change(*held.owner);
    return held.kept->scrub(schedule);
}

}  // namespace dos
