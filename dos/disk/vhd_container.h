// VHD (Virtual Hard Disk) containers, the disk images of PC emulators, as
// sector devices that present the disk inside them.
//
// Every VHD ends with a 512-byte footer ("conectix", big-endian fields, a
// checksum). A fixed VHD is the raw disk followed by that footer: the disk is
// every byte before it, and nothing here ever writes the footer. A dynamic
// VHD is sparse: a copy of the footer at byte 0, a dynamic header
// ("cxsparse", checksum) that places the block allocation table (BAT), and
// blocks of the disk (2 MiB by default), each a sector bitmap followed by the
// block's data, allocated at the end of the file as the disk is written. A
// sector of an unallocated block, or whose bitmap bit is clear, reads as
// zeros. A differencing VHD (a dynamic one over a parent image) is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dos/disk/sector_device.h"

namespace dos::disk::vhd {

constexpr std::size_t FOOTER_BYTES = 512;
constexpr std::size_t HEADER_BYTES = 1024;  // the dynamic header
constexpr std::uint32_t SECTOR = 512;       // the unit of BAT entries and bitmaps
constexpr std::uint32_t UNALLOCATED = 0xFFFFFFFF;
// Largest disk a dynamic VHD may describe (the format's own limit, 2040 GiB):
// it bounds the block table read at open.
constexpr std::uint64_t MAX_DYNAMIC_DISK = std::uint64_t{2040} << 30;
// Largest block table entries read (16 MiB of table): 2040 GiB in blocks of 512 KiB.
constexpr std::uint64_t MAX_TABLE_ENTRIES = std::uint64_t{1} << 22;
// Block sizes accepted: powers of two from one sector to 256 MiB.
constexpr std::uint32_t MAX_BLOCK_BYTES = 256u << 20;

enum class disk_type : std::uint32_t { fixed = 2, dynamic = 3, differencing = 4 };

// The footer, as stored (byte offsets in comments; all fields big-endian).
struct footer {
    std::uint64_t data_offset = 0;   // 10h: the dynamic header; all ones for a fixed disk
    std::uint64_t current_size = 0;  // 30h: bytes of the disk
    std::uint32_t type = 0;          // 3Ch: disk_type
    std::uint32_t checksum = 0;      // 40h
    std::uint8_t unique_id[16] = {};  // 44h
};

// The dynamic header, as stored.
struct dynamic_header {
    std::uint64_t table_offset = 0;        // 10h: byte offset of the BAT
    std::uint32_t max_table_entries = 0;   // 1Ch
    std::uint32_t block_size = 0;          // 20h: data bytes of a block
    std::uint32_t checksum = 0;            // 24h
    std::string parent_name;               // 40h: UTF-16BE, 512 bytes; as UTF-8, as stored
};

bool has_footer_cookie(const std::uint8_t* bytes);   // "conectix"
bool has_header_cookie(const std::uint8_t* bytes);   // "cxsparse"
// One's complement of the sum of size bytes, the four at checksum_at skipped.
std::uint32_t checksum(const std::uint8_t* bytes, std::size_t size, std::size_t checksum_at);
footer decode_footer(const std::uint8_t* bytes);                  // 512 bytes
bool footer_intact(const std::uint8_t* bytes);                    // cookie and checksum
dynamic_header decode_dynamic_header(const std::uint8_t* bytes);  // 1024 bytes
bool dynamic_header_intact(const std::uint8_t* bytes);

// Opens the VHD held in file, whose first and last 512 bytes are head and
// tail (the same bytes for a file of one sector), at least one of which
// carries the footer cookie. Returns the device of the disk inside, or
// nullptr with why: a differencing disk (naming its parent, shown as names
// are), a footer that fails its checksum in both copies, a damaged dynamic
// header, a block table that leaves the file, shares bytes with the
// footer's copy or the dynamic header, points into the VHD's own headers
// (the table included) or has two entries at one block, or sizes beyond the
// limits above.
std::unique_ptr<sector_device> open(std::unique_ptr<sector_device> file, const std::uint8_t* head,
                                    const std::uint8_t* tail, std::string& why);

}  // namespace dos::disk::vhd
