#include "dos/fat/write_back.h"

#include <algorithm>
#include <cstring>

#include "dos/base/codes.h"
#include "dos/disk/sector_device.h"
#include "dos/fat/fat_table.h"

namespace dos::fat {

error write_back::read(std::uint64_t pos, void* buffer, std::size_t size) {
    if (error rc = dev_.read(pos, buffer, size); rc != error::none) return rc;
    if (sectors_.empty() || size == 0) return error::none;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::uint64_t end = pos + size;
    for (auto it = sectors_.lower_bound(pos / sector_bytes_); it != sectors_.end(); ++it) {
        const std::uint64_t at = it->first * sector_bytes_;
        if (at >= end) break;
        const std::uint64_t lo = std::max(at + it->second.lo, pos);
        const std::uint64_t hi = std::min(at + it->second.hi, end);
        if (lo < hi)
            std::memcpy(out + (lo - pos), it->second.bytes.data() + (lo - at), static_cast<std::size_t>(hi - lo));
    }
    return error::none;
}

error write_back::write(std::uint64_t pos, const void* buffer, std::size_t size, write_group group,
                      const known_bytes& around) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    // The caller's copy of the sector at byte position at, when it has all of it.
    const auto held = [&](std::uint64_t at) -> const std::uint8_t* {
        if (around.bytes == nullptr || at < around.pos || at - around.pos + sector_bytes_ > around.size) return nullptr;
        return around.bytes + (at - around.pos);
    };
    while (size > 0) {
        const std::uint64_t number = pos / sector_bytes_;
        const auto within = static_cast<std::uint32_t>(pos % sector_bytes_);
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(size, sector_bytes_ - within));
        auto it = sectors_.find(number);
        if (it == sectors_.end()) {
            sector s;
            s.bytes.resize(sector_bytes_);
            s.lo = within;
            s.hi = within + n;
            s.group = group;
            if (const std::uint8_t* from = held(number * sector_bytes_)) {
                std::memcpy(s.bytes.data(), from, sector_bytes_);
                s.known = true;
            }
            it = sectors_.emplace(number, std::move(s)).first;
        } else {
            sector& s = it->second;
            if (!s.known && (within + n < s.lo || within > s.hi)) {
                // The span grows over bytes not yet known: take them from
                // what the caller holds, else from the disk.
                std::vector<std::uint8_t> disk;
                const std::uint8_t* from = held(number * sector_bytes_);
                if (from == nullptr) {
                    disk.resize(sector_bytes_);
                    if (error rc = dev_.read(number * sector_bytes_, disk.data(), disk.size()); rc != error::none) return rc;
                    from = disk.data();
                }
                std::copy(from, from + s.lo, s.bytes.begin());
                std::copy(from + s.hi, from + sector_bytes_, s.bytes.begin() + s.hi);
                s.known = true;
            }
            s.lo = std::min(s.lo, within);
            s.hi = std::max(s.hi, within + n);
            if (group == write_group::entries) s.group = write_group::entries;
        }
        std::memcpy(it->second.bytes.data() + within, in, n);
        in += n;
        pos += n;
        size -= n;
    }
    return error::none;
}

bool write_back::has(write_group group) const {
    return std::any_of(sectors_.begin(), sectors_.end(), [&](const auto& s) { return s.second.group == group; });
}

bool write_back::overlaps(std::uint64_t pos, std::uint64_t size) const {
    if (size == 0) return false;
    const auto it = sectors_.lower_bound(pos / sector_bytes_);
    return it != sectors_.end() && it->first <= (pos + size - 1) / sector_bytes_;
}

error write_back::write_out(write_group group) {
    constexpr std::size_t RUN_LIMIT = 1u << 20;
    std::vector<std::uint8_t> run;
    std::uint64_t run_start = 0;  // byte position of the run
    const auto put = [&]() {
        if (run.empty()) return error::none;
        const error rc = dev_.write(run_start, run.data(), run.size());
        run.clear();
        return rc;
    };
    for (const auto& [number, s] : sectors_) {
        if (s.group != group) continue;
        const std::uint64_t at = number * sector_bytes_ + s.lo;
        // Spans that meet (whole sectors in a row) go in one write.
        if (!run.empty() && (at != run_start + run.size() || run.size() >= RUN_LIMIT)) {
            if (error rc = put(); rc != error::none) return rc;
        }
        if (run.empty()) run_start = at;
        run.insert(run.end(), s.bytes.begin() + s.lo, s.bytes.begin() + s.hi);
    }
    if (error rc = put(); rc != error::none) return rc;
    std::erase_if(sectors_, [&](const auto& s) { return s.second.group == group; });
    return error::none;
}

// ---------------------------------------------------------------- the commit policy

error change_batch::begin(change_kind kind) {
    if (failed_ != error::none) return failed_;
    if (kind == change_kind::neutral) return error::none;
    if (kind_ != kind && kind_ != change_kind::neutral && pending()) {
        if (error rc = commit(); rc != error::none) return rc;
    }
    kind_ = kind;
    return error::none;
}

// Writes the batch back in dependency order, with a flush barrier between
// groups so that whatever part of a group reaches the disk, the groups
// before it are there whole:
//   allocating: data, barrier, FAT (first copy, barrier, the others),
//               barrier, entries; a first copy that links clusters taken
//               to a chain on the disk has those chains extended a piece at
//               a time first, with a barrier after each;
//   freeing:    data, barrier, entries (deleted long-name slots with or
//               before their short entry), barrier, FAT (first copy,
//               barrier, the others).
// A crash at any point leaves at worst lost clusters, FAT copies that
// differ while the first is intact, or a chain longer than its file.
// Empty groups are skipped, and a barrier is issued only when something
// was written since the last one.
//
// publish (at a sync): FAT32's FSInfo sector gets the true free count and
// hint back once the first FAT copy is on the disk. When the others were
// written after a barrier that follows it, FSInfo joins them (the first
// copy and FSInfo then agree whatever part of that group survives);
// otherwise it waits for a barrier of its own.
error change_batch::commit(bool publish) {
    last_commit_ = std::chrono::steady_clock::now();
    if (failed_ != error::none) return failed_;
    if (rehearsal_) return error::none;  // kept in memory, never written
    bool unsynced = false;
    bool first_copy_unsynced = false;  // the first FAT copy was written since the last barrier
    const auto barrier = [&]() {
        if (!unsynced) return error::none;
        unsynced = false;
        first_copy_unsynced = false;
        return dev_.sync();
    };
    const auto group = [&](write_group g) {
        if (!sectors_.has(g)) return error::none;
        if (error rc = barrier(); rc != error::none) return rc;
        unsynced = true;
        return sectors_.write_out(g);
    };
    const auto fat = [&]() {
        if (!fat_.dirty()) return error::none;
        // FSInfo says "unknown" on the disk before any FAT copy changes
        // (the true figures go back once the FAT is written).
        bool wrote = false;
        if (error rc = fat_.prepare_fsinfo(dev_, wrote); rc != error::none) return rc;
        if (wrote) unsynced = true;
        const std::vector<std::uint32_t> copies = fat_.copies();
        for (std::size_t k = 0; k < copies.size(); ++k) {
            if (k <= 1) {
                if (error rc = barrier(); rc != error::none) return rc;
            }
            if (k == 0 && fat_.has_links()) {
                // Chains on the disk that grow are extended a piece at a
                // time, in their order (see fat_table::link_writes); then
                // the rest.
                for (const fat_table::piece_write& w : fat_.link_writes()) {
                    if (error rc = fat_.write_piece(dev_, copies[k], w); rc != error::none) return rc;
                    unsynced = true;
                    if (error rc = barrier(); rc != error::none) return rc;
                }
            }
            unsynced = true;
            if (k == 0) first_copy_unsynced = true;
            if (error rc = fat_.write_copy(dev_, copies[k]); rc != error::none) return rc;
        }
        fat_.mark_clean();
        return error::none;
    };
    const auto fsinfo = [&]() {
        if (!fat_.fsinfo_due()) return error::none;
        if (first_copy_unsynced) {
            if (error rc = barrier(); rc != error::none) return rc;
        }
        bool wrote = false;
        if (error rc = fat_.publish_fsinfo(dev_, wrote); rc != error::none) return rc;
        if (wrote) unsynced = true;
        return error::none;
    };
    const bool allocating = kind_ == change_kind::allocating;
    error rc = group(write_group::data);
    if (rc == error::none && allocating) rc = fat();
    if (rc == error::none) rc = group(write_group::entries);
    if (rc == error::none && !allocating) rc = fat();
    if (rc == error::none && publish) rc = fsinfo();
    if (rc == error::none) rc = barrier();
    kind_ = change_kind::neutral;
    if (rc != error::none) failed_ = rc;  // what the disk holds is no longer known
    return rc;
}

// What waits goes back at the next commit: a file's flush or close, a
// logical sector access, a key wait, the program's end.
error change_batch::finish() {
    if (failed_ != error::none) return failed_;
    if (sectors_.dirty_bytes() > LIMIT_BYTES ||
        std::chrono::steady_clock::now() - last_commit_ >= std::chrono::seconds(1))
        return commit();
    return error::none;
}

bool change_batch::pending() const { return !sectors_.empty() || fat_.dirty(); }

}  // namespace dos::fat
