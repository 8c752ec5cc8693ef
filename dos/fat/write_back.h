// The changed sectors of a volume held in memory until they are written
// back in dependency order, and the policy that decides when a batch of
// changes goes back and where the flush barriers lie between its groups.
// Reads see the changes at once, so the process always sees its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "dos/base/codes.h"

namespace dos::disk {
class sector_device;
}

namespace dos::fat {

class fat_table;

// What a changed sector holds, which decides when it is written back.
enum class write_group {
    data,     // file data and fresh directory clusters: before anything points at them
    entries,  // directory entries
};

class write_back {
public:
    write_back(disk::sector_device& dev, std::uint32_t sector_bytes) : dev_(dev), sector_bytes_(sector_bytes) {}

    // Reads size bytes at pos: the device's bytes with the changed sectors laid over them.
    [[nodiscard]] error read(std::uint64_t pos, void* buffer, std::size_t size);
    // Changes size bytes at pos in memory. Only the changed span of each
    // sector is written back (an entry stays a 32-byte write); a sector
    // whose changes lie apart is read first, so the span between them holds
    // what the disk holds. A sector in both groups stays in the later one
    // (entries).
    [[nodiscard]] error write(std::uint64_t pos, const void* buffer, std::size_t size, write_group group) {
        return write(pos, buffer, size, group, known_bytes{});
    }
    // What the caller already holds of the volume as reads return it (the
    // device's bytes with the changes laid over them), size bytes at pos:
    // a sector first changed inside that range takes its other bytes from
    // there instead of from the device.
    struct known_bytes {
        std::uint64_t pos = 0;
        const std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
    };
    [[nodiscard]] error write(std::uint64_t pos, const void* buffer, std::size_t size, write_group group,
                            const known_bytes& around);

    bool has(write_group group) const;
    // Whether a changed sector lies within size bytes at pos.
    bool overlaps(std::uint64_t pos, std::uint64_t size) const;
    bool empty() const { return sectors_.empty(); }
    std::size_t dirty_bytes() const { return sectors_.size() * std::size_t{sector_bytes_}; }
    // Writes the group's sectors in ascending order, runs of neighbours in
    // one write, and forgets them. On failure the group is kept.
    [[nodiscard]] error write_out(write_group group);

private:
    struct sector {
        std::vector<std::uint8_t> bytes;   // the whole sector; valid in [lo, hi) only unless known
        std::uint32_t lo = 0, hi = 0;      // the changed span
        bool known = false;                // bytes outside the span hold the disk's
        write_group group = write_group::data;
    };
    disk::sector_device& dev_;
    std::uint32_t sector_bytes_;
    std::map<std::uint64_t, sector> sectors_;  // by sector number
};

// What a change does to the volume, which decides the order its writes go
// back in (see change_batch::commit).
enum class change_kind { neutral, allocating, freeing };

// A volume's pending changes (changed sectors and FAT entries) as one batch:
// when it goes back, and in which order.
class change_batch {
public:
    change_batch(disk::sector_device& dev, write_back& sectors, fat_table& fat)
        : dev_(dev), sectors_(sectors), fat_(fat) {}

    // Starts a change of kind: a pending batch of the other kind is written
    // back first. Fails once a write-back has failed.
    [[nodiscard]] error begin(change_kind kind);
    // After a change: the batch goes back when it holds more than
    // LIMIT_BYTES, or a second after the last write-back; otherwise it waits
    // for the next commit.
    [[nodiscard]] error finish();
    // Writes the batch back in dependency order with flush barriers; with
    // publish, FSInfo's true figures follow (see the definition).
    [[nodiscard]] error commit(bool publish = false);
    bool pending() const;

    // The DOS code of the write-back that failed (error::none while none has):
    // what the disk holds is then no longer known, and every later change
    // fails with it.
    error failure() const { return failed_; }
    void fail(error rc) { failed_ = rc; }
    // From now on nothing goes back: the changes stay in memory, where reads
    // see them (a rehearsal, see change_policy.h).
    void rehearse() { rehearsal_ = true; }

private:
    static constexpr std::size_t LIMIT_BYTES = 4u << 20;
    disk::sector_device& dev_;
    write_back& sectors_;
    fat_table& fat_;
    change_kind kind_ = change_kind::neutral;
    error failed_ = error::none;
    bool rehearsal_ = false;
    std::chrono::steady_clock::time_point last_commit_ = std::chrono::steady_clock::now();
};

}  // namespace dos::fat
