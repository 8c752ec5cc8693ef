// The file allocation table: how entries of each FAT type are stored (one
// accessor per type), what their values mean, and the first FAT held in
// memory with the chains, allocation and write-back built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dos/fat_boot_sector.h"

namespace dos::fat {

class sector_device;

// What a FAT entry's value says about its cluster.
enum class cluster_kind { next, end, bad, reserved, free };

// Reads and writes the entries of one FAT type. Positions are byte offsets
// from the start of a FAT; an entry occupies entry_span() bytes there.
class fat_accessor {
public:
    virtual ~fat_accessor() = default;
    virtual std::uint64_t offset(std::uint32_t cluster) const = 0;
    virtual std::size_t entry_span() const = 0;
    // The entry of cluster, from the bytes at its offset.
    virtual std::uint32_t decode(const std::uint8_t* at, std::uint32_t cluster) const = 0;
    // Stores value as the entry of cluster, keeping the bits of neighbours.
    virtual void encode(std::uint8_t* at, std::uint32_t cluster, std::uint32_t value) const = 0;
    // The largest entry value (all bits set): an end-of-chain mark.
    virtual std::uint32_t max_value() const = 0;

    std::uint32_t end_of_chain() const { return max_value(); }
    cluster_kind classify(std::uint32_t value) const;
    // Bytes a FAT needs for the entries of clusters 0 .. max_cluster.
    std::uint64_t table_bytes(std::uint32_t max_cluster) const { return offset(max_cluster) + entry_span(); }
    std::uint32_t get(const std::uint8_t* fat, std::uint32_t cluster) const {
        return decode(fat + offset(cluster), cluster);
    }
    void set(std::uint8_t* fat, std::uint32_t cluster, std::uint32_t value) const {
        encode(fat + offset(cluster), cluster, value);
    }
};

const fat_accessor& accessor_for(fat_type type);

// The first FAT of a volume in memory, with the range changed since it was
// last written. Every change goes to all copies at flush, the first first.
class fat_table {
public:
    // Reads the first FAT of the volume g describes.
    [[nodiscard]] int load(sector_device& dev, const layout& g);

    std::uint32_t entry(std::uint32_t cluster) const { return codec_->get(bytes_.data(), cluster); }
    void set(std::uint32_t cluster, std::uint32_t value);
    std::uint32_t end_of_chain() const { return codec_->end_of_chain(); }
    cluster_kind classify(std::uint32_t value) const { return codec_->classify(value); }

    // The chain from first (0 = empty); ERROR_READ_FAULT when it loops,
    // leaves the volume or ends in a free, bad or reserved entry.
    [[nodiscard]] int chain_of(std::uint32_t first, std::vector<std::uint16_t>& out) const;
    std::uint32_t free_count() const;
    // Takes count free clusters and links them into a chain of their own,
    // ended by an end-of-chain mark (in memory; flush writes it).
    [[nodiscard]] int allocate(std::uint32_t count, std::vector<std::uint16_t>& out);

    bool dirty() const { return dirty_lo_ != dirty_hi_; }
    // Writes the changed sectors to FAT copy k (0 = the first); mark_clean
    // once every copy has them.
    [[nodiscard]] int write_copy(sector_device& dev, std::uint32_t k) const;
    void mark_clean() { dirty_lo_ = dirty_hi_ = 0; }
    // Takes sectors [first, first + count) of the volume just written below
    // the file system into the copy, where they overlap the first FAT.
    void absorb(std::uint64_t first, std::uint64_t count, const std::uint8_t* data);

    // Changes whenever an entry may have changed (chains read earlier are stale).
    std::uint64_t generation() const { return generation_; }

private:
    const fat_accessor* codec_ = nullptr;
    layout g_;
    std::vector<std::uint8_t> bytes_;      // the sectors of the first FAT that hold entries
    std::uint32_t loaded_sectors_ = 0;
    std::uint32_t dirty_lo_ = 0, dirty_hi_ = 0;  // changed bytes [lo, hi)
    std::uint32_t next_free_hint_ = 2;
    std::uint64_t generation_ = 0;
};

}  // namespace dos::fat
