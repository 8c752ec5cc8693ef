// Column layout, allocation and the disk figures of the listing.
#include <gtest/gtest.h>

#include <cstdint>

#include "vlst/display.h"

namespace {

// One table row: the four field switches and the /columns setting handed to compute_layout, then
// the entry width, column count and gap it must return.
struct layout_case {
    const char* what;
    int size, allocated, date, attributes;
    int columns_given;
    std::int32_t columns;
    int entry_width, expected_columns, gap;
};

// Every row agrees with gap = (79 − columns × width) / columns, rounded down: names in 2 columns
// give (79 − 24) / 2 = 27, /date alone gives 79 − 31 = 48. A /columns count too wide for its
// entries comes back lower (9 to 5, 3 to 2, 4 to 1).
const layout_case layout_cases[] = {
    {"names only", 0, 0, 0, 0, 0, 0, 12, 5, 3},
    {"names, /columns=9 lowered to fit", 0, 0, 0, 0, 1, 9, 12, 5, 3},
    {"names, /columns=2", 0, 0, 0, 0, 1, 2, 12, 2, 27},
    {"names, /columns=1", 0, 0, 0, 0, 1, 1, 12, 1, 67},
    {"names, /columns=2147483647", 0, 0, 0, 0, 1, 2147483647, 12, 5, 3},
    {"/date", 0, 0, 1, 0, 0, 0, 31, 1, 48},
    {"/date /columns=3", 0, 0, 1, 0, 1, 3, 31, 2, 8},
    {"/size", 1, 0, 0, 0, 0, 0, 23, 1, 56},
    {"/size /columns=3", 1, 0, 0, 0, 1, 3, 23, 3, 3},
    {"/size /allocated", 1, 1, 0, 0, 0, 0, 35, 1, 44},
    {"/allocated", 0, 1, 0, 0, 0, 0, 23, 1, 56},
    {"/attributes", 0, 0, 0, 1, 0, 0, 25, 1, 54},
    {"/full", 1, 1, 1, 1, 0, 0, 67, 1, 12},
    {"/full /columns=4", 1, 1, 1, 1, 1, 4, 67, 1, 12},
};

TEST(VlstLayout, Table) {
    for (const layout_case& c : layout_cases) {
        vlst::listing_settings s;
        s.show_size = c.size != 0;
        s.show_allocated = c.allocated != 0;
        s.show_date = c.date != 0;
        s.show_attributes = c.attributes != 0;
        s.columns_given = c.columns_given != 0;
        s.columns = c.columns;
        // Zero-valued fields in a row become false switches, so each row only sets what it tests.
        vlst::column_layout l = vlst::compute_layout(s);
        EXPECT_EQ(l.entry_width, c.entry_width) << c.what;
        EXPECT_EQ(l.columns, c.expected_columns) << c.what;
        EXPECT_EQ(l.column_gap, c.gap) << c.what;
    }
}

// Sizes round up to whole clusters and zero stays zero. For example, 3000 bytes at 2048 take two
// clusters, 4096, and 5000000000 at 4096 take 1220704 clusters, 5000003584, past 32 bits.
TEST(VlstLayout, Allocation) {
    EXPECT_EQ(vlst::allocation(0, 2048), 0);
    EXPECT_EQ(vlst::allocation(100, 2048), 2048);
    EXPECT_EQ(vlst::allocation(2048, 2048), 2048);
    EXPECT_EQ(vlst::allocation(3000, 2048), 4096);
    EXPECT_EQ(vlst::allocation(1, 32768), 32768);
    EXPECT_EQ(vlst::allocation(5000000000LL, 4096), 5000003584LL);
}

TEST(VlstLayout, DiskFiguresAre64Bit) {
    dos::disk_free f;
    f.bytes_per_sector = 512;
    f.sectors_per_cluster = 8;
    f.total_clusters = 3000000000ULL;  // 12 TB of 4096-byte clusters
    f.free_clusters = 1000000001ULL;
    // 512 × 8 gives 4096-byte clusters. The totals, 3000000000 × 4096 and 1000000001 × 4096, only
    // fit when the multiplication is done in 64 bits.
    vlst::disk_figures d = vlst::compute_disk_figures(f);
    EXPECT_EQ(d.cluster_size, 4096u);
    EXPECT_EQ(d.total_bytes, 12288000000000ULL);
    EXPECT_EQ(d.free_bytes, 4096000004096ULL);
}

}  // namespace
