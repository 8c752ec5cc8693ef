// The boot sector of a FAT12, FAT16 or FAT32 volume: its BIOS parameter
// block decoded into named fields, checked once, and the layout derived
// from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dos::fat {

// Bytes of the boot sector that are decoded (the first sector may be larger).
constexpr std::size_t BOOT_SECTOR_BYTES = 512;

// The FAT type follows the cluster count alone: FAT12 below 4085 clusters,
// FAT16 from 4087 (4085 and 4086 are refused as ambiguous), FAT32 from
// 65,525.
constexpr std::uint32_t FAT32_MIN_CLUSTERS = 65525;
// Most clusters a FAT32 volume can number (28-bit entries, the top values
// being marks).
constexpr std::uint32_t FAT32_MAX_CLUSTERS = 0x0FFFFFF5;

enum class fat_type { fat12, fat16, fat32 };

// The BIOS parameter block as stored (offsets in the sector in comments).
struct boot_sector {
    std::uint16_t bytes_per_sector = 0;    // 0Bh
    std::uint8_t sectors_per_cluster = 0;  // 0Dh
    std::uint16_t reserved_sectors = 0;    // 0Eh
    std::uint8_t fat_count = 0;            // 10h
    std::uint16_t root_entries = 0;        // 11h
    std::uint16_t total_sectors_16 = 0;    // 13h
    std::uint8_t media = 0;                // 15h
    std::uint16_t sectors_per_fat = 0;     // 16h (0 on FAT32)
    std::uint32_t total_sectors_32 = 0;    // 20h
    // FAT32 only (meaningless when sectors_per_fat is not 0):
    std::uint32_t sectors_per_fat_32 = 0;  // 24h
    std::uint16_t extended_flags = 0;      // 28h: bits 0-3 active FAT, bit 7 mirroring off
    std::uint16_t version = 0;             // 2Ah: must be 0
    std::uint32_t root_cluster = 0;        // 2Ch
    std::uint16_t fsinfo_sector = 0;       // 30h
    std::uint16_t backup_boot_sector = 0;  // 32h
};

// Decodes the fields of a sector of at least BOOT_SECTOR_BYTES bytes.
boot_sector decode_boot_sector(const std::uint8_t* sector);

// Layout of a volume, from its boot sector.
struct layout {
    std::uint32_t bytes_per_sector = 0;
    std::uint32_t sectors_per_cluster = 0;
    std::uint32_t reserved_sectors = 0;   // first sector of the first FAT
    std::uint32_t fat_count = 0;
    std::uint32_t sectors_per_fat = 0;
    std::uint32_t root_entries = 0;        // 0 on FAT32
    std::uint32_t root_start = 0;          // first sector of the fixed root directory (FAT12/16)
    std::uint32_t root_sectors = 0;        // 0 on FAT32
    std::uint32_t data_start = 0;          // first sector of cluster 2
    std::uint32_t total_sectors = 0;
    std::uint32_t cluster_count = 0;       // clusters 2 .. cluster_count + 1
    unsigned fat_bits = 0;                 // 12, 16 or 32 (of which 28 are used)
    // FAT32: the root directory's first cluster, the FSInfo and backup boot
    // sectors (0 when the volume has none), and which FAT copies are used:
    // with mirroring every copy is written and the first is read; without,
    // only the active one is read and written. FAT12/16: mirrored, active 0.
    std::uint32_t root_cluster = 0;
    std::uint32_t fsinfo_sector = 0;
    std::uint32_t backup_boot_sector = 0;
    std::uint32_t active_fat = 0;
    bool mirrored = true;

    fat_type type() const {
        return fat_bits == 32 ? fat_type::fat32 : fat_bits == 16 ? fat_type::fat16 : fat_type::fat12;
    }
    bool fat32() const { return fat_bits == 32; }
    std::uint32_t max_cluster() const { return cluster_count + 1; }
    std::uint32_t cluster_bytes() const { return sectors_per_cluster * bytes_per_sector; }
    std::uint64_t volume_bytes() const { return std::uint64_t{total_sectors} * bytes_per_sector; }
    // First sector of FAT copy k (0 = the first).
    std::uint32_t fat_start(std::uint32_t k) const { return reserved_sectors + k * sectors_per_fat; }
    // The copy FAT entries are read from.
    std::uint32_t read_fat() const { return mirrored ? 0 : active_fat; }
    // First sector of a cluster (2 .. max_cluster()).
    std::uint64_t cluster_sector(std::uint32_t cluster) const {
        return data_start + std::uint64_t{cluster - 2} * sectors_per_cluster;
    }
};

// Whether a sector's BIOS parameter block looks like a FAT boot sector at all
// (used to tell a volume from a partition table).
bool looks_like_boot_sector(const std::uint8_t* sector);

// Checks a boot sector (at least BOOT_SECTOR_BYTES bytes) and derives the
// layout. Returns false with why set when it is not a usable FAT12, FAT16
// or FAT32 boot sector.
bool parse_boot_sector(const std::uint8_t* sector, layout& out, std::string& why);

// The bytes per sector of a usable boot sector, 0 for anything else: how a
// partition table of an image file learns its sector size.
std::uint32_t boot_sector_size(const std::uint8_t* sector);

}  // namespace dos::fat
