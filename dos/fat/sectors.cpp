// Logical sectors below the file system, through the same caches: what is
// written here is what the next read of the file system returns, and
// nothing the file system wrote earlier is written back over it.
#include "dos/fat/volume.h"

#include <algorithm>
#include <cstring>

#include "dos/base/codes.h"

namespace dos::fat {

error volume::read_sectors(std::uint32_t first, std::uint32_t count, void* buffer) {
    if (std::uint64_t{first} + count > g_.total_sectors) return error::sector_not_found;
    if (count == 0) return error::none;
    if (error rc = take_lock(access::read); rc != error::none) return rc;
    // Sectors show what the file system knows: pending changes go first.
    if (error rc = batch_->commit(); rc != error::none) return rc;
    return dev_->read(sector_position(first), buffer, std::size_t{count} * g_.bytes_per_sector);
}

error volume::write_sectors(std::uint32_t first, std::uint32_t count, const void* buffer) {
    if (read_only()) return error::access_denied;
    if (rehearsal_) return error::none;
    if (std::uint64_t{first} + count > g_.total_sectors) return error::sector_not_found;
    if (count == 0) return error::none;
    if (error rc = take_lock(access::change); rc != error::none) return rc;
    const std::size_t bytes = std::size_t{count} * g_.bytes_per_sector;
    if (error rc = write_below(sector_position(first), buffer, bytes); rc != error::none) return rc;
    // Keep the memory copy of the first FAT what the disk now holds.
    fat_.drop_written_sectors(first, count);
    return flush_below();
}

// Pending changes go first when they concern these bytes: changes of the
// bytes themselves or of the FAT (so the write below has the last word),
// and the freeing of their clusters (a removed directory's clusters are
// overwritten only once its removal is on the disk). Other changes, such as
// the delete of the file overwritten before, wait for their own write-back.
bool volume::touches_pending(std::uint64_t pos, std::uint64_t size) {
    const std::uint64_t data = sector_position(g_.data_start);
    if (pos < data) return true;
    if (cache_->overlaps(pos, size)) return true;
    const std::uint64_t lo = 2 + (pos - data) / cluster_bytes();
    const std::uint64_t hi = 2 + (pos + size - 1 - data) / cluster_bytes();
    for (std::uint64_t c = lo; c <= hi && c <= g_.max_cluster(); ++c) {
        std::uint32_t value = 0;
        if (fat_.entry(static_cast<std::uint32_t>(c), value) != error::none || value == 0) return true;
    }
    return false;
}

error volume::write_below(std::uint64_t pos, const void* bytes, std::size_t size) {
    if (rehearsal_) return error::none;
    if (batch_->pending() && touches_pending(pos, size)) {
        if (error rc = batch_->commit(); rc != error::none) return rc;
    }
    // A kept directory that lies there would no longer be what the disk holds.
    dirs_.drop_overlapping(pos, size);
    if (error rc = dev_->write(pos, bytes, size); rc != error::none) {
        batch_->fail(rc);
        return rc;
    }
    return error::none;
}

error volume::flush_below() {
    if (rehearsal_) return error::none;
    if (batch_->failure() != error::none) return batch_->failure();
    if (error rc = dev_->sync(); rc != error::none) {
        batch_->fail(rc);
        return rc;
    }
    return error::none;
}

}  // namespace dos::fat
