// The 32-byte directory entry: 8.3 names (their legal characters are
// dos::is_legal_name_char's, code page bytes included),
// attributes, packed times, first cluster and size, and long-name slots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dos/base/drive.h"
#include "dos/fat/boot_sector.h"

namespace dos::fat {

constexpr std::size_t ENTRY_SIZE = 32;
using entry_bytes = std::array<std::uint8_t, ENTRY_SIZE>;

constexpr std::uint8_t DELETED = 0xE5;      // first byte of a deleted entry
constexpr std::uint8_t KANJI_E5 = 0x05;     // first byte of a name that starts with E5h
constexpr std::uint8_t LONG_NAME = 0x0F;    // attributes of a long-name slot
constexpr std::uint8_t LAST_LONG_SLOT = 0x40;

// Field offsets.
constexpr std::size_t OFF_ATTR = 11;
constexpr std::size_t OFF_CASE = 12;
constexpr std::size_t OFF_TIME = 22;
constexpr std::size_t OFF_DATE = 24;
constexpr std::size_t OFF_CLUSTER_HIGH = 20;
constexpr std::size_t OFF_CLUSTER = 26;
constexpr std::size_t OFF_SIZE = 28;
constexpr std::size_t OFF_LONG_CHECKSUM = 13;

bool ends_directory(const std::uint8_t* e);
bool is_deleted(const std::uint8_t* e);
bool is_long_name(const std::uint8_t* e);
// A volume label (not a long-name slot, not a directory).
bool is_label(const std::uint8_t* e);
bool is_directory(const std::uint8_t* e);
// "." or "..".
bool is_dot_entry(const std::uint8_t* e);

// The first cluster: 16 bits at 1Ah, and on FAT32 the high 16 at 14h too
// (on FAT12/16 that field is not part of it and is left as it is).
std::uint32_t first_cluster(const std::uint8_t* e, fat_type type);
void set_first_cluster(std::uint8_t* e, std::uint32_t cluster, fat_type type);
std::uint32_t entry_size(const std::uint8_t* e);
void set_entry_size(std::uint8_t* e, std::uint32_t size);
// Sets the entry's time and date to now.
void stamp(std::uint8_t* e);

// The bytes an 8.3 name may hold: a byte that none may hold (a control
// code, 7Fh, or one of "*+,./:;<=>?[\]|) makes an entry damaged, and is
// shown as "_", so that no name from a volume is ever path syntax or
// terminal control; the lead byte 05h (a name that starts with E5h) is
// data. The 11 bytes of a stored name as listings show them: letters in upper
// case, each byte that is not name data as "_", a name whose base is all
// blanks as "_" (never empty, so never taken for its directory). The lead
// byte 05h stays as stored.
void shown_name11(const std::uint8_t* e, std::uint8_t out[11]);
// The 11-byte blank-padded form of an 8.3 name, letters in upper case.
// strict: every character must be legal (names being created); otherwise
// the lengths count and every byte must be name data (names being looked
// up: a typed name that holds path syntax names nothing).
bool make_name11(const std::string& name, std::uint8_t out[11], bool strict);
// Whether the entry's name as shown is name11 (letters compared without case).
bool name_matches(const std::uint8_t* e, const std::uint8_t* name11);
// "NAME.EXT" of a stored name, as shown (see shown_name11); a lead 05h is
// shown as the E5h it stands for.
std::string entry_name(const std::uint8_t* e);
// The checksum of a short name that its long-name slots carry.
std::uint8_t short_name_checksum(const std::uint8_t* e);

// Long-name slot fields.
unsigned long_slot_order(const std::uint8_t* e);  // 1 for the slot next to the short entry
bool is_last_long_slot(const std::uint8_t* e);     // the first slot on the disk
std::uint8_t long_slot_checksum(const std::uint8_t* e);

// Fills out (a fresh entry) as a listing shows e; its ref's node is the
// first cluster.
void fill_listed_entry(const std::uint8_t* e, fat_type type, dir_entry& out);

}  // namespace dos::fat
