// A FAT12/FAT16 volume on a sector_device: the boot sector's layout, the file
// allocation table (held in memory, written to every copy), cluster chains
// with loop and range checks, directories and their 32-byte entries, and the
// file operations an image drive offers.
//
// Changes are written in an order after which a crash leaves at worst lost
// clusters: an entry is marked deleted before its chain is freed, a new
// cluster is allocated in every FAT copy before anything points at it.
// Entries, data and allocations are written before an operation returns;
// freed clusters reach the FAT copies at the next sync (see finish_change).
// Directories read are kept in memory, exactly as on the disk (see
// cache_store); a logical sector write empties that cache, so what it wrote
// is what the next directory read returns.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dos/drive.h"
#include "dos/sector_device.h"

namespace dos::fat {

constexpr std::size_t ENTRY_SIZE = 32;
using entry_bytes = std::array<std::uint8_t, ENTRY_SIZE>;

// Layout of a volume, from its boot sector.
struct layout {
    std::uint32_t bytes_per_sector = 0;
    std::uint32_t sectors_per_cluster = 0;
    std::uint32_t reserved_sectors = 0;   // first sector of the first FAT
    std::uint32_t fat_count = 0;
    std::uint32_t sectors_per_fat = 0;
    std::uint32_t root_entries = 0;
    std::uint32_t root_start = 0;          // first sector of the root directory
    std::uint32_t root_sectors = 0;
    std::uint32_t data_start = 0;          // first sector of cluster 2
    std::uint32_t total_sectors = 0;
    std::uint32_t cluster_count = 0;       // clusters 2 .. cluster_count + 1
    unsigned fat_bits = 0;                 // 12 or 16
};

// Checks a boot sector (at least 512 bytes) and derives the layout. Returns
// false with why set when it is not a usable FAT12/FAT16 boot sector.
bool parse_boot_sector(const std::uint8_t* sector, layout& out, std::string& why);
// Whether a sector's BIOS parameter block looks like a FAT boot sector at all
// (used to tell a volume from a partition table).
bool looks_like_boot_sector(const std::uint8_t* sector);

// A directory read into memory: its entries and where each block lies.
struct directory {
    std::uint16_t first_cluster = 0;       // 0 = the root directory
    std::vector<std::uint8_t> data;        // entries, ENTRY_SIZE bytes each
    std::vector<std::uint64_t> blocks;     // byte position of each block on the volume
    std::vector<std::uint16_t> clusters;   // the chain (subdirectories)
    std::uint32_t block_bytes = 0;
    bool whole = false;                    // every block of the directory was read
    std::size_t count() const { return data.size() / ENTRY_SIZE; }
    std::uint8_t* entry(std::size_t i) { return data.data() + i * ENTRY_SIZE; }
    const std::uint8_t* entry(std::size_t i) const { return data.data() + i * ENTRY_SIZE; }
    std::uint64_t position(std::size_t i) const {
        const std::uint64_t at = i * ENTRY_SIZE;
        return blocks[at / block_bytes] + at % block_bytes;
    }
};

// State of one open file.
struct file_state {
    std::uint64_t entry_position = 0;      // byte position of its directory entry
    entry_bytes entry{};                   // the entry as it is to be
    entry_bytes on_disk{};                 // the entry as last written
    std::uint64_t position = 0;
    bool writable = false;
    // Chain cache, valid while the volume's FAT generation is unchanged.
    std::vector<std::uint16_t> chain;
    std::uint64_t chain_generation = ~std::uint64_t{0};
};

class volume {
public:
    // Reads the boot sector at the start of the device's window, checks it,
    // narrows the window to the volume and loads the first FAT.
    static std::unique_ptr<volume> mount(std::unique_ptr<sector_device> device, std::string& why);
    ~volume();
    volume(const volume&) = delete;
    volume& operator=(const volume&) = delete;

    const layout& geometry() const { return g_; }
    bool read_only() const { return dev_->read_only(); }

    int list(const drive_path& dir, std::vector<dir_item>& out);
    int stat(const drive_path& path, dir_item& out);
    int remove_file(const drive_path& path);
    int remove_directory(const drive_path& path);
    int set_attributes(const drive_path& path, unsigned attributes);
    int free_space(disk_free& out);
    int open(const drive_path& path, open_mode mode, file_state& out);
    int create(const drive_path& path, file_state& out);
    int rename(const drive_path& from, const drive_path& to);

    int file_read(file_state& f, void* buffer, std::size_t size, std::size_t& got);
    int file_write(file_state& f, const void* buffer, std::size_t size);
    int file_truncate(file_state& f);
    int file_size(const file_state& f, std::uint64_t& out) const;
    // Pushes everything written so far to the device.
    int sync();

    int read_sectors(std::uint32_t first, std::uint32_t count, void* buffer);
    int write_sectors(std::uint32_t first, std::uint32_t count, const void* buffer);

    // FAT access (exposed for tests and checks).
    std::uint32_t fat_entry(std::uint32_t cluster) const;
    // The chain from first (0 = empty); ERROR_READ_FAULT when it loops, leaves
    // the volume or ends in a free, bad or reserved entry.
    int chain_of(std::uint32_t first, std::vector<std::uint16_t>& out) const;

private:
    explicit volume(std::unique_ptr<sector_device> device) : dev_(std::move(device)) {}

    std::uint64_t sector_position(std::uint32_t sector) const {
        return std::uint64_t{sector} * g_.bytes_per_sector;
    }
    std::uint64_t cluster_position(std::uint32_t cluster) const {
        return sector_position(g_.data_start) +
               std::uint64_t{cluster - 2} * g_.sectors_per_cluster * g_.bytes_per_sector;
    }
    std::uint32_t cluster_bytes() const { return g_.sectors_per_cluster * g_.bytes_per_sector; }
    std::uint32_t end_of_chain() const { return g_.fat_bits == 16 ? 0xFFFFu : 0xFFFu; }

    void fat_set(std::uint32_t cluster, std::uint32_t value);
    int fat_flush();
    int reload_fat();
    int allocate(std::uint32_t count, std::vector<std::uint16_t>& out);
    std::uint32_t free_count() const;

    int read_directory(std::uint16_t first, bool whole, directory& out);
    int directory_view(std::uint16_t first, const directory*& out);
    int read_directory_from_disk(std::uint16_t first, bool whole, directory& out);
    void cache_store(const directory& d);
    void drop_cache();
    int find_in(const directory& dir, const std::uint8_t* name11, std::size_t& index) const;
    int resolve_directory(const drive_path& path, std::size_t components, std::uint16_t& cluster);
    int locate(const drive_path& path, directory& dir, std::size_t& index, bool whole);
    int write_entries(const directory& dir, std::size_t first, std::size_t last);
    int free_slot(directory& dir, std::size_t& index);
    std::size_t long_name_start(const directory& dir, std::size_t index) const;
    int entry_chain(const std::uint8_t* entry, std::vector<std::uint16_t>& out) const;
    int file_chain(file_state& f);
    int update_entry(file_state& f);
    int finish_change();
    int data_io(const file_state& f, std::uint64_t offset, void* buffer, std::size_t size, bool writing);

    std::unique_ptr<sector_device> dev_;
    layout g_;
    std::vector<std::uint8_t> fat_;        // the first FAT, in the sectors that hold entries
    std::uint32_t fat_loaded_sectors_ = 0;
    std::uint32_t dirty_lo_ = 0, dirty_hi_ = 0;  // dirty FAT bytes [lo, hi)
    std::uint32_t next_free_hint_ = 2;
    std::uint64_t fat_generation_ = 0;
    static constexpr std::size_t DIR_CACHE_LIMIT = 8u << 20;
    std::map<std::uint16_t, directory> dir_cache_;  // by first cluster, 0 = root
    std::size_t dir_cache_bytes_ = 0;
    std::chrono::steady_clock::time_point last_sync_ = std::chrono::steady_clock::now();
};

}  // namespace dos::fat
