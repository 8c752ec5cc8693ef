// Directories of a FAT volume in memory: the entries of one directory with
// where each block lies on the volume, lookups in it, and the cache of the
// directories read so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dos/fat/dir_entry.h"

namespace dos::fat {

// A directory read into memory: its entries and where each block lies.
struct directory {
    std::uint32_t first_cluster = 0;       // 0 = the root directory (also on FAT32)
    std::vector<std::uint8_t> data;        // entries, ENTRY_SIZE bytes each
    std::vector<std::uint64_t> blocks;     // byte position of each block on the volume
    std::vector<std::uint32_t> clusters;   // the chain (subdirectories, the FAT32 root)
    std::uint32_t block_bytes = 0;
    bool whole = false;                    // every block of the directory was read
    // Name index (built at the first lookup, kept up to date by note_written):
    // an open-addressing table, by the hash of the 11-byte name as shown
    // (shown_name11), of each live entry before the end mark (slot
    // value: entry index + 1, 0 = empty). A slot whose entry no longer holds
    // that name is passed over at lookup.
    bool indexed = false;
    std::size_t end = 0;                   // index of the end mark (count() when none)
    bool end_known = false;                // end is right although there is no index
    std::vector<std::uint32_t> slots;
    std::size_t used = 0;                  // slots taken
    std::size_t count() const { return data.size() / ENTRY_SIZE; }
    std::uint8_t* entry(std::size_t i) { return data.data() + i * ENTRY_SIZE; }
    const std::uint8_t* entry(std::size_t i) const { return data.data() + i * ENTRY_SIZE; }
    std::uint64_t position(std::size_t i) const {
        const std::uint64_t at = i * ENTRY_SIZE;
        return blocks[at / block_bytes] + at % block_bytes;
    }
};

// Most entries a directory may have (2 MB); a longer one is damaged.
constexpr std::size_t MAX_DIRECTORY_ENTRIES = 65536;
// Most long-name slots one entry may have (255 characters, 13 a slot).
constexpr unsigned MAX_LONG_SLOTS = 20;

// The index of the entry named name11 (not deleted, not a long-name slot, not
// a label, not a subdirectory's "." or "..") before the end mark; false when there is none. The first lookup
// indexes the directory; later ones cost O(1).
bool find_entry(directory& d, const std::uint8_t* name11, std::size_t& index);
// How many entries are shown as name11 (as find_entry looks them up; with
// directories_only, directories alone count); index receives the first of
// them in directory order.
std::size_t find_entries(directory& d, const std::uint8_t* name11, bool directories_only, std::size_t& index);
// Whether entry index is one a listing shows by its name (live, before the
// end mark, no long-name slot, no volume label, not a subdirectory's own
// "." or "..").
bool is_listed_entry(directory& d, std::size_t index);
// Brings the index up to date after entries first..last of d changed.
void note_written(directory& d, std::size_t first, std::size_t last);

// The first of the long-name slots that belong to the short entry at index
// (index itself when it has none). Slots belong to it only as fsck.fat and
// mtools read them: a run from the 40h-marked last slot down to slot 1,
// right before it, each slot carrying its checksum; anything else is no
// long name of it.
std::size_t long_name_start(const directory& d, std::size_t index);

// The long name that the slots of the short entry at index spell, from
// UTF-16 to UTF-8 (a unit that is no character, such as a lone surrogate,
// becomes "_"); "" when the entry has no long name, or when its slots spell
// a name no FAT writer may make ("." or "..", blanks only, or holding a
// control character or one of \ / : * ? " < > |): such an entry is known by
// its 8.3 name alone.
std::string long_name_of(const directory& d, std::size_t index);

// Whether entry index is a long-name slot that belongs to no live entry
// after it (an orphan: left by a writer that knew no long names, or by a
// cut between the writes of a delete).
bool is_orphan_slot(const directory& d, std::size_t index);

// The remnants of deleted entries before the end mark of d, in order: every
// deleted entry and every orphan long-name slot.
std::vector<std::size_t> deleted_remnants(const directory& d);

// Directories read, each kept exactly as it is on the disk, within a bound
// on the bytes held (past it, everything is dropped). A listing holds on to
// the copy it lists (share) however the cache changes meanwhile.
class directory_cache {
public:
    directory* find(std::uint32_t first_cluster);
    std::shared_ptr<directory> share(std::uint32_t first_cluster);
    // Keeps d (replacing the copy of the same directory) and returns it.
    directory& store(directory d);
    // Copies entries first..last of d into the kept copy of the same
    // directory (d may be that copy), or keeps d when the kept copy has
    // other blocks; the kept copy's index follows.
    void update(const directory& d, std::size_t first, std::size_t last);
    void erase(std::uint32_t first_cluster);
    void clear();
    // Drops every kept directory with a block in [pos, pos + size) of the
    // volume (a write below the file system went there).
    void drop_overlapping(std::uint64_t pos, std::uint64_t size);
    // A kept directory grew in place by bytes.
    void note_growth(std::size_t bytes) { bytes_ += bytes; }

private:
    static constexpr std::size_t LIMIT = 8u << 20;
    std::map<std::uint32_t, std::shared_ptr<directory>> dirs_;  // by first cluster, 0 = root
    std::size_t bytes_ = 0;
};

}  // namespace dos::fat
