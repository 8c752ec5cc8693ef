/*
 * Reads and writes FAT12 and FAT16 entries through one stateless accessor per type, and keeps the
 * first FAT of a volume in memory. load sizes the buffer to whole sectors covering every entry and
 * reads it. set changes an entry and widens a single dirty byte range. write_copy writes the
 * sectors of that range to one copy; the caller calls mark_clean once every copy has them. absorb
 * takes in sectors written beneath the file system. generation_ rises on load, set and absorb, so
 * chains read earlier can be recognised as stale.
 */
#include "dos/fat_table.h"

#include <algorithm>
#include <cstring>

#include "dos/dos.h"
#include "dos/fat_bytes.h"
#include "dos/sector_device.h"

namespace dos::fat {

namespace {

// 12-bit entries, two in three bytes: an even cluster has the low 12 bits of
// the word at its offset, an odd one the high 12.
class fat12_accessor final : public fat_accessor {
public:
    // This is floor(1.5 * c): cluster 5 starts at byte 7 and cluster 6 at byte 9.
    std::uint64_t offset(std::uint32_t c) const override { return std::uint64_t{c} + c / 2; }
    std::size_t entry_span() const override { return 2; }
    // With a word of 0xABCD, an even cluster reads 0xBCD and an odd one reads 0xABC.
    std::uint32_t decode(const std::uint8_t* at, std::uint32_t c) const override {
        const std::uint32_t w = le16(at);
        return (c & 1) ? w >> 4 : w & 0xFFF;
    }
    void encode(std::uint8_t* at, std::uint32_t c, std::uint32_t value) const override {
        std::uint32_t w = le16(at);
        // Only the cluster's own 12 bits change. The low nibble of an odd cluster's word belongs
        // to the even cluster before it, and the top nibble of an even cluster's word belongs to
        // the odd cluster after it.
        w = (c & 1) ? ((w & 0x000F) | ((value & 0xFFF) << 4)) : ((w & 0xF000) | (value & 0xFFF));
        put16(at, w);
    }
    // entry_span is 2 even though an entry is 1.5 bytes, because decode reads a whole word;
    // table_bytes then covers the last entry's second byte.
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

}  // namespace

// The ranges hang off max_value. For FAT16 they are 0xFFF8..0xFFFF end, 0xFFF7 bad and
// 0xFFF0..0xFFF6 reserved. Any other nonzero value counts as next, including 1 or a value past the
// volume, which chain_of's range test rejects.
cluster_kind fat_accessor::classify(std::uint32_t value) const {
    const std::uint32_t top = max_value();
    if (value == 0) return cluster_kind::free;
    if (value >= top - 7) return cluster_kind::end;   // FF8h..FFFh
    if (value == top - 8) return cluster_kind::bad;    // FF7h
    if (value >= top - 15) return cluster_kind::reserved;  // FF0h..FF6h
    return cluster_kind::next;
}

// The accessors are function-local statics built once; any type other than fat16 gets the FAT12
// accessor.
const fat_accessor& accessor_for(fat_type type) {
    static const fat12_accessor fat12;
    static const fat16_accessor fat16;
    return type == fat_type::fat16 ? static_cast<const fat_accessor&>(fat16) : fat12;
}

int fat_table::load(sector_device& dev, const layout& g) {
    g_ = g;
    codec_ = &accessor_for(g.type());
    const std::uint64_t needed = codec_->table_bytes(g.max_cluster());
    // Rounds up to whole sectors: 4274 needed bytes with 512-byte sectors give 9 sectors and a
    // 4608-byte buffer.
    loaded_sectors_ = static_cast<std::uint32_t>((needed + g.bytes_per_sector - 1) / g.bytes_per_sector);
    bytes_.assign(std::size_t{loaded_sectors_} * g.bytes_per_sector, 0);
    dirty_lo_ = dirty_hi_ = 0;
    ++generation_;
    return dev.read(std::uint64_t{g.fat_start(0)} * g.bytes_per_sector, bytes_.data(), bytes_.size());
}

void fat_table::set(std::uint32_t cluster, std::uint32_t value) {
    const auto lo = static_cast<std::uint32_t>(codec_->offset(cluster));
    const auto hi = static_cast<std::uint32_t>(lo + codec_->entry_span());
    codec_->set(bytes_.data(), cluster, value);
    // lo == hi means nothing is dirty, so the first set starts the range; later sets widen it to
    // the hull. In FAT16, setting cluster 5 and then cluster 100 gives [10, 12) and then [10,
    // 202).
    if (dirty_lo_ == dirty_hi_) {
        dirty_lo_ = lo;
        dirty_hi_ = hi;
    } else {
        dirty_lo_ = std::min(dirty_lo_, lo);
        dirty_hi_ = std::max(dirty_hi_, hi);
    }
    ++generation_;
}

// Covers the whole sectors from dirty_lo_ / bps to (dirty_hi_ - 1) / bps. With 512-byte sectors,
// [10, 202) is sector 0 only, and [500, 520) is sectors 0..1, 1024 bytes. The range is not
// cleared, so each copy gets the same sectors.
int fat_table::write_copy(sector_device& dev, std::uint32_t k) const {
    if (!dirty()) return DOS_OK;
    const std::uint32_t bps = g_.bytes_per_sector;
    const std::uint32_t first = dirty_lo_ / bps;
    const std::uint32_t last = (dirty_hi_ - 1) / bps;
    const std::size_t bytes = std::size_t{last - first + 1} * bps;
    const std::uint64_t sector = g_.fat_start(k) + first;
    return dev.write(sector * bps, &bytes_[std::size_t{first} * bps], bytes);
}

// Clips the written sectors to the loaded first FAT. With 1 reserved sector and 9 loaded, a write
// of sectors 5..15 copies 5..9. The dirty range is left as it is.
void fat_table::absorb(std::uint64_t first, std::uint64_t count, const std::uint8_t* data) {
    const std::uint64_t bps = g_.bytes_per_sector;
    const std::uint64_t lo = std::max<std::uint64_t>(first, g_.reserved_sectors);
    const std::uint64_t hi = std::min<std::uint64_t>(first + count, std::uint64_t{g_.reserved_sectors} + loaded_sectors_);
    if (lo >= hi) return;
    std::memcpy(&bytes_[(lo - g_.reserved_sectors) * bps], data + (lo - first) * bps, (hi - lo) * bps);
    ++generation_;
}

int fat_table::chain_of(std::uint32_t first, std::vector<std::uint16_t>& out) const {
    out.clear();
    if (first == 0) return DOS_OK;
    std::uint32_t c = first;
    for (;;) {
        if (c < 2 || c > g_.max_cluster()) return ERROR_READ_FAULT;   // leaves the volume
        // A chain cannot hold more clusters than the volume has, so a longer walk must be
        // revisiting clusters.
        if (out.size() >= g_.cluster_count) return ERROR_READ_FAULT;  // loops
        out.push_back(static_cast<std::uint16_t>(c));
        const std::uint32_t next = entry(c);
        if (classify(next) == cluster_kind::end) return DOS_OK;
        c = next;  // free, bad and reserved values fail the range test above
    }
}

std::uint32_t fat_table::free_count() const {
    std::uint32_t n = 0;
    for (std::uint32_t c = 2; c <= g_.max_cluster(); ++c)
        if (entry(c) == 0) ++n;
    return n;
}

int fat_table::allocate(std::uint32_t count, std::vector<std::uint16_t>& out) {
    out.clear();
    if (count == 0) return DOS_OK;
    // The free count check up front guarantees that the wrapping scan below ends. On failure out
    // is empty and no entry changes.
    if (free_count() < count) return ERROR_WRITE_FAULT;
    const std::uint32_t max_cluster = g_.max_cluster();
    // The scan starts at the hint and wraps from max_cluster back to 2, so the clusters taken need
    // not be contiguous.
    std::uint32_t c = next_free_hint_ < 2 || next_free_hint_ > max_cluster ? 2 : next_free_hint_;
    while (out.size() < count) {
        if (entry(c) == 0) out.push_back(static_cast<std::uint16_t>(c));
        c = c == max_cluster ? 2 : c + 1;
    }
    // The next allocation starts just past the last cluster taken.
    next_free_hint_ = c;
    // Each cluster links to the one taken after it, and the last gets the end-of-chain mark; for
    // example, 7, 9, 10 become 7→9, 9→10, 10→end.
    for (std::size_t i = 0; i < out.size(); ++i) set(out[i], i + 1 < out.size() ? out[i + 1] : end_of_chain());
    return DOS_OK;
}

}  // namespace dos::fat
