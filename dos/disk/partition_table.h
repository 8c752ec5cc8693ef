// Partition tables of a disk image: the MBR (primary partitions and the
// chain of extended boot records that holds the logical partitions) and the
// GPT (header, backup header and entry array, checked by their CRCs).
// Partitions are numbered as Linux numbers them: MBR primaries 1-4 by their
// slot, logical partitions from 5 in chain order, GPT entries by their index
// in the array plus one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/disk/sector_device.h"

namespace dos::part {

// Bytes of an MBR or EBR, and of a sector of most MBR disks (a disk of
// 4096-byte sectors keeps each record in the first 512 bytes of its sector).
constexpr std::uint32_t MBR_SECTOR = 512;
// Longest chain of extended boot records accepted; a longer one is damaged.
constexpr int MAX_EBR_LINKS = 128;
// Largest GPT entry array read (the usual one is 16 KiB).
constexpr std::uint64_t MAX_GPT_ARRAY_BYTES = 4u << 20;

// One of the four entries of an MBR or EBR, as stored (offsets in the
// 16-byte entry in comments).
struct mbr_entry {
    std::uint8_t status = 0;         // 00h: 80h = active
    std::uint8_t type = 0;           // 04h
    std::uint32_t first_sector = 0;  // 08h: LBA, relative as the table defines
    std::uint32_t sector_count = 0;  // 0Ch
};

// Decodes entry k (0-3) of a 512-byte MBR or EBR.
mbr_entry decode_mbr_entry(const std::uint8_t* sector, int k);
// Whether the sector ends with the 55h AAh signature.
bool has_mbr_signature(const std::uint8_t* sector);
bool is_extended_type(std::uint8_t type);  // 05h, 0Fh, 85h
bool is_fat_type(std::uint8_t type);       // 01h 04h 06h 0Eh (FAT12/16), 0Bh 0Ch (FAT32)
constexpr std::uint8_t GPT_PROTECTIVE_TYPE = 0xEE;
constexpr std::uint8_t EFI_SYSTEM_TYPE = 0xEF;  // an EFI system partition (FAT) on an MBR disk

// A GPT header, as stored (byte offsets in comments).
struct gpt_header {
    char signature[8] = {};            // 00h: "EFI PART"
    std::uint32_t revision = 0;        // 08h
    std::uint32_t header_size = 0;     // 0Ch
    std::uint32_t header_crc = 0;      // 10h: CRC-32 of header_size bytes, this field zero
    std::uint64_t my_lba = 0;          // 18h: where this header lies
    std::uint64_t alternate_lba = 0;   // 20h: where the other header lies
    std::uint64_t first_usable = 0;    // 28h
    std::uint64_t last_usable = 0;     // 30h: inclusive
    std::uint64_t entries_lba = 0;     // 48h
    std::uint32_t entry_count = 0;     // 50h
    std::uint32_t entry_size = 0;      // 54h
    std::uint32_t entries_crc = 0;     // 58h: CRC-32 of the whole entry array
};
constexpr std::uint32_t GPT_HEADER_MIN = 92;

gpt_header decode_gpt_header(const std::uint8_t* sector);
bool has_gpt_signature(const std::uint8_t* sector);

// A GPT partition entry, as stored.
struct gpt_entry {
    std::uint8_t type_guid[16] = {};  // 00h: all zero = unused
    std::uint8_t guid[16] = {};       // 10h
    std::uint64_t first_lba = 0;      // 20h
    std::uint64_t last_lba = 0;       // 28h: inclusive
    std::uint64_t attributes = 0;     // 30h
};

gpt_entry decode_gpt_entry(const std::uint8_t* bytes);
// The type GUID as text, e.g. "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7".
std::string guid_text(const std::uint8_t* guid);
bool is_basic_data(const gpt_entry& e);
bool is_efi_system(const gpt_entry& e);  // type EF00: C12A7328-F81F-11D2-BA4B-00A0C93EC93B

enum class table_kind { none, mbr, gpt };

// A partition of the disk, in sectors of the disk's logical sector size.
struct partition {
    int number = 0;
    std::uint64_t first_sector = 0;
    std::uint64_t sector_count = 0;
    bool container = false;  // an MBR extended partition: holds the logical ones
    bool fat_type = false;   // its type says it holds a FAT volume
    bool efi_system = false; // an EFI system partition (GPT EF00, MBR EFh): FAT too
    std::string type;        // "type 06h" or "type GUID ...", for messages
};

struct partition_table {
    table_kind kind = table_kind::none;
    std::uint32_t sector_size = MBR_SECTOR;  // bytes of the sectors its numbers count
    // Sectors at the start and the end of the disk that belong to the table
    // (GPT: before first_usable and after last_usable); no partition may
    // reach into them.
    std::uint64_t first_usable = 1;
    std::uint64_t last_usable = UINT64_MAX;
    bool backup_used = false;  // the primary GPT was damaged
    std::vector<partition> partitions;  // in number order

    const partition* find(int number) const;
};

enum class table_status { ok, none, damaged, unreadable };

// The bytes per sector that the file system whose first sector (512 bytes)
// is given says it has; 0 when it is no file system the caller knows. The
// FAT layer gives its boot sector parser, so this layer knows no file system.
using volume_probe = std::uint32_t (*)(const std::uint8_t* first_sector);

// Reads the partition table of the whole device (its window must still
// cover the whole host file). device_sector_size: the logical sector size a
// block device reports, which an MBR's numbers count in; 0 for an image
// file, whose MBR sectors are taken as 512 bytes unless its first partition
// is found only at 4096-byte sectors, which probe tells (a GPT tells by
// where its header lies).
// none: the first sector holds no MBR signature. damaged / unreadable: why
// says what is wrong.
[[nodiscard]] table_status read_partition_table(disk::sector_device& dev, std::uint32_t device_sector_size,
                                                volume_probe probe, partition_table& out, std::string& why);

// The logical sector size of the block device at host_path (BLKSSZGET); 0
// when it is not a block device or does not tell.
std::uint32_t block_device_sector_size(const std::string& host_path);

// Whether partition p of the table can be used on a disk of disk_bytes:
// false, with why, when it is empty, leaves the disk, reaches into the
// partition table or overlaps another partition.
[[nodiscard]] bool check_extent(const partition_table& table, const partition& p, std::uint64_t disk_bytes,
                                std::string& why);

}  // namespace dos::part
