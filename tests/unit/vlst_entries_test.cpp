// Which entries the listing shows and how one entry is laid out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vlst/display.h"

namespace {

// Builds an entry with a fixed date and time, so that across rows only the name, attributes and
// size vary.
toolkit::dir_entry entry(const char* name, std::uint8_t attributes, std::int64_t size = 0) {
    toolkit::dir_entry e;
    e.name = name;
    e.attributes = attributes;
    e.size = size;
    // Packed DOS date: years since 1980 in bits 9 to 15, the month in bits 5 to 8, the day in bits
    // 0 to 4. Here 11 gives 1991, 12 gives December and 5 is the day, so the value is 5632 + 384 +
    // 5 = 6021.
    e.date = static_cast<std::uint16_t>((11 << 9) | (12 << 5) | 5);  // 5-DEC-1991
    // Packed DOS time: hours in bits 11 to 15 and minutes in bits 5 to 10, so 8192 + 224 = 8416
    // stands for 4:07 with zero seconds.
    e.time = static_cast<std::uint16_t>((4 << 11) | (7 << 5));        // 4:07
    return e;
}

// The attribute byte uses the DOS bits: 01h read-only, 02h hidden, 04h system, 10h directory, 20h
// archive. The three tri-state filters go through filter_of. The two "only" flags are true when
// they are nonzero.
struct filter_case {
    const char* what;
    std::uint8_t attributes;
    int unmatched;
    int dir_filter, archive_filter, readonly_filter, system_only, hidden_only;
    bool listed;
};

// The table's filters: 1 only entries with the attribute, -1 only entries
// without it, 0 every entry.
vlst::attribute_filter filter_of(int value) {
    if (value > 0) return vlst::attribute_filter::with;
    if (value < 0) return vlst::attribute_filter::without;
    return vlst::attribute_filter::any;
}

// What the rows show: an entry with unmatched set is never listed. Hidden entries are dropped by
// default, while system-only ones are kept. With /directories a hidden directory is listed without
// /hidden. /system and /hidden each demand their own bit, so a hidden file fails /system. Several
// filters must all pass together.
const filter_case filter_cases[] = {
    {"plain file", 0x20, 0, 0, 0, 0, 0, 0, true},
    {"unmatched directory", 0x10, 1, 0, 0, 0, 0, 0, false},
    {"directory by default", 0x10, 0, 0, 0, 0, 0, 0, true},
    {"hidden file by default", 0x22, 0, 0, 0, 0, 0, 0, false},
    {"system file by default", 0x24, 0, 0, 0, 0, 0, 0, true},
    {"hidden system file by default", 0x26, 0, 0, 0, 0, 0, 0, false},
    {"directory with /nodirectories", 0x10, 0, -1, 0, 0, 0, 0, false},
    {"hidden directory with /nodirectories", 0x12, 0, -1, 0, 0, 1, 1, false},
    {"file with /directories", 0x20, 0, 1, 0, 0, 0, 0, false},
    {"hidden directory with /directories", 0x12, 0, 1, 0, 0, 0, 0, true},
    {"hidden file with /hidden", 0x22, 0, 0, 0, 0, 0, 1, true},
    {"plain file with /hidden", 0x20, 0, 0, 0, 0, 0, 1, false},
    {"system file with /system", 0x04, 0, 0, 0, 0, 1, 0, true},
    {"hidden file with /system", 0x02, 0, 0, 0, 0, 1, 0, false},
    {"archive clear with /archive", 0x00, 0, 0, 1, 0, 0, 0, false},
    {"archive set with /noarchive", 0x20, 0, 0, -1, 0, 0, 0, false},
    {"archive clear with /noarchive", 0x00, 0, 0, -1, 0, 0, 0, true},
    {"read-only with /readonly", 0x21, 0, 0, 0, 1, 0, 0, true},
    {"writable with /readonly", 0x20, 0, 0, 0, 1, 0, 0, false},
    {"read-only with /noreadonly", 0x21, 0, 0, 0, -1, 0, 0, false},
    {"read-only hidden with /readonly /hidden", 0x23, 0, 0, 0, 1, 0, 1, true},
};

TEST(VlstEntries, Filters) {
    for (const filter_case& c : filter_cases) {
        // Fresh settings for each case, so no filter carries over from an earlier row; every other
        // field keeps its default.
        vlst::listing_settings s;
        s.dir_filter = filter_of(c.dir_filter);
        s.archive_filter = filter_of(c.archive_filter);
        s.readonly_filter = filter_of(c.readonly_filter);
        s.system_only = c.system_only != 0;
        s.hidden_only = c.hidden_only != 0;
        toolkit::dir_entry e = entry("X.TXT", c.attributes);
        e.unmatched = c.unmatched;
        EXPECT_EQ(vlst::entry_listed(e, s), c.listed) << c.what;
    }
}

struct format_case {
    const char* what;
    const char* name;
    std::uint8_t attributes;
    std::int64_t size;
    int size_on, allocated_on, date_on, attributes_on;
    const char* expected;
};

// The rows show these rules. Names are padded to 12 characters with a dot and blanks. File names
// are lowered, and so is a hidden directory's name, but other directory names keep their case. A
// directory shows <DIR> in the first byte column that is on, and a hidden directory shows 0
// instead. Allocation rounds up to whole 2048-byte units, so 3000 becomes 4,096 and 100 becomes
// 2,048. Missing attribute letters stay as blanks, and a directory shows none at all.
const format_case format_cases[] = {
    {"name of a file", "README", 0x20, 10, 0, 0, 0, 0, "readme.     "},
    {"name of a directory", "DOS", 0x10, 0, 0, 0, 0, 0, "DOS.        "},
    {"hidden directory is lower case", "GIT", 0x12, 0, 0, 0, 0, 0, "git.        "},
    {"size of a file", "B.C", 0x20, 3000, 1, 0, 0, 0, "b.c               3,000"},
    {"size of a directory", "SUB", 0x10, 0, 1, 0, 0, 0, "SUB.              <DIR>"},
    {"size of a hidden directory", "H", 0x12, 0, 1, 0, 0, 0, "h.                    0"},
    {"size and allocation", "B.C", 0x20, 3000, 1, 1, 0, 0, "b.c               3,000       4,096"},
    {"size and allocation of a directory", "SUB", 0x10, 0, 1, 1, 0, 0,
     "SUB.              <DIR>            "},
    {"allocation of a directory", "SUB", 0x10, 0, 0, 1, 0, 0, "SUB.              <DIR>"},
    {"allocation alone", "A.C", 0x20, 100, 0, 1, 0, 0, "a.c               2,048"},
    {"a size of nine digits", "BIG.DAT", 0x20, 123456789, 1, 0, 0, 0, "big.dat       123,456,789"},
    {"date", "A.C", 0x20, 100, 0, 0, 1, 0, "a.c            5-DEC-1991  4:07"},
    {"read-only hidden system", "S.SYS", 0x07, 0, 0, 0, 0, 1, "s.sys           R Hid Sys"},
    {"attributes all set", "S.SYS", 0x27, 0, 0, 0, 0, 1, "s.sys         A R Hid Sys"},
    {"attributes of an archived file", "A.C", 0x20, 0, 0, 0, 0, 1, "a.c           A          "},
    {"attributes of a directory", "SUB", 0x10, 0, 0, 0, 0, 1, "SUB.                     "},
};

TEST(VlstEntries, Format) {
    for (const format_case& c : format_cases) {
        vlst::listing_settings s;
        s.show_size = c.size_on != 0;
        s.show_allocated = c.allocated_on != 0;
        s.show_date = c.date_on != 0;
        s.show_attributes = c.attributes_on != 0;
        // A new memo for each row, so nothing stored while one entry is formatted can change the
        // next.
        vlst::field_memo memo;
        std::string text;
        // 2048 acts as the allocation unit: allocation alone with a size of 100 gives 2,048.
        vlst::format_entry(entry(c.name, c.attributes, c.size), s, 2048, memo, text);
        EXPECT_EQ(text, c.expected) << c.what;
        // Every field keeps its nominal width (below 100000000 bytes).
        if (c.size < 100000000) {
            // Rows of 100000000 bytes or more are left out because count_field widens past 11
            // characters there (nine digits take 13), so the entry grows past entry_width.
            EXPECT_EQ(static_cast<int>(text.size()), vlst::compute_layout(s).entry_width) << c.what;
        }
    }
}

}  // namespace
