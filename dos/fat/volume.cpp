// FAT12, FAT16 and FAT32 volumes for image drives: mounting, the lock that
// each reading of the volume is made under, and the FAT.
#include "dos/fat/volume.h"

#include <algorithm>
#include <cstring>

#include "dos/base/codes.h"

namespace dos::fat {

std::unique_ptr<volume> volume::mount(std::unique_ptr<disk::sector_device> device, std::string& why) {
    std::unique_ptr<volume> v(new volume(std::move(device)));
    std::vector<std::uint8_t> boot(BOOT_SECTOR_BYTES);
    if (v->dev_->read(0, boot.data(), boot.size()) != error::none) {
        why = "cannot read the boot sector (file too short?)";
        return nullptr;
    }
    if (!parse_boot_sector(boot.data(), v->g_, why)) return nullptr;
    const std::uint64_t bytes = v->g_.volume_bytes();
    if (bytes > v->dev_->window_length()) {
        why = "the volume is larger than its partition";
        return nullptr;
    }
    // An image or device cut short would read as zeros or fail past its
    // end, and writes there would extend or miss it: the whole volume must
    // be there before anything is listed or changed.
    const std::uint64_t held = v->dev_->host_size() - std::min(v->dev_->host_size(), v->dev_->window_offset());
    if (bytes > held) {
        why = "the image is shorter than its volume: " + std::to_string(held) + " bytes held, " +
              std::to_string(bytes) + " described by its boot sector (truncated?)";
        return nullptr;
    }
    // From here on nothing can be read or written beyond the volume.
    v->dev_->set_window(v->dev_->window_offset(), bytes);
    v->cache_ = std::make_unique<write_back>(*v->dev_, v->g_.bytes_per_sector);
    v->batch_ = std::make_unique<change_batch>(*v->dev_, *v->cache_, v->fat_);
    if (error rc = v->reload_fat(); rc != error::none) {
        why = "cannot read the file allocation table (truncated image?)";
        return nullptr;
    }
    return v;
}

error volume::reload_fat() {
    dirs_.clear();
    claims_.reset();
    swept_.clear();
    ++reading_;
    return fat_.load(*dev_, g_);
}

error volume::free_chain(const std::vector<std::uint32_t>& chain) {
    for (auto c : chain)
        if (error rc = fat_.set(c, 0); rc != error::none) return rc;
    return error::none;
}

error volume::take_lock(access wanted) {
    const bool change = wanted == access::change;
    if (dev_->locked(change)) return error::none;
    if (batch_->pending()) {
        // Never the case: changes are made only under the exclusive lock.
        if (error rc = batch_->commit(); rc != error::none) return rc;
    }
    if (error rc = dev_->lock(change); rc != error::none) return rc;
    return reload_fat();
}

std::uint32_t volume::directory_chain_limit() const {
    const std::uint64_t bytes = std::uint64_t{MAX_DIRECTORY_ENTRIES} * ENTRY_SIZE;
    return static_cast<std::uint32_t>((bytes + cluster_bytes() - 1) / cluster_bytes());
}

std::uint32_t volume::file_chain_limit(std::uint64_t size) const {
    const std::uint64_t clusters = (size + CHAIN_SLACK_BYTES + cluster_bytes() - 1) / cluster_bytes();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(clusters, g_.cluster_count));
}

error volume::free_space(disk_free& out) {
    if (error rc = take_lock(access::read); rc != error::none) return rc;
    out.total_clusters = g_.cluster_count;
    std::uint32_t free = 0;
    if (error rc = fat_.free_count(free); rc != error::none) return rc;
    out.free_clusters = free;
    out.sectors_per_cluster = g_.sectors_per_cluster;
    out.bytes_per_sector = g_.bytes_per_sector;
    return error::none;
}

error volume::sync() { return batch_->commit(true); }

volume::~volume() {
    // Errors here have nowhere to go: the program's end syncs every drive
    // first and reports what fails there.
    if (batch_) (void)sync();
}

}  // namespace dos::fat
