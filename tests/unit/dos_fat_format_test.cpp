// The FAT format module on its own: boot sectors it refuses and why, FAT
// entries written and read through the accessor of each FAT type (a 12-bit
// entry across a sector boundary included), and directory entries encoded
// and decoded again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/dos_error_printer.h"
#include "dos/fat/boot_sector.h"
#include "dos/base/short_names.h"
#include "dos/fat/dir_entry.h"
#include "dos/fat/directory.h"
#include "dos/fat/fat_table.h"

namespace {

using dos::fat::accessor_for;
using dos::fat::cluster_kind;
using dos::fat::fat_type;

void put16(std::vector<std::uint8_t>& s, std::size_t at, unsigned v) {
    s[at] = static_cast<std::uint8_t>(v & 0xFF);
    s[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// A valid FAT16 boot sector: 512-byte sectors, 4 per cluster, one reserved
// sector, two FATs of 40 sectors, 512 root entries, 40,000 sectors.
std::vector<std::uint8_t> good_boot_sector() {
    std::vector<std::uint8_t> s(512, 0);
    put16(s, 0x0B, 512);
    s[0x0D] = 4;
    put16(s, 0x0E, 1);
    s[0x10] = 2;
    put16(s, 0x11, 512);
    put16(s, 0x13, 40000);
    s[0x15] = 0xF8;
    put16(s, 0x16, 40);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

TEST(FatBootSectorFields, ValidSectorGivesTheDerivedLayout) {
    const auto s = good_boot_sector();
    dos::fat::layout g;
    std::string why;
    ASSERT_TRUE(dos::fat::parse_boot_sector(s.data(), g, why)) << why;
    EXPECT_EQ(g.root_start, 1u + 2 * 40);
    EXPECT_EQ(g.root_sectors, 32u);
    EXPECT_EQ(g.data_start, 1u + 80 + 32);
    EXPECT_EQ(g.cluster_count, (40000u - 113) / 4);
    EXPECT_EQ(g.fat_bits, 16u);
    EXPECT_EQ(g.type(), fat_type::fat16);
    EXPECT_EQ(g.fat_start(1), 41u);
    EXPECT_EQ(g.cluster_sector(2), 113u);
    EXPECT_EQ(g.cluster_sector(3), 117u);
}

// Each row damages one field of a good boot sector; the reason names it.
TEST(FatBootSectorFields, DamagedFieldsAreRefusedWithTheReason) {
    struct row {
        const char* what;
        std::size_t offset;
        unsigned value;
        bool word;
        const char* why;  // empty: still accepted
    };
    const row rows[] = {
        {"sector size 256", 0x0B, 256, true, "no valid boot sector"},
        {"sector size 1000", 0x0B, 1000, true, "no valid boot sector"},
        {"sector size 4096", 0x0B, 4096, true, ""},
        {"3 sectors per cluster", 0x0D, 3, false, "no valid boot sector"},
        {"0 sectors per cluster", 0x0D, 0, false, "no valid boot sector"},
        {"no reserved sector", 0x0E, 0, true, "no valid boot sector"},
        {"no FAT", 0x10, 0, false, "no valid boot sector"},
        {"5 FATs", 0x10, 5, false, "no valid boot sector"},
        {"media byte 12h", 0x15, 0x12, false, "no valid boot sector"},
        {"media byte F0h", 0x15, 0xF0, false, ""},
        {"16-bit FAT size 0, no FAT32 size", 0x16, 0, true, "gives the FAT no sectors"},
        {"no root entries", 0x11, 0, true, "without a root directory"},
        {"root of 17 entries", 0x11, 17, true, "whole sectors"},
        {"no data area", 0x13, 113, true, "no data area"},
        {"FAT too small", 0x16, 8, true, "too small"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto s = good_boot_sector();
        if (r.word)
            put16(s, r.offset, r.value);
        else
            s[r.offset] = static_cast<std::uint8_t>(r.value);
        dos::fat::layout g;
        std::string why;
        const bool ok = dos::fat::parse_boot_sector(s.data(), g, why);
        EXPECT_EQ(ok, *r.why == '\0') << why;
        if (!ok) {
            EXPECT_NE(why.find(r.why), std::string::npos) << why;
        }
    }
}

// Clusters 340 to 342 of a 12-bit FAT: 341's entry occupies bytes 511 and
// 512, the last of one 512-byte sector and the first of the next. Setting
// each must leave its neighbours' 12 bits alone, and reading through a
// window that starts at the second sector's predecessor gives it whole.
TEST(FatTableAccessor, Fat12EntryAcrossASectorBoundary) {
    const auto& fat = accessor_for(fat_type::fat12);
    EXPECT_EQ(fat.offset(341), 511u);
    std::vector<std::uint8_t> bytes(1024, 0);
    fat.set(bytes.data(), 340, 0xABC);
    fat.set(bytes.data(), 341, 0x123);
    fat.set(bytes.data(), 342, 0xDEF);
    EXPECT_EQ(bytes[510], 0xBC);
    EXPECT_EQ(bytes[511], 0x3A);  // 340's high nibble, 341's low nibble
    EXPECT_EQ(bytes[512], 0x12);
    EXPECT_EQ(bytes[513], 0xEF);
    EXPECT_EQ(fat.get(bytes.data(), 340), 0xABCu);
    EXPECT_EQ(fat.get(bytes.data(), 341), 0x123u);
    EXPECT_EQ(fat.get(bytes.data(), 342), 0xDEFu);
    // The entry decoded from its own bytes, as the two-sector cache holds them.
    EXPECT_EQ(fat.decode(bytes.data() + 511, 341), 0x123u);
    fat.set(bytes.data(), 341, 0);
    EXPECT_EQ(fat.get(bytes.data(), 340), 0xABCu);
    EXPECT_EQ(fat.get(bytes.data(), 342), 0xDEFu);
}

TEST(FatTableAccessor, ValuesClassifiedPerFatType) {
    struct row {
        fat_type type;
        std::uint32_t value;
        cluster_kind kind;
    };
    const row rows[] = {
        {fat_type::fat12, 0, cluster_kind::free},        {fat_type::fat12, 2, cluster_kind::next},
        {fat_type::fat12, 0xFEF, cluster_kind::next},    {fat_type::fat12, 0xFF0, cluster_kind::reserved},
        {fat_type::fat12, 0xFF6, cluster_kind::reserved}, {fat_type::fat12, 0xFF7, cluster_kind::bad},
        {fat_type::fat12, 0xFF8, cluster_kind::end},     {fat_type::fat12, 0xFFF, cluster_kind::end},
        {fat_type::fat16, 0xFF8, cluster_kind::next},    {fat_type::fat16, 0xFFF0, cluster_kind::reserved},
        {fat_type::fat16, 0xFFF7, cluster_kind::bad},    {fat_type::fat16, 0xFFF8, cluster_kind::end},
    };
    for (const row& r : rows)
        EXPECT_EQ(accessor_for(r.type).classify(r.value), r.kind) << std::hex << r.value;
    EXPECT_EQ(accessor_for(fat_type::fat16).offset(40000), 80000u);
    EXPECT_EQ(accessor_for(fat_type::fat12).offset(3), 4u);
}

// Names go into the 11-byte form and come back; strict refuses what may not
// be created, and a name starting with E5h survives as 05h on the disk.
TEST(FatDirEntryCodec, NamesRoundTrip) {
    struct row {
        const char* name;
        bool strict_ok;
        bool loose_ok;
        const char* stored;
        const char* back;
    };
    const row rows[] = {
        {"readme.txt", true, true, "README  TXT", "README.TXT"},
        {"A", true, true, "A          ", "A"},
        {"12345678.123", true, true, "12345678123", "12345678.123"},
        {"{~}.$$$", true, true, "{~}     $$$", "{~}.$$$"},
        {"\xE5X.Y", true, true, "\x05X      Y  ", "\xE5X.Y"},
        {"A+B", false, false, "", ""},  // path syntax names nothing
        {"A_B", true, true, "A_B        ", "A_B"},
        {"NAME.", false, true, "NAME       ", "NAME"},
        {"123456789", false, false, "", ""},
        {"A.B.C", false, false, "", ""},
        {".X", false, false, "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::uint8_t name11[11];
        EXPECT_EQ(dos::fat::make_name11(r.name, name11, true), r.strict_ok);
        ASSERT_EQ(dos::fat::make_name11(r.name, name11, false), r.loose_ok);
        if (!r.loose_ok) continue;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name11), 11), r.stored);
        dos::fat::entry_bytes e{};
        std::memcpy(e.data(), name11, 11);
        EXPECT_EQ(dos::fat::entry_name(e.data()), r.back);
        EXPECT_TRUE(dos::fat::name_matches(e.data(), name11));
    }
    EXPECT_TRUE(dos::is_legal_name_char('~', true));
    EXPECT_TRUE(dos::is_legal_name_char(0x80, true));
    EXPECT_FALSE(dos::is_legal_name_char(0x80));  // a host name's alias holds ASCII only
    EXPECT_FALSE(dos::is_legal_name_char('a', true));
    EXPECT_FALSE(dos::is_legal_name_char('*', true));
    EXPECT_FALSE(dos::is_legal_name_char(0, true));
}

// Stored names that no 8.3 name may hold are data: each byte that is path
// syntax, a wildcard or a control code shows as "_", a blank name never
// shows empty, and a lookup finds the entry by that shown form alone.
TEST(FatDirEntryCodec, HostileStoredNamesShowAsData) {
    struct row {
        const char* what;
        const char stored[12];  // the 11 bytes on the disk
        const char* shown;
    };
    const row rows[] = {
        {"path syntax", "A\\..\\..\\   ", "A_______"},
        {"dot dot", "..         ", "__"},
        {"dot", ".          ", "_"},
        {"a slash and a colon", "C:/X    EXE", "C__X.EXE"},
        {"an escape sequence", "\x1b]0;PWN\x07\x1b[A", "__0_PWN_.__A"},
        {"a NUL and DEL", "A\0B\x7f    TXT", "A_B_.TXT"},
        {"blanks only", "           ", "_"},
        {"a blank base", "        TXT", "_.TXT"},
        {"wildcards", "*?      \"|<", "__.___"},
        {"lower case", "readme  txt", "README.TXT"},
        {"a lead 05h", "\x05X      Y  ", "\xE5X.Y"},
        {"05h inside", "X\x05      Y  ", "X_.Y"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        dos::fat::entry_bytes e{};
        std::memcpy(e.data(), r.stored, 11);
        const std::string shown = dos::fat::entry_name(e.data());
        EXPECT_EQ(shown, r.shown);
        for (const char c : shown) {
            const auto u = static_cast<unsigned char>(c);
            EXPECT_TRUE(u >= 0x20 && u != 0x7F && u != '\\' && u != '/' && u != ':');
        }
        // The shown name finds the entry; typed path syntax finds nothing.
        std::uint8_t name11[11];
        ASSERT_TRUE(dos::fat::make_name11(shown, name11, false));
        EXPECT_TRUE(dos::fat::name_matches(e.data(), name11));
    }
    std::uint8_t name11[11];
    for (const char* typed : {"A\\B", "A/B", "A:B", "A*", "A?", "A|B", "A\x1b"}) {
        SCOPED_TRACE(typed);
        EXPECT_FALSE(dos::fat::make_name11(typed, name11, false));
    }
}

TEST(FatDirEntryCodec, FieldsRoundTripIntoTheListedItem) {
    dos::fat::entry_bytes e{};
    std::uint8_t name11[11];
    ASSERT_TRUE(dos::fat::make_name11("DATA.BIN", name11, true));
    std::memcpy(e.data(), name11, 11);
    e[dos::fat::OFF_ATTR] = dos::ATTR_ARCHIVE | dos::ATTR_HIDDEN;
    dos::fat::set_first_cluster(e.data(), 0xBEEF, fat_type::fat16);
    dos::fat::set_entry_size(e.data(), 0x89ABCDEFu);
    dos::fat::stamp(e.data());
    dos::dir_entry it;
    dos::fat::fill_listed_entry(e.data(), fat_type::fat16, it);
    EXPECT_EQ(it.name, "DATA.BIN");
    EXPECT_EQ(it.attributes, unsigned{dos::ATTR_ARCHIVE | dos::ATTR_HIDDEN});
    EXPECT_EQ(it.ref.node, 0xBEEFu);
    EXPECT_EQ(it.size, 0x89ABCDEFu);
    EXPECT_GE(it.date >> 9, 40u);  // stamped now: a year after 2020
    EXPECT_LE(it.time >> 11, 23u);
    EXPECT_LE(it.time & 0x1F, 29u);
    // A directory shows no size.
    e[dos::fat::OFF_ATTR] = dos::ATTR_DIRECTORY;
    dos::dir_entry directory;
    dos::fat::fill_listed_entry(e.data(), fat_type::fat16, directory);
    EXPECT_EQ(directory.size, 0u);
}

// FAT32 keeps the high half of the first cluster at 14h; FAT12/16 read only
// the low half and leave 14h as it is.
TEST(FatDirEntryCodec, FirstClusterHighWordOnlyOnFat32) {
    dos::fat::entry_bytes e{};
    e[dos::fat::OFF_CLUSTER_HIGH] = 0x55;
    dos::fat::set_first_cluster(e.data(), 0x1234, fat_type::fat16);
    EXPECT_EQ(e[dos::fat::OFF_CLUSTER_HIGH], 0x55);
    EXPECT_EQ(dos::fat::first_cluster(e.data(), fat_type::fat16), 0x1234u);
    dos::fat::set_first_cluster(e.data(), 0x0ABC1234, fat_type::fat32);
    EXPECT_EQ(dos::fat::first_cluster(e.data(), fat_type::fat32), 0x0ABC1234u);
    EXPECT_EQ(dos::fat::first_cluster(e.data(), fat_type::fat16), 0x1234u);
    dos::dir_entry listed;
    dos::fat::fill_listed_entry(e.data(), fat_type::fat32, listed);
    EXPECT_EQ(listed.ref.node, 0x0ABC1234u);
}

// Long-name slots belong to the short entry after them only as a whole run,
// from the 40h-marked last slot down to slot 1, each with the entry's
// checksum; a run with a deleted, foreign or missing slot is no long name,
// and its slots are orphans.
TEST(FatDirEntryCodec, LongNameSlotsOfAShortEntry) {
    dos::fat::directory d;
    d.block_bytes = 512;
    d.blocks = {0};
    d.data.assign(512, 0);
    std::uint8_t name11[11];
    ASSERT_TRUE(dos::fat::make_name11("LONGNA~1.TXT", name11, true));
    const auto slot = [&](std::size_t i, std::uint8_t order, std::uint8_t sum) {
        std::uint8_t* e = d.entry(i);
        e[0] = order;
        e[dos::fat::OFF_ATTR] = dos::fat::LONG_NAME;
        e[dos::fat::OFF_LONG_CHECKSUM] = sum;
    };
    d.entry(0)[0] = dos::fat::DELETED;
    std::memcpy(d.entry(4), name11, 11);
    const std::uint8_t sum = dos::fat::short_name_checksum(d.entry(4));
    slot(1, 0x43, sum);
    slot(2, 0x02, sum);
    slot(3, 0x01, sum);
    EXPECT_EQ(dos::fat::long_name_start(d, 4), 1u);
    for (std::size_t k = 1; k < 4; ++k) EXPECT_FALSE(dos::fat::is_orphan_slot(d, k)) << k;
    slot(2, 0x02, static_cast<std::uint8_t>(sum + 1));  // a slot of another name
    EXPECT_EQ(dos::fat::long_name_start(d, 4), 4u);
    for (std::size_t k = 1; k < 4; ++k) EXPECT_TRUE(dos::fat::is_orphan_slot(d, k)) << k;
    slot(2, 0x02, sum);
    slot(1, 0x03, sum);  // no 40h mark on the first slot: the run has no end
    EXPECT_EQ(dos::fat::long_name_start(d, 4), 4u);
    slot(1, 0x43, sum);
    d.entry(3)[0] = dos::fat::DELETED;
    EXPECT_EQ(dos::fat::long_name_start(d, 4), 4u);
    // Every remnant of a deleted entry: the deleted entries, and the slots
    // that lead to no live entry.
    EXPECT_EQ(dos::fat::deleted_remnants(d), (std::vector<std::size_t>{0, 1, 2, 3}));
    std::size_t found = 99;
    EXPECT_TRUE(dos::fat::find_entry(d, name11, found));
    EXPECT_EQ(found, 4u);
}

// The text of the long-name slots, from UTF-16 to UTF-8: 13 units a slot,
// the slot next to the short entry first, ended by 0000h (FFFFh pads);
// a surrogate pair is one character, a lone surrogate "_".
TEST(FatDirEntryCodec, LongNameTextOfTheSlots) {
    dos::fat::directory d;
    d.block_bytes = 512;
    d.blocks = {0};
    d.data.assign(512, 0);
    std::uint8_t name11[11];
    ASSERT_TRUE(dos::fat::make_name11("LONGNA~1.TXT", name11, true));
    std::memcpy(d.entry(3), name11, 11);
    const std::uint8_t sum = dos::fat::short_name_checksum(d.entry(3));
    static constexpr std::size_t offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    // Slots at entries 1 (order 2, last) and 2 (order 1) for these units.
    const auto fill = [&](const std::vector<std::uint16_t>& units) {
        std::vector<std::uint16_t> all = units;
        if (all.size() < 26) all.push_back(0);
        while (all.size() < 26) all.push_back(0xFFFF);
        for (std::size_t slot = 0; slot < 2; ++slot) {
            std::uint8_t* e = d.entry(2 - slot);
            std::memset(e, 0, 32);
            e[0] = static_cast<std::uint8_t>((slot + 1) | (slot == 1 ? 0x40 : 0));
            e[dos::fat::OFF_ATTR] = dos::fat::LONG_NAME;
            e[dos::fat::OFF_LONG_CHECKSUM] = sum;
            for (std::size_t k = 0; k < 13; ++k) {
                const std::uint16_t u = all[slot * 13 + k];
                e[offsets[k]] = static_cast<std::uint8_t>(u & 0xFF);
                e[offsets[k] + 1] = static_cast<std::uint8_t>(u >> 8);
            }
        }
    };
    const auto units_of = [](const std::string& ascii) { return std::vector<std::uint16_t>(ascii.begin(), ascii.end()); };
    fill(units_of("A long name of 21.txt"));
    EXPECT_EQ(dos::fat::long_name_of(d, 3), "A long name of 21.txt");
    fill({'R', 0xE9, 's', 0x20AC, 0xD83D, 0xDE00, '.', 't'});  // é, the euro sign, a surrogate pair
    EXPECT_EQ(dos::fat::long_name_of(d, 3), "R\xC3\xA9s\xE2\x82\xAC\xF0\x9F\x98\x80.t");
    fill({'x', 0xD800, 'y', 0xDC00});  // lone surrogates
    EXPECT_EQ(dos::fat::long_name_of(d, 3), "x_y_");
    // Names no FAT writer may make are none: the entry is known by its 8.3 name.
    for (const std::vector<std::uint16_t>& made :
         {std::vector<std::uint16_t>{'a', 0x0001}, units_of("."), units_of(".."), units_of("   "),
          units_of("..\\..\\WINDOWS"), units_of("a/b"), units_of("a:b"), units_of("a*"), units_of("a?"),
          units_of("\"q\""), units_of("<a>"), units_of("a|b")}) {
        fill(made);
        EXPECT_EQ(dos::fat::long_name_of(d, 3), "") << made.size();
    }
    fill(units_of("Exactly 26 units long.abcd"));  // fills both slots: no end mark
    EXPECT_EQ(dos::fat::long_name_of(d, 3), "Exactly 26 units long.abcd");
    d.entry(1)[0] = dos::fat::DELETED;  // the first slot gone: the second alone is no long name of it
    d.entry(2)[0] = 0x05;
    EXPECT_EQ(dos::fat::long_name_of(d, 3), "");
}

}  // namespace
