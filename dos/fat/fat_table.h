// The file allocation table: how entries of each FAT type are stored (one
// accessor per type), what their values mean, and the FAT of a mounted
// volume read a few sectors at a time through a bounded cache, with the
// chains, allocation, free count (and FAT32's FSInfo sector) and
// write-back built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dos/base/codes.h"
#include "dos/fat/boot_sector.h"

namespace dos::disk {
class sector_device;
}

namespace dos::fat {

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
    // Stores value as the entry of cluster, keeping the bits of neighbours
    // (FAT12) and the four reserved top bits (FAT32) as they are.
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

// Fields of FAT32's FSInfo sector.
constexpr std::uint32_t FSINFO_LEAD_SIGNATURE = 0x41615252;    // at 0
constexpr std::uint32_t FSINFO_STRUCT_SIGNATURE = 0x61417272;  // at 484
constexpr std::uint32_t FSINFO_TRAIL_SIGNATURE = 0xAA550000;   // at 508
constexpr std::size_t FSINFO_FREE_COUNT = 488;
constexpr std::size_t FSINFO_NEXT_FREE = 492;
constexpr std::uint32_t FSINFO_UNKNOWN = 0xFFFFFFFF;

// The FAT of a mounted volume. Entries are read from the FAT copy the boot
// sector names, a few sectors at a time (READ_AHEAD_BYTES) when first
// needed; clean sectors are kept up to CACHE_BYTES, changed ones until
// they are written. Every
// change goes to all copies at write-back (the first first), or to the
// active copy alone when mirroring is off.
class fat_table {
public:
    static constexpr std::size_t CACHE_BYTES = 1u << 20;
    // Bytes of the FAT read at a time when an entry's sector is missing.
    static constexpr std::size_t READ_AHEAD_BYTES = 4096;

    // Forgets everything read and reads FSInfo again (FAT32); the device
    // must outlive the table's use.
    [[nodiscard]] error load(disk::sector_device& dev, const layout& g);

    [[nodiscard]] error entry(std::uint32_t cluster, std::uint32_t& value);
    [[nodiscard]] error set(std::uint32_t cluster, std::uint32_t value);
    std::uint32_t end_of_chain() const { return codec_->end_of_chain(); }
    cluster_kind classify(std::uint32_t value) const { return codec_->classify(value); }

    // The chain from first (0 = empty), of at most max_clusters clusters;
    // error::read_fault when it is longer (a loop is endless, so it is found
    // there too), leaves the volume or ends in a free, bad or reserved entry.
    // The walk stops at the bound: its time and memory follow the bound the
    // caller gives, not the size of the volume.
    [[nodiscard]] error chain_of(std::uint32_t first, std::vector<std::uint32_t>& out, std::uint32_t max_clusters);
    // Calls visit with each cluster (2 .. max) and its entry, this program's
    // changes included, in one pass over the FAT read in large runs; the
    // free count is known after it.
    [[nodiscard]] error scan(const std::function<void(std::uint32_t, std::uint32_t)>& visit);
    // Free clusters: kept from FSInfo (when valid) or from one scan of the
    // FAT, made at the first call, and followed on every change since.
    [[nodiscard]] error free_count(std::uint32_t& out);
    // Takes count free clusters and links them into a chain of their own,
    // ended by an end-of-chain mark (in memory; write-back writes it).
    [[nodiscard]] error allocate(std::uint32_t count, std::vector<std::uint32_t>& out);

    bool dirty() const { return dirty_sectors_ != 0; }
    // Whether changed entries include links (see link_writes).
    bool has_links() const { return !links_.empty(); }
    // The FAT copies a write-back goes to, in order.
    std::vector<std::uint32_t> copies() const;
    // Writes the changed sectors to FAT copy k; mark_clean once every copy
    // has them.
    [[nodiscard]] error write_copy(disk::sector_device& dev, std::uint32_t k) const;
    // A link is a changed entry that ends a chain on the disk and now leads
    // on to clusters taken since (a file that grows). For a copy that holds
    // links, what one write puts there: the FAT bytes at offset (a piece of
    // PIECE_BYTES), and whether only the entry of cluster alone is to change
    // in it (the others as the disk holds them).
    struct piece_write {
        std::uint64_t offset = 0;
        std::uint32_t alone = 0;  // 0: every changed entry of the piece
    };
    // The writes, each to be flushed before the next, after which every
    // chain a link extends is on the disk: for each link, the first cluster
    // it leads to alone when that lies in another piece (taken, not yet
    // linked: lost if a cut comes now), the link's piece, then the pieces
    // the chain runs through in its order. A cut between them leaves the
    // file's chain running further than its size into clusters not yet
    // linked on (where fsck.fat does not look: it trims the chain to the
    // file), and loses nothing, when the clusters taken follow each other.
    std::vector<piece_write> link_writes();
    [[nodiscard]] error write_piece(disk::sector_device& dev, std::uint32_t k, const piece_write& w);
    void mark_clean();
    // Whether a 12-bit entry of cluster lies across two pieces of piece_bytes
    // (the unit a disk writes whole): a write of both pieces that a power
    // cut splits would leave half of it. Such clusters are never taken for
    // a chain (so no entry this program links or ends lies across two), and
    // never made an end mark.
    bool entry_across_pieces(std::uint32_t cluster, std::uint32_t piece_bytes) const;
    static constexpr std::uint32_t PIECE_BYTES = 512;

    // FAT32's FSInfo sector holds the free count and a next-free hint. Before
    // the FAT changes on the disk they are marked unknown there (prepare);
    // once the FAT is written and flushed, the true values go back
    // (publish). Either call does nothing when there is nothing to do;
    // wrote says whether it wrote.
    [[nodiscard]] error prepare_fsinfo(disk::sector_device& dev, bool& wrote);
    // Whether publish_fsinfo would write, given that the FAT is on the disk.
    bool fsinfo_due() const { return fsinfo_present_ && fsinfo_stale_ && !dirty() && free_known_; }
    [[nodiscard]] error publish_fsinfo(disk::sector_device& dev, bool& wrote);

    // Sectors [first, first + count) of the volume were just written below
    // the file system: the copies of those FAT sectors are read again, and
    // the free count is counted again.
    void drop_written_sectors(std::uint64_t first, std::uint64_t count);

    // Changes whenever an entry may have changed (chains read earlier are stale).
    std::uint64_t generation() const { return generation_; }
    // Bytes of the FAT read from the device since load (for checks).
    std::uint64_t bytes_read() const { return bytes_read_; }

private:
    struct fat_sector {
        std::vector<std::uint8_t> bytes;
        bool dirty = false;
    };
    // The cached sector index (from the start of a FAT), read when needed.
    [[nodiscard]] error sector_at(std::uint32_t index, fat_sector*& out);
    void drop_clean();
    [[nodiscard]] error read_entry_bytes(std::uint64_t offset, std::uint8_t* out);
    [[nodiscard]] error scan_free(std::uint32_t& out);
    [[nodiscard]] error write_fsinfo(disk::sector_device& dev, std::uint32_t free, std::uint32_t hint);

    disk::sector_device* dev_ = nullptr;
    const fat_accessor* codec_ = nullptr;
    layout g_;
    std::unordered_map<std::uint32_t, fat_sector> sectors_;
    std::size_t dirty_sectors_ = 0;
    // Entries changed since the last write-back that were free or ended a
    // chain on the disk, with the value the disk holds, and of them the
    // links (see link_writes).
    std::unordered_map<std::uint32_t, std::uint32_t> on_disk_;
    std::unordered_set<std::uint32_t> links_;
    std::uint32_t last_index_ = 0;
    fat_sector* last_ = nullptr;   // the sector used last (a lookup saved)
    bool free_known_ = false;
    std::uint32_t free_ = 0;
    std::uint32_t next_free_hint_ = 2;
    // What FSInfo holds on the disk: true values, or unknown.
    bool fsinfo_present_ = false;
    bool fsinfo_unknown_on_disk_ = false;
    bool fsinfo_stale_ = false;    // the FAT changed since FSInfo was written true
    std::uint64_t generation_ = 0;
    std::uint64_t bytes_read_ = 0;
};

}  // namespace dos::fat
