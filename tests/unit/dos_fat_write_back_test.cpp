// The write-back of image drives: changes wait in memory (the volume reads
// them back at once), go to the device in batches, and a failed write or
// flush is reported and fails every later change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/dos_fat_paths.h"
#include "dos/fat/volume.h"
#include "tests/unit/dos_fat_image.h"
#include "tests/unit/dos_fat_memory_device.h"

using namespace fat_test;

namespace {

// A floppy with 20 small files in DIR.
std::string small_image(const scratch& tmp) {
    const fs::path img = tmp / "f.img";
    EXPECT_EQ(run("mkfs.fat -C '" + img.string() + "' 1440"), 0);
    EXPECT_EQ(run("mmd -i '" + img.string() + "' ::/DIR"), 0);
    for (int k = 0; k < 20; ++k) {
        write_host(tmp / "x", pattern_text(700 + 100 * k, k));
        EXPECT_EQ(run("mcopy -i '" + img.string() + "' '" + (tmp / "x").string() + "' ::/DIR/F" + std::to_string(k) + ".DAT"), 0);
    }
    return read_host(img);
}

std::unique_ptr<dos::fat::volume> mount(const std::string& image, device_record& record) {
    std::string why;
    auto v = dos::fat::volume::mount(std::make_unique<memory_device>(image, record), why);
    EXPECT_NE(v, nullptr) << why;
    return v;
}

TEST(FatWriteBack, ChangesWaitInMemoryAndAreReadBackAtOnce) {
    scratch tmp;
    const std::string image = small_image(tmp);
    device_record record;
    auto v = mount(image, record);
    ASSERT_NE(v, nullptr);
    dos::fat::file_state f;
    ASSERT_EQ(v->create({"DIR", "NEW.TXT"}, f), dos::error::none);
    const std::string text = pattern_text(3000, 77);
    // A new file's first cluster goes back at once, with the entry that
    // holds it; what follows waits.
    ASSERT_EQ(v->file_write(f, text.data(), 1), dos::error::none);
    EXPECT_FALSE(record.events.empty()) << "the first cluster and its entry are written back";
    const std::size_t first_events = record.events.size();
    ASSERT_EQ(v->file_write(f, text.data() + 1, text.size() - 1), dos::error::none);
    EXPECT_EQ(record.events.size(), first_events) << "nothing more reaches the device before a write-back";
    // A deletion after an allocation writes the allocation back first.
    ASSERT_EQ(fat_paths::remove_file(*v, {"DIR", "F3.DAT"}), dos::error::none);
    // The volume sees its own changes.
    dos::dir_entry item;
    ASSERT_EQ(fat_paths::stat(*v, {"DIR", "NEW.TXT"}, item), dos::error::none);
    EXPECT_EQ(item.size, text.size());
    EXPECT_EQ(fat_paths::stat(*v, {"DIR", "F3.DAT"}, item), dos::error::file_not_found);
    dos::fat::file_state r;
    ASSERT_EQ(v->open({"DIR", "NEW.TXT"}, dos::open_mode::read, r), dos::error::none);
    std::string back(text.size(), '\0');
    std::size_t got = 0;
    ASSERT_EQ(v->file_read(r, back.data(), back.size(), got), dos::error::none);
    EXPECT_EQ(back, text);
    // A logical sector read shows them too: the batch goes first.
    std::string sector(512, '\0');
    ASSERT_EQ(v->read_sectors(0, 1, sector.data()), dos::error::none);
    EXPECT_FALSE(record.events.empty());
    EXPECT_TRUE(record.events.back().flush) << "a write-back ends with a flush";
}

// Every write and every flush of a batch delete is failed in turn: the
// failure is reported by the operation that met it or by the final sync,
// and every later change fails with it.
TEST(FatWriteBack, AFailedWriteOrFlushIsReportedAndSticks) {
    scratch tmp;
    const std::string image = small_image(tmp);
    long writes = 0, flushes = 0;  // of the delete, in a run without faults
    const auto delete_all = [&](device_record& record, dos::error& first_error, bool& later_failed) {
        auto v = mount(image, record);
        ASSERT_NE(v, nullptr);
        first_error = dos::error::none;
        for (int k = 0; k < 20 && first_error == dos::error::none; ++k)
            first_error = fat_paths::remove_file(*v, {"DIR", "F" + std::to_string(k) + ".DAT"});
        if (first_error == dos::error::none) first_error = v->sync();
        writes = record.writes;
        flushes = record.flushes;
        later_failed = fat_paths::set_attributes(*v, {"DIR"}, 0) != dos::error::none && v->sync() != dos::error::none;
    };
    device_record clean;
    dos::error first_error = dos::error::none;
    bool later_failed = false;
    delete_all(clean, first_error, later_failed);
    ASSERT_EQ(first_error, dos::error::none);
    const long clean_writes = writes, clean_flushes = flushes;
    ASSERT_GT(clean_writes, 0);
    ASSERT_GT(clean_flushes, 0);
    for (const bool flush : {false, true}) {
        const long count = flush ? clean_flushes : clean_writes;
        for (long k = 1; k <= count; ++k) {
            SCOPED_TRACE((flush ? "flush " : "write ") + std::to_string(k));
            device_record record;
            (flush ? record.fail_flush : record.fail_write) = k;
            delete_all(record, first_error, later_failed);
            EXPECT_EQ(first_error, dos::error::write_fault);
            EXPECT_TRUE(later_failed);
        }
    }
}

// A read that fails is an error wherever it falls, never an empty directory
// or a missing file.
TEST(FatWriteBack, AFailedReadIsAnError) {
    scratch tmp;
    const std::string image = small_image(tmp);
    device_record counting;
    {
        auto v = mount(image, counting);
        ASSERT_NE(v, nullptr);
        std::vector<dos::dir_entry> items;
        ASSERT_EQ(fat_paths::list(*v, {"DIR"}, items), dos::error::none);
    }
    const long mount_reads = 3;  // boot sector, FAT, and the FAT again at the first lock
    for (long k = mount_reads + 1; k <= counting.reads; ++k) {
        SCOPED_TRACE(k);
        device_record record;
        record.fail_read = k;
        auto v = mount(image, record);
        ASSERT_NE(v, nullptr);
        std::vector<dos::dir_entry> items;
        EXPECT_EQ(fat_paths::list(*v, {"DIR"}, items), dos::error::read_fault);
    }
}

// Deleting entries that share a directory sector but lie apart needs the
// bytes between them: they come from the directory already read, not from
// the device, and what is written back is what mtools and fsck.fat expect.
TEST(FatWriteBack, EntriesApartInASectorAreWrittenWithoutReadingItAgain) {
    scratch tmp;
    const std::string image = small_image(tmp);
    device_record record;
    auto v = mount(image, record);
    ASSERT_NE(v, nullptr);
    std::vector<dos::dir_entry> items;
    ASSERT_EQ(fat_paths::list(*v, {"DIR"}, items), dos::error::none);
    // The directory's first cluster, where F0 .. F13 lie (16 entries a sector).
    const std::uint64_t dir_at = std::uint64_t{v->geometry().cluster_sector(static_cast<std::uint32_t>(items[0].ref.node))} * 512;
    // The first change locks the image for writing and reads it anew.
    ASSERT_EQ(fat_paths::remove_file(*v, {"DIR", "F0.DAT"}), dos::error::none);
    const std::size_t reads_before = record.read_positions.size();
    for (const int k : {12, 5, 9, 1}) ASSERT_EQ(fat_paths::remove_file(*v, {"DIR", "F" + std::to_string(k) + ".DAT"}), dos::error::none) << k;
    for (std::size_t r = reads_before; r < record.read_positions.size(); ++r)
        EXPECT_NE(record.read_positions[r] / 512, dir_at / 512) << "the directory sector was read again";
    ASSERT_EQ(v->sync(), dos::error::none);
    std::string written = image;
    for (const auto& e : record.events)
        if (!e.flush) written.replace(e.at, e.bytes.size(), e.bytes);
    const fs::path after = tmp / "after.img";
    write_host(after, written);
    EXPECT_EQ(fsck(after), 0);
    std::string out;
    ASSERT_EQ(run("mdir -b -i '" + after.string() + "' ::/DIR | sort", &out), 0);
    std::string expected;
    std::vector<std::string> left;
    for (int k = 0; k < 20; ++k)
        if (k != 0 && k != 12 && k != 5 && k != 9 && k != 1) left.push_back("::/DIR/F" + std::to_string(k) + ".DAT\n");
    std::sort(left.begin(), left.end());
    for (const auto& name : left) expected += name;
    EXPECT_EQ(out, expected);
}

// FAT32: a batch of deletes goes back in three flushed groups: the entries
// with FSInfo marked "unknown", the first FAT copy, then the second copy
// with FSInfo's true figures (which only ever follow a flush after the
// first copy). With one FAT, FSInfo gets a group of its own. The volume
// left is clean and FSInfo holds its free count.
TEST(FatWriteBack, Fat32DeleteBatchFlushesOnlyWhereTheOrderNeedsIt) {
    struct format_case {
        const char* name;
        const char* mkfs;
    };
    for (const format_case& fc : {format_case{"two FATs", "-f 2"}, format_case{"one FAT", "-f 1"}}) {
        SCOPED_TRACE(fc.name);
        scratch tmp;
        const fs::path img = tmp / "f32.img";
        ASSERT_EQ(run("truncate -s 64M '" + img.string() + "' && mkfs.fat -F 32 -s 1 " + fc.mkfs + " '" + img.string() +
                      "' > /dev/null && mmd -i '" + img.string() + "' ::/DIR"),
                  0);
        for (int k = 0; k < 12; ++k) {
            write_host(tmp / "x", pattern_text(900 + 400 * k, k));
            ASSERT_EQ(run("mcopy -i '" + img.string() + "' '" + (tmp / "x").string() + "' ::/DIR/F" + std::to_string(k) + ".DAT"), 0);
        }
        const std::string image = read_host(img);
        device_record record;
        auto v = mount(image, record);
        ASSERT_NE(v, nullptr);
        const auto& g = v->geometry();
        for (int k = 0; k < 12; ++k) ASSERT_EQ(fat_paths::remove_file(*v, {"DIR", "F" + std::to_string(k) + ".DAT"}), dos::error::none) << k;
        ASSERT_EQ(v->sync(), dos::error::none);
        EXPECT_EQ(record.flushes, 3);
        const std::uint64_t fat0 = std::uint64_t{g.fat_start(0)} * 512, fat_end = fat0 + std::uint64_t{g.sectors_per_fat} * 512;
        const std::uint64_t fsinfo = std::uint64_t{g.fsinfo_sector} * 512;
        long flushes = 0, first_fat0 = -1, last_fat0 = -1, unknown_at = -1, true_at = -1;
        for (const auto& e : record.events) {
            if (e.flush) {
                ++flushes;
                continue;
            }
            if (e.at < fat_end && e.at + e.bytes.size() > fat0) {
                if (first_fat0 < 0) first_fat0 = flushes;
                last_fat0 = flushes;
            }
            if (e.at == fsinfo) (e.bytes.substr(488, 4) == std::string(4, '\xFF') ? unknown_at : true_at) = flushes;
        }
        ASSERT_GE(unknown_at, 0);
        ASSERT_GE(true_at, 0);
        EXPECT_LT(unknown_at, first_fat0) << "FSInfo says unknown, flushed, before the FAT changes";
        EXPECT_LT(last_fat0, true_at) << "FSInfo's true figures follow a flush after the first FAT copy";
        std::string written = image;
        for (const auto& e : record.events)
            if (!e.flush) written.replace(e.at, e.bytes.size(), e.bytes);
        write_host(img, written);
        std::string out;
        EXPECT_EQ(fsck(img, &out), 0) << out;
        ASSERT_EQ(run("fsck.fat -n -v '" + img.string() + "' | tail -1", &out), 0);
        const std::size_t comma = out.rfind(", "), slash = out.find('/', comma);
        ASSERT_NE(slash, std::string::npos) << out;
        const auto used = std::stoul(out.substr(comma + 2, slash - comma - 2));
        const auto total = std::stoul(out.substr(slash + 1));
        const auto* at = reinterpret_cast<const unsigned char*>(written.data() + fsinfo + 488);
        EXPECT_EQ(at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<unsigned long>(at[3]) << 24), total - used);
    }
}

}  // namespace
