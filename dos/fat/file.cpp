// File data of a FAT volume: reading, writing (with allocation) and cutting
// files through their cluster chains.
#include <algorithm>
#include <cstring>

#include "dos/base/codes.h"
#include "dos/fat/volume.h"

namespace dos::fat {

// ---------------------------------------------------------------- file data

error volume::file_chain(file_state& f) {
    if (f.chain_generation == fat_.generation()) return error::none;
    if (error rc = file_chain_of(first_cluster(f.entry.data(), g_.type()), entry_size(f.entry.data()), f.chain);
        rc != error::none)
        return rc;
    f.chain_generation = fat_.generation();
    return error::none;
}

// Reads or writes size bytes at offset of the file's clusters, one device
// access per run of consecutive clusters.
error volume::data_io(const file_state& f, std::uint64_t offset, void* buffer, std::size_t size, bool writing) {
    const std::uint32_t cb = cluster_bytes();
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        std::size_t k = static_cast<std::size_t>(offset / cb);
        const std::uint32_t within = static_cast<std::uint32_t>(offset % cb);
        if (k >= f.chain.size()) return writing ? error::write_fault : error::read_fault;
        const std::uint32_t start = f.chain[k];
        std::size_t len = std::min<std::size_t>(size, cb - within);
        while (len < size && k + 1 < f.chain.size() && f.chain[k + 1] == f.chain[k] + 1) {
            ++k;
            len += std::min<std::size_t>(size - len, cb);
        }
        const std::uint64_t at = cluster_position(start) + within;
        if (writing) dirs_.clear();  // file data never lies in a directory, unless the volume is damaged
        const error rc = writing ? cache_->write(at, p, len, write_group::data) : cache_->read(at, p, len);
        if (rc != error::none) return rc;
        p += len;
        offset += len;
        size -= len;
    }
    return error::none;
}

error volume::file_size(const file_state& f, std::uint64_t& out) const {
    out = entry_size(f.entry.data());
    return error::none;
}

error volume::file_read(file_state& f, void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    const std::uint64_t length = entry_size(f.entry.data());
    if (f.position >= length || size == 0) return error::none;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, length - f.position));
    if (error rc = file_chain(f); rc != error::none) return rc;
    if (error rc = data_io(f, f.position, buffer, n, false); rc != error::none) return rc;
    f.position += n;
    got = n;
    return error::none;
}

error volume::update_entry(file_state& f) {
    f.entry[OFF_ATTR] = static_cast<std::uint8_t>(f.entry[OFF_ATTR] | ATTR_ARCHIVE);
    stamp(f.entry.data());
    if (f.entry == f.on_disk) return error::none;  // same size, clusters and time
    dirs_.clear();  // the entry lies in some directory read earlier
    if (error rc = cache_->write(f.entry_position, f.entry.data(), ENTRY_SIZE, write_group::entries); rc != error::none)
        return rc;
    f.on_disk = f.entry;
    return error::none;
}

error volume::file_write(file_state& f, const void* buffer, std::size_t size) {
    if (!f.writable) return error::access_denied;
    if (size == 0) return error::none;
    const std::uint64_t length = entry_size(f.entry.data());
    const std::uint64_t end = f.position + size;
    if (end > 0xFFFFFFFFu) return error::write_fault;
    if (error rc = file_chain(f); rc != error::none) return rc;
    const std::uint32_t cb = cluster_bytes();
    // A file's first cluster goes back on its own, with the entry that holds
    // it: until the entry is on the disk, a cut loses whatever the batch
    // linked to that cluster. What follows extends a chain the entry holds,
    // which a cut leaves at worst longer than its file.
    const bool first_allocation = first_cluster(f.entry.data(), g_.type()) == 0;
    if (first_allocation && f.position == 0 && size > cb) {
        // A write the disk has no room for changes nothing, as one write.
        std::uint32_t free = 0;
        if (error rc = fat_.free_count(free); rc != error::none) return rc;
        if (free < (std::uint64_t{size} + cb - 1) / cb) return error::write_fault;
        if (error rc = file_write(f, buffer, cb); rc != error::none) return rc;
        const error rc = file_write(f, static_cast<const std::uint8_t*>(buffer) + cb, size - cb);
        if (rc != error::none) {
            // Clusters the count held free but no chain may take (see
            // fat_table::allocate): the first one goes back too.
            f.position = 0;
            (void)file_truncate(f);
        }
        return rc;
    }
    const std::uint64_t new_length = std::max(length, end);
    const auto needed = static_cast<std::uint32_t>((new_length + cb - 1) / cb);
    // New clusters are taken in memory and filled; the write-back puts the
    // data first, then the FAT copies, then the entry that covers them (see
    // change_batch::commit). A crash before the FAT write leaves only data in
    // free clusters.
    std::vector<std::uint32_t> fresh;
    const std::size_t old_count = f.chain.size();
    if (error rc = batch_->begin(needed > old_count ? change_kind::allocating : change_kind::neutral); rc != error::none)
        return rc;
    if (needed > old_count) {
        if (error rc = fat_.allocate(needed - static_cast<std::uint32_t>(old_count), fresh); rc != error::none) return rc;
        if (old_count > 0) {
            if (error rc = fat_.set(f.chain.back(), fresh[0]); rc != error::none) return rc;
        }
        f.chain.insert(f.chain.end(), fresh.begin(), fresh.end());
        f.chain_generation = fat_.generation();
    }
    const auto undo = [&](error rc) {
        if (!fresh.empty()) {
            // These entries were all just set, so their sectors are held
            // changed in memory: setting them back cannot fail.
            for (auto c : fresh) (void)fat_.set(c, 0);
            f.chain.resize(old_count);
            if (old_count > 0) (void)fat_.set(f.chain.back(), fat_.end_of_chain());
            f.chain_generation = fat_.generation();
        }
        return rc;
    };
    if (f.position > length) {
        // A write past the end fills the gap with zeros.
        std::vector<std::uint8_t> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(f.position - length, 65536)), 0);
        for (std::uint64_t at = length; at < f.position;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), f.position - at));
            if (error rc = data_io(f, at, zeros.data(), n, true); rc != error::none) return undo(rc);
            at += n;
        }
    }
    if (error rc = data_io(f, f.position, const_cast<void*>(buffer), size, true); rc != error::none) return undo(rc);
    if (!fresh.empty()) {
        if (old_count == 0) set_first_cluster(f.entry.data(), fresh[0], g_.type());
    }
    set_entry_size(f.entry.data(), static_cast<std::uint32_t>(new_length));
    f.position = end;
    if (error rc = update_entry(f); rc != error::none) return rc;
    if (first_allocation && !fresh.empty()) return batch_->commit();
    return batch_->finish();
}

error volume::file_truncate(file_state& f) {
    if (!f.writable) return error::access_denied;
    const std::uint64_t length = entry_size(f.entry.data());
    if (f.position == length) return error::none;
    if (f.position > length) {
        // Cutting beyond the end extends the file, as a write of nothing
        // there does on DOS: with zeros.
        const std::uint64_t target = f.position;
        f.position = length;
        std::vector<std::uint8_t> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(target - length, 65536)), 0);
        while (f.position < target) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), target - f.position));
            if (error rc = file_write(f, zeros.data(), n); rc != error::none) return rc;
        }
        return error::none;
    }
    if (error rc = file_chain(f); rc != error::none) return rc;
    if (error rc = batch_->begin(change_kind::freeing); rc != error::none) return rc;
    const std::uint32_t cb = cluster_bytes();
    const auto keep = static_cast<std::size_t>((f.position + cb - 1) / cb);
    set_entry_size(f.entry.data(), static_cast<std::uint32_t>(f.position));
    if (keep == 0) set_first_cluster(f.entry.data(), 0, g_.type());
    if (error rc = update_entry(f); rc != error::none) return rc;
    if (keep < f.chain.size()) {
        if (keep > 0) {
            if (error rc = fat_.set(f.chain[keep - 1], fat_.end_of_chain()); rc != error::none) return rc;
        }
        for (std::size_t k = keep; k < f.chain.size(); ++k)
            if (error rc = fat_.set(f.chain[k], 0); rc != error::none) return rc;
        // The freed clusters reach the FAT copies with the next flush.
        f.chain.resize(keep);
        f.chain_generation = fat_.generation();
    }
    return batch_->finish();
}

}  // namespace dos::fat
