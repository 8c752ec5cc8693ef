#include "dos/fat/fat_table.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "dos/base/codes.h"
#include "dos/base/bytes.h"
#include "dos/disk/sector_device.h"

namespace dos::fat {

namespace {

// 12-bit entries, two in three bytes: an even cluster has the low 12 bits of
// the word at its offset, an odd one the high 12.
class fat12_accessor final : public fat_accessor {
public:
    std::uint64_t offset(std::uint32_t c) const override { return std::uint64_t{c} + c / 2; }
    std::size_t entry_span() const override { return 2; }
    std::uint32_t decode(const std::uint8_t* at, std::uint32_t c) const override {
        const std::uint32_t w = le16(at);
        return (c & 1) ? w >> 4 : w & 0xFFF;
    }
    void encode(std::uint8_t* at, std::uint32_t c, std::uint32_t value) const override {
        std::uint32_t w = le16(at);
        w = (c & 1) ? ((w & 0x000F) | ((value & 0xFFF) << 4)) : ((w & 0xF000) | (value & 0xFFF));
        put16(at, w);
    }
    std::uint32_t max_value() const override { return 0xFFF; }
};

class fat16_accessor final : public fat_accessor {
public:
    std::uint64_t offset(std::uint32_t c) const override { return std::uint64_t{c} * 2; }
    std::size_t entry_span() const override { return 2; }
    std::uint32_t decode(const std::uint8_t* at, std::uint32_t) const override { return le16(at); }
    void encode(std::uint8_t* at, std::uint32_t, std::uint32_t value) const override { put16(at, value); }
    std::uint32_t max_value() const override { return 0xFFFF; }
};

// 32-bit entries of which the low 28 bits are the value; the top four are
// reserved and kept as found.
class fat32_accessor final : public fat_accessor {
public:
    std::uint64_t offset(std::uint32_t c) const override { return std::uint64_t{c} * 4; }
    std::size_t entry_span() const override { return 4; }
    std::uint32_t decode(const std::uint8_t* at, std::uint32_t) const override { return le32(at) & 0x0FFFFFFF; }
    void encode(std::uint8_t* at, std::uint32_t, std::uint32_t value) const override {
        put32(at, (le32(at) & 0xF0000000) | (value & 0x0FFFFFFF));
    }
    std::uint32_t max_value() const override { return 0x0FFFFFFF; }
};

}  // namespace

cluster_kind fat_accessor::classify(std::uint32_t value) const {
    const std::uint32_t top = max_value();
    if (value == 0) return cluster_kind::free;
    if (value >= top - 7) return cluster_kind::end;   // FF8h..FFFh
    if (value == top - 8) return cluster_kind::bad;    // FF7h
    if (value >= top - 15) return cluster_kind::reserved;  // FF0h..FF6h
    return cluster_kind::next;
}

const fat_accessor& accessor_for(fat_type type) {
    static const fat12_accessor fat12;
    static const fat16_accessor fat16;
    static const fat32_accessor fat32;
    switch (type) {
        case fat_type::fat32: return fat32;
        case fat_type::fat16: return fat16;
        case fat_type::fat12: break;
    }
    return fat12;
}

error fat_table::load(disk::sector_device& dev, const layout& g) {
    dev_ = &dev;
    g_ = g;
    codec_ = &accessor_for(g.type());
    sectors_.clear();
    dirty_sectors_ = 0;
    last_ = nullptr;
    free_known_ = false;
    free_ = 0;
    next_free_hint_ = 2;
    fsinfo_present_ = fsinfo_unknown_on_disk_ = fsinfo_stale_ = false;
    bytes_read_ = 0;
    ++generation_;
    if (!g.fat32() || g.fsinfo_sector == 0) return error::none;
    std::vector<std::uint8_t> s(g.bytes_per_sector);
    if (error rc = dev.read(std::uint64_t{g.fsinfo_sector} * g.bytes_per_sector, s.data(), s.size()); rc != error::none)
        return rc;
    // A sector without its signatures is no FSInfo: it is left alone, and
    // the free count comes from a scan.
    if (le32(&s[0]) != FSINFO_LEAD_SIGNATURE || le32(&s[484]) != FSINFO_STRUCT_SIGNATURE ||
        le32(&s[508]) != FSINFO_TRAIL_SIGNATURE)
        return error::none;
    fsinfo_present_ = true;
    const std::uint32_t free = le32(&s[FSINFO_FREE_COUNT]);
    const std::uint32_t hint = le32(&s[FSINFO_NEXT_FREE]);
    fsinfo_unknown_on_disk_ = free == FSINFO_UNKNOWN;
    // A count larger than the volume is plainly wrong: counted instead.
    if (free <= g.cluster_count) {
        free_known_ = true;
        free_ = free;
    }
    if (hint >= 2 && hint <= g.max_cluster()) next_free_hint_ = hint;
    return error::none;
}

void fat_table::drop_clean() {
    for (auto it = sectors_.begin(); it != sectors_.end();) {
        if (it->second.dirty)
            ++it;
        else
            it = sectors_.erase(it);
    }
    last_ = nullptr;
}

error fat_table::sector_at(std::uint32_t index, fat_sector*& out) {
    if (last_ != nullptr && last_index_ == index) {
        out = last_;
        return error::none;
    }
    auto it = sectors_.find(index);
    if (it == sectors_.end()) {
        if (index >= g_.sectors_per_fat) return error::read_fault;
        const std::size_t bps = g_.bytes_per_sector;
        if ((sectors_.size() - dirty_sectors_) * bps >= CACHE_BYTES) drop_clean();
        // The sectors that follow are read with it (READ_AHEAD_BYTES in
        // all), as chains and allocation tend to move forward; those
        // already held (perhaps changed) are kept as they are.
        const std::uint32_t run = std::min<std::uint32_t>(
            std::max<std::uint32_t>(1, static_cast<std::uint32_t>(READ_AHEAD_BYTES / bps)), g_.sectors_per_fat - index);
        std::vector<std::uint8_t> bytes(std::size_t{run} * bps);
        const std::uint64_t sector = std::uint64_t{g_.fat_start(g_.read_fat())} + index;
        if (error rc = dev_->read(sector * bps, bytes.data(), bytes.size()); rc != error::none) return rc;
        bytes_read_ += bytes.size();
        for (std::uint32_t m = run; m-- > 0;) {
            if (m > 0 && sectors_.count(index + m) != 0) continue;
            fat_sector fresh;
            fresh.bytes.assign(bytes.begin() + std::ptrdiff_t{m} * bps, bytes.begin() + std::ptrdiff_t{m + 1} * bps);
            it = sectors_.emplace(index + m, std::move(fresh)).first;
        }
    }
    last_index_ = index;
    last_ = &it->second;
    out = last_;
    return error::none;
}

// The entry_span() bytes at offset of the FAT, which may lie in two sectors
// (a 12-bit entry).
error fat_table::read_entry_bytes(std::uint64_t offset, std::uint8_t* out) {
    const std::uint32_t bps = g_.bytes_per_sector;
    std::size_t left = codec_->entry_span();
    while (left > 0) {
        fat_sector* s = nullptr;
        if (error rc = sector_at(static_cast<std::uint32_t>(offset / bps), s); rc != error::none) return rc;
        const std::size_t within = static_cast<std::size_t>(offset % bps);
        const std::size_t n = std::min<std::size_t>(left, bps - within);
        std::memcpy(out, s->bytes.data() + within, n);
        out += n;
        offset += n;
        left -= n;
    }
    return error::none;
}

error fat_table::entry(std::uint32_t cluster, std::uint32_t& value) {
    if (cluster > g_.max_cluster()) return error::read_fault;
    std::uint8_t bytes[4] = {};
    if (error rc = read_entry_bytes(codec_->offset(cluster), bytes); rc != error::none) return rc;
    value = codec_->decode(bytes, cluster);
    return error::none;
}

error fat_table::set(std::uint32_t cluster, std::uint32_t value) {
    if (cluster < 2 || cluster > g_.max_cluster()) return error::write_fault;
    const std::uint64_t offset = codec_->offset(cluster);
    std::uint8_t bytes[4] = {};
    if (error rc = read_entry_bytes(offset, bytes); rc != error::none) return rc;
    const std::uint32_t old = codec_->decode(bytes, cluster);
    codec_->encode(bytes, cluster, value);
    const std::uint32_t stored = codec_->decode(bytes, cluster);
    // The bytes go back into their sectors, which are now changed (and so
    // never dropped from the cache before they are written).
    const std::uint32_t bps = g_.bytes_per_sector;
    std::uint64_t at = offset;
    std::size_t done = 0;
    while (done < codec_->entry_span()) {
        fat_sector* s = nullptr;
        if (error rc = sector_at(static_cast<std::uint32_t>(at / bps), s); rc != error::none) return rc;
        const std::size_t within = static_cast<std::size_t>(at % bps);
        const std::size_t n = std::min<std::size_t>(codec_->entry_span() - done, bps - within);
        std::memcpy(s->bytes.data() + within, bytes + done, n);
        if (!s->dirty) {
            s->dirty = true;
            ++dirty_sectors_;
        }
        at += n;
        done += n;
    }
    if (free_known_) {
        if (old == 0 && stored != 0) --free_;
        if (old != 0 && stored == 0) ++free_;
    }
    // The first change of an entry since the last write-back tells what the
    // disk holds, kept for free entries and end marks (a growing file takes
    // the first and extends the second; a delete changes many links, which
    // are not kept): an end mark there that now leads on is a link.
    if (old == 0 || classify(old) == cluster_kind::end) on_disk_.emplace(cluster, old);
    const auto disk = on_disk_.find(cluster);
    if (disk != on_disk_.end() && classify(disk->second) == cluster_kind::end &&
        classify(stored) == cluster_kind::next)
        links_.insert(cluster);
    else
        links_.erase(cluster);
    ++generation_;
    return error::none;
}

bool fat_table::entry_across_pieces(std::uint32_t cluster, std::uint32_t piece_bytes) const {
    const std::uint64_t at = codec_->offset(cluster);
    return at / piece_bytes != (at + codec_->entry_span() - 1) / piece_bytes;
}

std::vector<std::uint32_t> fat_table::copies() const {
    std::vector<std::uint32_t> out;
    if (!g_.mirrored) {
        out.push_back(g_.active_fat);
        return out;
    }
    for (std::uint32_t k = 0; k < g_.fat_count; ++k) out.push_back(k);
    return out;
}

error fat_table::write_copy(disk::sector_device& dev, std::uint32_t k) const {
    if (!dirty()) return error::none;
    std::vector<std::uint32_t> changed;
    changed.reserve(dirty_sectors_);
    for (const auto& [index, s] : sectors_)
        if (s.dirty) changed.push_back(index);
    std::sort(changed.begin(), changed.end());
    const std::size_t bps = g_.bytes_per_sector;
    std::vector<std::uint8_t> run;
    // One write per run of consecutive sectors.
    for (std::size_t i = 0; i < changed.size();) {
        std::size_t j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1) ++j;
        run.resize((j - i + 1) * bps);
        for (std::size_t m = i; m <= j; ++m)
            std::memcpy(&run[(m - i) * bps], sectors_.at(changed[m]).bytes.data(), bps);
        const std::uint64_t sector = std::uint64_t{g_.fat_start(k)} + changed[i];
        if (error rc = dev.write(sector * bps, run.data(), run.size()); rc != error::none) return rc;
        i = j + 1;
    }
    return error::none;
}

std::vector<fat_table::piece_write> fat_table::link_writes() {
    std::vector<piece_write> out;
    std::unordered_set<std::uint64_t> written;
    const auto piece_of = [this](std::uint32_t c) { return codec_->offset(c) / PIECE_BYTES * PIECE_BYTES; };
    // Every piece an entry lies in (a 12-bit entry of another program's
    // chain may lie in two), once, in order.
    const auto add = [&](std::uint32_t c) {
        const std::uint64_t at = codec_->offset(c);
        for (std::uint64_t p = at / PIECE_BYTES; p <= (at + codec_->entry_span() - 1) / PIECE_BYTES; ++p)
            if (written.insert(p * PIECE_BYTES).second) out.push_back({p * PIECE_BYTES, 0});
    };
    std::vector<std::uint32_t> links(links_.begin(), links_.end());
    std::sort(links.begin(), links.end());
    for (const std::uint32_t link : links) {
        std::uint32_t next = 0;
        if (entry(link, next) != error::none) continue;
        if (piece_of(next) != piece_of(link) && !written.count(piece_of(next)))
            out.push_back({piece_of(next), next});
        add(link);
        // The chain on, as far as this write-back took its clusters.
        for (std::size_t steps = 0; steps < on_disk_.size() && classify(next) == cluster_kind::next; ++steps) {
            const auto it = on_disk_.find(next);
            if (it == on_disk_.end()) break;
            add(next);
            if (entry(next, next) != error::none) break;
        }
    }
    return out;
}

error fat_table::write_piece(disk::sector_device& dev, std::uint32_t k, const piece_write& w) {
    const std::uint32_t bps = g_.bytes_per_sector;
    fat_sector* s = nullptr;
    if (error rc = sector_at(static_cast<std::uint32_t>(w.offset / bps), s); rc != error::none) return rc;
    std::vector<std::uint8_t> piece(s->bytes.begin() + static_cast<std::ptrdiff_t>(w.offset % bps),
                                    s->bytes.begin() + static_cast<std::ptrdiff_t>(w.offset % bps + PIECE_BYTES));
    if (w.alone != 0) {
        // Every other changed entry of the piece as the disk holds it.
        for (const auto& [c, disk] : on_disk_) {
            const std::uint64_t at = codec_->offset(c);
            if (c == w.alone || at + codec_->entry_span() <= w.offset || at >= w.offset + PIECE_BYTES) continue;
            std::uint8_t bytes[4] = {};
            if (error rc = read_entry_bytes(at, bytes); rc != error::none) return rc;
            codec_->encode(bytes, c, disk);
            for (std::size_t b = 0; b < codec_->entry_span(); ++b)
                if (at + b >= w.offset && at + b < w.offset + PIECE_BYTES) piece[at + b - w.offset] = bytes[b];
        }
    }
    return dev.write(std::uint64_t{g_.fat_start(k)} * bps + w.offset, piece.data(), piece.size());
}

void fat_table::mark_clean() {
    for (auto& [index, s] : sectors_) s.dirty = false;
    dirty_sectors_ = 0;
    on_disk_.clear();
    links_.clear();
}

error fat_table::write_fsinfo(disk::sector_device& dev, std::uint32_t free, std::uint32_t hint) {
    const std::size_t bps = g_.bytes_per_sector;
    std::vector<std::uint8_t> s(bps);
    const std::uint64_t at = std::uint64_t{g_.fsinfo_sector} * bps;
    if (error rc = dev.read(at, s.data(), bps); rc != error::none) return rc;
    put32(&s[FSINFO_FREE_COUNT], free);
    put32(&s[FSINFO_NEXT_FREE], hint);
    return dev.write(at, s.data(), bps);
}

error fat_table::prepare_fsinfo(disk::sector_device& dev, bool& wrote) {
    wrote = false;
    if (!fsinfo_present_) return error::none;
    fsinfo_stale_ = true;
    if (fsinfo_unknown_on_disk_) return error::none;
    if (error rc = write_fsinfo(dev, FSINFO_UNKNOWN, FSINFO_UNKNOWN); rc != error::none) return rc;
    fsinfo_unknown_on_disk_ = true;
    wrote = true;
    return error::none;
}

error fat_table::publish_fsinfo(disk::sector_device& dev, bool& wrote) {
    wrote = false;
    // Only after this program changed the FAT, and only a count it knows:
    // otherwise "unknown" stays, which is true.
    if (!fsinfo_due()) return error::none;
    if (error rc = write_fsinfo(dev, free_, next_free_hint_); rc != error::none) return rc;
    fsinfo_unknown_on_disk_ = false;
    fsinfo_stale_ = false;
    wrote = true;
    return error::none;
}

void fat_table::drop_written_sectors(std::uint64_t first, std::uint64_t count) {
    const std::uint64_t lo = g_.reserved_sectors;
    const std::uint64_t hi = lo + std::uint64_t{g_.fat_count} * g_.sectors_per_fat;
    if (first >= hi || first + count <= lo) return;
    drop_clean();
    free_known_ = false;
    ++generation_;
}

error fat_table::chain_of(std::uint32_t first, std::vector<std::uint32_t>& out, std::uint32_t max_clusters) {
    out.clear();
    if (first == 0) return error::none;
    // No chain holds more clusters than the volume has.
    const std::uint32_t bound = std::min(max_clusters, g_.cluster_count);
    std::uint32_t c = first;
    for (;;) {
        if (c < 2 || c > g_.max_cluster()) return error::read_fault;  // leaves the volume
        if (out.size() >= bound) return error::read_fault;            // too long, or loops
        out.push_back(c);
        std::uint32_t next = 0;
        if (error rc = entry(c, next); rc != error::none) return rc;
        if (classify(next) == cluster_kind::end) return error::none;
        c = next;  // free, bad and reserved values fail the range test above
    }
}

// Counts free entries reading the FAT in large runs, cached sectors (which
// may hold changes) taking the place of what the device holds.
error fat_table::scan(const std::function<void(std::uint32_t, std::uint32_t)>& visit) {
    const std::uint32_t bps = g_.bytes_per_sector;
    const std::uint64_t needed = codec_->table_bytes(g_.max_cluster());
    const auto sectors = static_cast<std::uint32_t>((needed + bps - 1) / bps);
    // A 12-bit entry may straddle two sectors: those FATs (6 KB at most) are
    // read in one run; 16- and 32-bit entries never straddle one.
    const std::uint32_t run_sectors =
        g_.type() == fat_type::fat12 ? sectors : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(CACHE_BYTES / bps));
    std::vector<std::uint8_t> buffer;
    std::uint32_t free = 0;
    std::uint32_t cluster = 2;
    const std::uint64_t base = g_.fat_start(g_.read_fat());
    for (std::uint32_t s = 0; s < sectors && cluster <= g_.max_cluster(); s += run_sectors) {
        const std::uint32_t n = std::min(run_sectors, sectors - s);
        buffer.resize(std::size_t{n} * bps);
        if (error rc = dev_->read((base + s) * bps, buffer.data(), buffer.size()); rc != error::none) return rc;
        bytes_read_ += buffer.size();
        // The entries as this program knows them: its changes in memory
        // laid over what the disk holds.
        for (std::uint32_t m = 0; m < n; ++m) {
            const auto it = sectors_.find(s + m);
            if (it != sectors_.end()) std::memcpy(&buffer[std::size_t{m} * bps], it->second.bytes.data(), bps);
        }
        const std::uint64_t end = std::uint64_t{s + n} * bps;
        const std::uint64_t start = std::uint64_t{s} * bps;
        for (; cluster <= g_.max_cluster(); ++cluster) {
            const std::uint64_t at = codec_->offset(cluster);
            if (at + codec_->entry_span() > end) break;
            const std::uint32_t value = codec_->decode(&buffer[at - start], cluster);
            if (value == 0) ++free;
            visit(cluster, value);
        }
    }
    free_ = free;
    free_known_ = true;
    return error::none;
}

error fat_table::scan_free(std::uint32_t& out) {
    if (error rc = scan([](std::uint32_t, std::uint32_t) {}); rc != error::none) return rc;
    out = free_;
    return error::none;
}

error fat_table::free_count(std::uint32_t& out) {
    if (!free_known_) {
        if (error rc = scan_free(free_); rc != error::none) return rc;
        free_known_ = true;
    }
    out = free_;
    return error::none;
}

error fat_table::allocate(std::uint32_t count, std::vector<std::uint32_t>& out) {
    out.clear();
    if (count == 0) return error::none;
    std::uint32_t free = 0;
    if (error rc = free_count(free); rc != error::none) return rc;
    if (free < count) return error::write_fault;
    const std::uint32_t max_cluster = g_.max_cluster();
    std::uint32_t c = next_free_hint_ < 2 || next_free_hint_ > max_cluster ? 2 : next_free_hint_;
    // The count says enough are free; a FAT that disagrees with it (changed
    // under the program) ends the search after one round.
    for (std::uint64_t looked = 0; out.size() < count; ++looked) {
        if (looked > g_.cluster_count) return error::write_fault;
        std::uint32_t value = 0;
        if (error rc = entry(c, value); rc != error::none) return rc;
        if (value == 0 && !entry_across_pieces(c, PIECE_BYTES)) out.push_back(c);
        c = c == max_cluster ? 2 : c + 1;
    }
    next_free_hint_ = c;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (error rc = set(out[i], i + 1 < out.size() ? out[i + 1] : end_of_chain()); rc != error::none) return rc;
    return error::none;
}

}  // namespace dos::fat
