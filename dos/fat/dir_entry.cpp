/*
 * Reads and writes the fields of 32-byte directory entries, and converts 8.3 names between typed
 * strings and their stored 11-byte form. Two compile-time tables drive name handling: DATA marks
 * the bytes a name may hold, and SHOWN maps each byte to how it is displayed. shown_name11,
 * name_matches and entry_name all go through SHOWN, so lookups agree with listings. make_name11
 * builds the keys that name_matches compares against. The E5h/05h lead-byte swap is applied in
 * both directions.
 */
#include "dos/fat/dir_entry.h"

#include <cstring>
#include <ctime>
#include <string_view>

#include "dos/base/dos_time.h"
#include "dos/base/bytes.h"
#include "dos/base/short_names.h"

namespace dos::fat {

namespace {

std::uint8_t upper(std::uint8_t c) { return static_cast<std::uint8_t>(upper_ascii(static_cast<char>(c))); }

// Bytes that are path syntax, wildcards or control codes: never data of a name.
constexpr std::array<bool, 256> make_data_table() {
    std::array<bool, 256> t{};
    // Bytes below 20h stay false from the zeroed array; space is data, so blank padding passes.
    for (unsigned c = 0x20; c <= 0xFF; ++c) t[c] = c != 0x7F;
    for (const char c : std::string_view("\"*+,./:;<=>?[\\]|")) t[static_cast<unsigned char>(c)] = false;
    return t;
}
constexpr std::array<bool, 256> DATA = make_data_table();

// The byte a stored byte is shown as: upper case, or "_" when it is not
// name data.
constexpr std::array<std::uint8_t, 256> make_shown_table() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned c = 0; c <= 0xFF; ++c) {
        const bool data = DATA[c];
        // Bytes that are not name data become '_', and the rest are upper-cased.
        t[c] = !data ? std::uint8_t{'_'} : static_cast<std::uint8_t>(upper_ascii(static_cast<char>(c)));
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> SHOWN = make_shown_table();

// Whether the 8 bytes of a stored base are all blanks.
bool blank_base(const std::uint8_t* e) { return std::memcmp(e, "        ", 8) == 0; }

}  // namespace


void shown_name11(const std::uint8_t* e, std::uint8_t out[11]) {
    for (std::size_t i = 0; i < 11; ++i) out[i] = SHOWN[e[i]];
    // 05h is below 20h and so would show as '_'; it is restored here. Blanks become '_' only when
    // all eight base bytes are blank, not just the first.
    if (e[0] == KANJI_E5) out[0] = KANJI_E5;
    else if (e[0] == ' ' && blank_base(e)) out[0] = '_';
}

bool ends_directory(const std::uint8_t* e) { return e[0] == 0; }
bool is_deleted(const std::uint8_t* e) { return e[0] == DELETED; }
// The top two attribute bits are ignored.
bool is_long_name(const std::uint8_t* e) { return (e[OFF_ATTR] & 0x3F) == LONG_NAME; }
bool is_label(const std::uint8_t* e) {
    return (e[OFF_ATTR] & ATTR_VOLUME) != 0 && (e[OFF_ATTR] & ATTR_DIRECTORY) == 0;
}
bool is_directory(const std::uint8_t* e) { return (e[OFF_ATTR] & ATTR_DIRECTORY) != 0; }
// Matches exactly "." followed by 10 blanks, or ".." followed by 9 blanks.
bool is_dot_entry(const std::uint8_t* e) {
    return e[0] == '.' && (std::memcmp(e + 1, "          ", 10) == 0 ||
                           (e[1] == '.' && std::memcmp(e + 2, "         ", 9) == 0));
}

std::uint32_t first_cluster(const std::uint8_t* e, fat_type type) {
    const std::uint32_t low = le16(e + OFF_CLUSTER);
    return type == fat_type::fat32 ? (std::uint32_t{le16(e + OFF_CLUSTER_HIGH)} << 16) | low : low;
}
void set_first_cluster(std::uint8_t* e, std::uint32_t cluster, fat_type type) {
    put16(e + OFF_CLUSTER, cluster & 0xFFFF);
    if (type == fat_type::fat32) put16(e + OFF_CLUSTER_HIGH, cluster >> 16);
}
std::uint32_t entry_size(const std::uint8_t* e) { return le32(e + OFF_SIZE); }
void set_entry_size(std::uint8_t* e, std::uint32_t size) { put32(e + OFF_SIZE, size); }

void stamp(std::uint8_t* e) {
    std::uint16_t date = 0, time = 0;
    to_dos_date_time(std::time(nullptr), date, time);
    put16(e + OFF_TIME, time);
    put16(e + OFF_DATE, date);
}

// The name is split at the first dot. "readme.txt" becomes "README  TXT". "A.B.C", a 9-byte base
// and an empty base are all refused. "FOO." is refused when strict, and for lookups becomes "FOO"
// padded with blanks.
bool make_name11(const std::string& name, std::uint8_t out[11], bool strict) {
    std::memset(out, ' ', 11);
    const std::size_t dot = name.find('.');
    const std::size_t base_size = dot == std::string::npos ? name.size() : dot;
    const std::size_t ext_size = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (base_size == 0 || base_size > 8 || ext_size > 3) return false;
    if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
    if (dot != std::string::npos && ext_size == 0 && strict) return false;
    for (std::size_t i = 0; i < base_size; ++i) {
        const auto c = upper(static_cast<std::uint8_t>(name[i]));
        if (strict ? !dos::is_legal_name_char(c, true) : !DATA[c]) return false;
        out[i] = c;
    }
    for (std::size_t i = 0; i < ext_size; ++i) {
        const auto c = upper(static_cast<std::uint8_t>(name[dot + 1 + i]));
        if (strict ? !dos::is_legal_name_char(c, true) : !DATA[c]) return false;
        out[8 + i] = c;
    }
    // This runs after upper-casing, so a typed E5h is stored as 05h, which name_matches then finds
    // as stored.
    if (out[0] == DELETED) out[0] = KANJI_E5;  // stored so, to tell it from a deleted entry
    return true;
}

// Byte 0 is compared last, under the same rules as shown_name11.
bool name_matches(const std::uint8_t* e, const std::uint8_t* name11) {
    for (std::size_t i = 1; i < 11; ++i)
        if (SHOWN[e[i]] != name11[i]) return false;
    std::uint8_t first = SHOWN[e[0]];
    if (e[0] == KANJI_E5) first = KANJI_E5;
    else if (e[0] == ' ' && blank_base(e)) first = '_';
    return first == name11[0];
}

std::string entry_name(const std::uint8_t* e) {
    std::uint8_t shown[11];
    shown_name11(e, shown);
    std::size_t base = 8, ext = 3;
    while (base > 0 && shown[base - 1] == ' ') --base;
    while (ext > 0 && shown[8 + ext - 1] == ' ') --ext;
    std::string name;
    name.reserve(12);
    name.append(reinterpret_cast<const char*>(shown), base);
    // name[0] always exists: base never trims to 0, because a blank lead is shown as '_' and a
    // lead blank before other base bytes keeps base at least 1.
    if (static_cast<std::uint8_t>(name[0]) == KANJI_E5) name[0] = static_cast<char>(DELETED);
    if (ext > 0) {
        name.push_back('.');
        name.append(reinterpret_cast<const char*>(shown + 8), ext);
    }
    return name;
}

std::uint8_t short_name_checksum(const std::uint8_t* e) {
    unsigned sum = 0;
    // Rotates the 8-bit sum right by one, then adds the byte. "A" then "B" gives 41h, then A0h +
    // 42h = E2h.
    for (std::size_t i = 0; i < 11; ++i) sum = (((sum & 1u) << 7) + (sum >> 1) + e[i]) & 0xFFu;
    return static_cast<std::uint8_t>(sum);
}

// Only the low five bits hold the order; the 40h last-slot flag is masked off.
unsigned long_slot_order(const std::uint8_t* e) { return e[0] & 0x1Fu; }
bool is_last_long_slot(const std::uint8_t* e) { return (e[0] & LAST_LONG_SLOT) != 0; }
std::uint8_t long_slot_checksum(const std::uint8_t* e) { return e[OFF_LONG_CHECKSUM]; }

void fill_listed_entry(const std::uint8_t* e, fat_type type, dir_entry& out) {
    out.name = entry_name(e);
    out.attributes = e[OFF_ATTR];
    out.time = le16(e + OFF_TIME);
    out.date = le16(e + OFF_DATE);
    // Directories and labels are listed with size 0, whatever size is stored.
    out.size = (e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_VOLUME)) ? 0 : entry_size(e);
    out.ref.node = first_cluster(e, type);
}

}  // namespace dos::fat
