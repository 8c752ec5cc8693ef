// VHD containers: the disks inside fixed and dynamic VHDs made by qemu-img
// read as the raw image they were made from; sector bitmaps and unallocated
// blocks read as zeros; writes in place set bitmap bits, new blocks are
// allocated in crash-safe order, and a power cut during topicin's rewrite of
// a help file on a dynamic VHD leaves a VHD qemu-img reads and fsck.fat finds
// at worst with lost clusters; damaged and hostile containers are refused
// with their reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/unit/dos_error_printer.h"
#include "dos/disk/disk_container.h"
#include "dos/fat/volume.h"
#include "dos/disk/vhd_container.h"
#include "tests/unit/dos_fat_image.h"

using namespace fat_test;

namespace {

constexpr std::size_t SECTOR = 512;

void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>(v >> (24 - 8 * k));
}
void put_be64(std::string& s, std::size_t at, std::uint64_t v) {
    put_be32(s, at, static_cast<std::uint32_t>(v >> 32));
    put_be32(s, at + 4, static_cast<std::uint32_t>(v));
}
std::uint32_t get_be32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<std::uint8_t>(s[at + k]);
    return v;
}
// The format's checksum: one's complement of the byte sum, its own field zero.
void seal(std::string& s, std::size_t at, std::size_t size, std::size_t field) {
    put_be32(s, at + field, 0);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += static_cast<std::uint8_t>(s[at + i]);
    put_be32(s, at + field, ~sum);
}

// A dynamic VHD written by hand: footer copy, dynamic header at 512, block
// table at 1536, the listed blocks in that order after it (bitmap all set,
// sector s of block b filled with the byte (b * 16 + s) | 1), footer.
struct hand_vhd {
    std::uint64_t disk = 8u << 20;
    std::uint32_t block = 2u << 20;
    std::vector<std::uint32_t> allocated{0, 2};
    std::uint32_t type = 3;
    std::string parent;  // ASCII, stored as UTF-16BE

    std::uint64_t entries() const { return (disk + block - 1) / block; }
    std::uint32_t bitmap() const { return static_cast<std::uint32_t>(((block / SECTOR + 7) / 8 + SECTOR - 1) / SECTOR * SECTOR); }
    std::size_t blocks_at() const { return 1536 + (entries() * 4 + SECTOR - 1) / SECTOR * SECTOR; }

    std::string build() const {
        std::string s(blocks_at(), '\0');
        for (std::uint64_t i = 0; i < entries(); ++i) put_be32(s, 1536 + i * 4, 0xFFFFFFFF);
        for (const std::uint32_t b : allocated) {
            put_be32(s, 1536 + b * 4, static_cast<std::uint32_t>(s.size() / SECTOR));
            s += std::string(bitmap(), '\xFF');
            for (std::uint32_t sec = 0; sec < block / SECTOR; ++sec)
                s += std::string(SECTOR, static_cast<char>((b * 16 + sec) | 1));
        }
        std::string f(SECTOR, '\0');
        std::memcpy(f.data(), "conectix", 8);
        put_be32(f, 8, 2);
        put_be32(f, 12, 0x10000);
        put_be64(f, 16, 512);
        put_be64(f, 40, disk);
        put_be64(f, 48, disk);
        put_be32(f, 60, type);
        std::memcpy(f.data() + 68, "unique-id-of-it!", 16);
        seal(f, 0, SECTOR, 64);
        s.replace(0, SECTOR, f);
        s += f;
        std::string h(1024, '\0');
        std::memcpy(h.data(), "cxsparse", 8);
        put_be64(h, 8, ~std::uint64_t{0});
        put_be64(h, 16, 1536);
        put_be32(h, 24, 0x10000);
        put_be32(h, 28, static_cast<std::uint32_t>(entries()));
        put_be32(h, 32, block);
        for (std::size_t i = 0; i < parent.size(); ++i) h[64 + 2 * i + 1] = parent[i];
        seal(h, 0, 1024, 36);
        s.replace(512, 1024, h);
        return s;
    }
};

// Reseals the dynamic header and both footers after a field was changed.
void reseal(std::string& s) {
    seal(s, 512, 1024, 36);
    seal(s, 0, SECTOR, 64);
    seal(s, s.size() - SECTOR, SECTOR, 64);
}

// The disk of the container in file, or nullptr with why.
std::unique_ptr<dos::disk::sector_device> open_file(const fs::path& file, std::string& why) {
    auto dev = dos::disk::sector_device::open(file.string(), why);
    if (!dev) return nullptr;
    return dos::disk::open_container(std::move(dev), why);
}

std::string read_disk(dos::disk::sector_device& d, std::uint64_t at, std::size_t size) {
    std::string out(size, '\0');
    EXPECT_EQ(d.read(at, out.data(), size), dos::error::none) << "read at " << at;
    return out;
}

// A FAT16 image of 30,000 KiB with a few files, and its VHD forms.
struct fixture {
    scratch tmp;
    fs::path raw, fixed, dynamic;
    fixture() {
        raw = tmp / "disk.img";
        fixed = tmp / "fixed.vhd";
        dynamic = tmp / "dynamic.vhd";
        EXPECT_EQ(run("mkfs.fat -F 16 -C '" + raw.string() + "' 30000"), 0);
        write_host(tmp / "a.txt", pattern_text(70000, 3));
        write_host(tmp / "b.txt", pattern_text(2500000, 4));
        EXPECT_EQ(run("mcopy -i '" + raw.string() + "' '" + (tmp / "a.txt").string() + "' '" + (tmp / "b.txt").string() + "' ::/"), 0);
        EXPECT_EQ(run("qemu-img convert -f raw -O vpc -o subformat=fixed '" + raw.string() + "' '" + fixed.string() + "'"), 0);
        EXPECT_EQ(run("qemu-img convert -f raw -O vpc -o subformat=dynamic '" + raw.string() + "' '" + dynamic.string() + "'"), 0);
    }
};

TEST(VhdContainer, DisksMadeByQemuImgReadAsTheRawImage) {
    fixture fx;
    const std::string raw = read_host(fx.raw);
    for (const fs::path& f : {fx.fixed, fx.dynamic}) {
        SCOPED_TRACE(f.filename().string());
        std::string why;
        auto d = open_file(f, why);
        ASSERT_NE(d, nullptr) << why;
        // qemu-img rounds the disk up to a whole CHS geometry: the rest is zeros.
        ASSERT_GE(d->host_size(), raw.size());
        if (f == fx.fixed) {
            EXPECT_EQ(d->host_size(), fs::file_size(f) - SECTOR);
        }
        const std::string all = read_disk(*d, 0, static_cast<std::size_t>(d->host_size()));
        EXPECT_TRUE(all.compare(0, raw.size(), raw) == 0);
        EXPECT_EQ(all.find_first_not_of('\0', raw.size()), std::string::npos);
        // Past the disk's end, nothing reads (the footer is no part of it).
        char c;
        EXPECT_NE(d->read(d->host_size(), &c, 1), dos::error::none);
    }
}

TEST(VhdContainer, BitmapAndUnallocatedBlocksReadAsZeros) {
    scratch tmp;
    hand_vhd h;
    std::string s = h.build();
    // Block 0: sectors 1 and 9 not stored (their data bytes are not zero).
    const std::size_t bm = h.blocks_at();
    s[bm] = static_cast<char>(0xBF);      // bit of sector 1 clear
    s[bm + 1] = static_cast<char>(0xBF);  // bit of sector 9 clear
    write_host(tmp / "d.vhd", s);
    std::string why;
    auto d = open_file(tmp / "d.vhd", why);
    ASSERT_NE(d, nullptr) << why;
    EXPECT_EQ(d->host_size(), h.disk);
    const std::string first = read_disk(*d, 0, 12 * SECTOR);
    for (std::size_t sec = 0; sec < 12; ++sec) {
        const char want = (sec == 1 || sec == 9) ? '\0' : static_cast<char>(sec | 1);
        EXPECT_EQ(first.substr(sec * SECTOR, SECTOR), std::string(SECTOR, want)) << "sector " << sec;
    }
    // A read across blocks 0 | 1 (unallocated) | 2.
    const std::string across = read_disk(*d, h.block - 100, h.block + 200);
    EXPECT_EQ(across.substr(0, 100), std::string(100, static_cast<char>((0 * 16 + h.block / SECTOR - 1) | 1)));
    EXPECT_EQ(across.substr(100, h.block), std::string(h.block, '\0'));
    EXPECT_EQ(across.substr(100 + h.block), std::string(100, static_cast<char>(2 * 16 | 1)));
}

// A file-backed device that records every write and flush of the VHD file.
struct event {
    bool flush = false;
    std::uint64_t at = 0;
    std::string bytes;
};

class recording_file final : public dos::disk::sector_device {
public:
    recording_file(std::string bytes, std::vector<event>& log)
        : sector_device(bytes.size(), false), bytes_(std::move(bytes)), log_(log) {}

protected:
    dos::error read_at(std::uint64_t at, void* buffer, std::size_t size) override {
        if (at + size > bytes_.size()) return dos::error::read_fault;
        std::memcpy(buffer, bytes_.data() + at, size);
        return dos::error::none;
    }
    dos::error write_at(std::uint64_t at, const void* buffer, std::size_t size) override {
        if (at + size > bytes_.size()) bytes_.resize(at + size, '\0');
        bytes_.replace(at, size, static_cast<const char*>(buffer), size);
        log_.push_back({false, at, std::string(static_cast<const char*>(buffer), size)});
        return dos::error::none;
    }
    dos::error flush_device() override {
        log_.push_back({true, 0, {}});
        return dos::error::none;
    }
    dos::error lock_device(bool) override { return dos::error::none; }

private:
    std::string bytes_;
    std::vector<event>& log_;
};

std::unique_ptr<dos::disk::sector_device> open_recorded(const std::string& bytes, std::vector<event>& log, std::string& why) {
    return dos::disk::open_container(std::make_unique<recording_file>(bytes, log), why);
}

// The file as the logged writes leave it.
std::string written(std::string file, const std::vector<event>& log) {
    for (const auto& e : log) {
        if (e.flush) continue;
        if (e.at + e.bytes.size() > file.size()) file.resize(e.at + e.bytes.size(), '\0');
        file.replace(e.at, e.bytes.size(), e.bytes);
    }
    return file;
}

TEST(VhdContainer, WriteInPlaceSetsTheBitmapBitAfterTheData) {
    hand_vhd h;
    std::string s = h.build();
    const std::size_t bm = h.blocks_at();
    s[bm] = static_cast<char>(0xBF);  // sector 1 not stored
    std::vector<event> log;
    std::string why;
    auto d = open_recorded(s, log, why);
    ASSERT_NE(d, nullptr) << why;
    // Ten bytes into the middle of sector 1: the rest of it reads as zeros.
    ASSERT_EQ(d->write(SECTOR + 100, "0123456789", 10), dos::error::none);
    std::string want(SECTOR, '\0');
    want.replace(100, 10, "0123456789");
    EXPECT_EQ(read_disk(*d, SECTOR, SECTOR), want);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].at, bm + SECTOR * 2);  // the data, the whole sector
    EXPECT_EQ(log[0].bytes, want);
    EXPECT_EQ(log[1].at, bm);  // then the bitmap's sector, bit set
    EXPECT_EQ(static_cast<std::uint8_t>(log[1].bytes[0]), 0xFF);
    // A sector already stored: one write, in place; the file does not grow.
    log.clear();
    ASSERT_EQ(d->write(2 * SECTOR, std::string(SECTOR, 'z').data(), SECTOR), dos::error::none);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].at, bm + SECTOR + 2 * SECTOR);
    EXPECT_EQ(written(s, log).size(), s.size());
}

TEST(VhdContainer, NewBlockDataFlushedThenFooterFlushedThenTableEntry) {
    hand_vhd h;
    const std::string s = h.build();
    std::vector<event> log;
    std::string why;
    auto d = open_recorded(s, log, why);
    ASSERT_NE(d, nullptr) << why;
    const std::uint64_t at = 1 * h.block + 3 * SECTOR;  // block 1 is unallocated
    ASSERT_EQ(d->write(at, std::string(2 * SECTOR, 'n').data(), 2 * SECTOR), dos::error::none);
    const std::uint64_t old_footer = s.size() - SECTOR;
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].at, old_footer);  // bitmap over the old footer
    EXPECT_EQ(log[0].bytes, std::string(h.bitmap(), '\xFF'));
    EXPECT_EQ(log[1].at, old_footer + h.bitmap() + 3 * SECTOR);
    EXPECT_TRUE(log[2].flush);
    EXPECT_EQ(log[3].at, old_footer + h.bitmap() + h.block);  // the footer, unchanged, at the new end
    EXPECT_EQ(log[3].bytes, s.substr(old_footer));
    EXPECT_TRUE(log[4].flush);
    EXPECT_EQ(log[5].at, 1536u + 4);  // the entry of block 1
    EXPECT_EQ(get_be32(log[5].bytes, 0), old_footer / SECTOR);
    // Read back through a fresh open of the file it left.
    const std::string after = written(s, log);
    EXPECT_EQ(after.size(), old_footer + h.bitmap() + h.block + SECTOR);
    std::vector<event> again;
    auto d2 = open_recorded(after, again, why);
    ASSERT_NE(d2, nullptr) << why;
    std::string want(h.block, '\0');
    want.replace(3 * SECTOR, 2 * SECTOR, std::string(2 * SECTOR, 'n'));
    EXPECT_EQ(read_disk(*d2, h.block, h.block), want);
    // Every prefix of those writes (a kill anywhere) opens, and reads the
    // block as zeros or as written: at worst the block is lost.
    for (std::size_t k = 0; k <= log.size(); ++k) {
        const std::string cut = written(s, std::vector<event>(log.begin(), log.begin() + static_cast<long>(k)));
        std::vector<event> none;
        auto dk = open_recorded(cut, none, why);
        ASSERT_NE(dk, nullptr) << "after " << k << " writes: " << why;
        const std::string got = read_disk(*dk, h.block, h.block);
        EXPECT_TRUE(got == want || got == std::string(h.block, '\0')) << "after " << k << " writes";
        EXPECT_EQ(read_disk(*dk, 0, SECTOR), std::string(SECTOR, '\x01'));
        // A second allocation on the cut file works and reads back.
        ASSERT_EQ(dk->write(3 * h.block, "x", 1), dos::error::none) << "after " << k << " writes";
        EXPECT_EQ(read_disk(*dk, 3 * h.block, 2), std::string("x\0", 2));
    }
}

struct refusal {
    const char* name;
    void (*damage)(std::string& s, const hand_vhd& h);
    const char* why;
};

const refusal refusals[] = {
    {"both footers fail their checksum",
     [](std::string& s, const hand_vhd&) {
         s[100] ^= 1;
         s[s.size() - 400] ^= 1;
     },
     "its VHD footer fails its checksum, and so does its copy at the start"},
    {"differencing disk",
     [](std::string& s, const hand_vhd&) {
         put_be32(s, 60, 4);
         put_be32(s, s.size() - SECTOR + 60, 4);
         const std::string parent = "base disk.vhd";
         for (std::size_t i = 0; i < parent.size(); ++i) s[512 + 64 + 2 * i + 1] = parent[i];
         reseal(s);
     },
     "a differencing VHD, whose disk is completed by its parent image \"base disk.vhd\": qemu-img convert -O raw "
     "makes a raw image of the two"},
    {"dynamic header damaged", [](std::string& s, const hand_vhd&) { s[512 + 700] ^= 4; },
     "its VHD dynamic header fails its checksum"},
    {"table entry past the end of the file",
     [](std::string& s, const hand_vhd&) {
         put_be32(s, 1536 + 4, static_cast<std::uint32_t>(s.size() / SECTOR));
         reseal(s);
     },
     "its VHD block table points outside the file (block 1)"},
    {"table entry into the footer",
     [](std::string& s, const hand_vhd& h) {
         put_be32(s, 1536 + 4, static_cast<std::uint32_t>((s.size() - SECTOR - h.block) / SECTOR));
     },
     "its VHD block table points outside the file (block 1)"},
    {"two entries at one block",
     [](std::string& s, const hand_vhd&) { put_be32(s, 1536 + 12, get_be32(s, 1536)); },
     "two entries of its VHD block table point at one block (blocks 0 and 3)"},
    {"two entries overlapping", [](std::string& s, const hand_vhd&) { put_be32(s, 1536 + 12, get_be32(s, 1536) + 8); },
     "two entries of its VHD block table point at one block (blocks 0 and 3)"},
    {"entry over the block table", [](std::string& s, const hand_vhd&) { put_be32(s, 1536 + 4, 3); },
     "its VHD block table points into the VHD's own headers (block 1)"},
    {"table of 2^32 entries outside the file",
     [](std::string& s, const hand_vhd&) {
         put_be32(s, 512 + 28, 0xFFFFFFFF);
         put_be64(s, 512 + 16, 1u << 20);
         put_be64(s, 48, std::uint64_t{2000} << 30);
         put_be64(s, s.size() - SECTOR + 48, std::uint64_t{2000} << 30);
         reseal(s);
     },
     "its VHD block table lies outside the file"},
    {"table of 2^32 entries of one sector each",
     [](std::string& s, const hand_vhd&) {
         put_be32(s, 512 + 28, 0xFFFFFFFF);
         put_be32(s, 512 + 32, 512);
         put_be64(s, 48, std::uint64_t{2000} << 30);
         put_be64(s, s.size() - SECTOR + 48, std::uint64_t{2000} << 30);
         reseal(s);
     },
     "its VHD block table is too large (4194304000 entries)"},
    {"table shorter than the disk",
     [](std::string& s, const hand_vhd&) {
         put_be32(s, 512 + 28, 3);
         reseal(s);
     },
     "its VHD block table has fewer entries than its disk has blocks"},
    {"disk beyond the format's limit",
     [](std::string& s, const hand_vhd&) {
         put_be32(s, 512 + 28, 0xFFFFFFFF);
         put_be64(s, 48, std::uint64_t{1} << 60);
         put_be64(s, s.size() - SECTOR + 48, std::uint64_t{1} << 60);
         reseal(s);
     },
     "its VHD disk size (1152921504606846976 bytes) is not supported"},
    {"block size not a power of two",
     [](std::string& s, const hand_vhd&) {
         put_be32(s, 512 + 32, 3u << 19);
         reseal(s);
     },
     "its VHD block size (1572864 bytes) is not supported"},
    {"dynamic header outside the file",
     [](std::string& s, const hand_vhd&) {
         put_be64(s, 16, s.size());
         put_be64(s, s.size() - SECTOR + 16, s.size());
         reseal(s);
     },
     "its VHD dynamic header lies outside the file"},
    {"unknown disk type",
     [](std::string& s, const hand_vhd&) {
         put_be32(s, 60, 7);
         put_be32(s, s.size() - SECTOR + 60, 7);
         reseal(s);
     },
     "a VHD of unknown disk type 7"},
};

TEST(VhdContainer, DamagedAndHostileContainersAreRefusedWithTheReason) {
    const hand_vhd h;
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        std::string s = h.build();
        r.damage(s, h);
        std::vector<event> log;
        std::string why;
        EXPECT_EQ(open_recorded(s, log, why), nullptr);
        EXPECT_EQ(why, r.why);
        EXPECT_TRUE(log.empty());
    }
}

TEST(VhdContainer, OneIntactFooterIsEnough) {
    const hand_vhd h;
    for (const bool damage_end : {true, false}) {
        std::string s = h.build();
        s[damage_end ? s.size() - 300 : 300] ^= 1;
        std::vector<event> log;
        std::string why;
        auto d = open_recorded(s, log, why);
        ASSERT_NE(d, nullptr) << why;
        EXPECT_EQ(read_disk(*d, 2 * h.block, SECTOR), std::string(SECTOR, static_cast<char>(2 * 16 | 1)));
    }
    // A fixed disk has its footer at the end only.
    std::string fixed(4 * SECTOR, 'd');
    std::string f = h.build().substr(0, SECTOR);
    put_be32(f, 60, 2);
    put_be64(f, 16, ~std::uint64_t{0});
    seal(f, 0, SECTOR, 64);
    f[200] ^= 1;
    std::vector<event> log;
    std::string why;
    EXPECT_EQ(open_recorded(fixed + f, log, why), nullptr);
    EXPECT_EQ(why, "its VHD footer fails its checksum");
}

// Random damage to the headers, the table and the footers: each container
// is refused with a reason or opens and reads whole or with a read fault,
// within bounded time and memory (the sanitizer build checks every access).
TEST(VhdContainer, FuzzedHeadersNeverReadOutsideWhatTheyCheck) {
    hand_vhd h;
    h.disk = 6u << 20;
    h.block = 1u << 20;
    h.allocated = {0, 3, 5};
    const std::string pristine = h.build();
    std::mt19937 random(2026);
    int opened = 0, refused = 0;
    for (int k = 0; k < 400; ++k) {
        std::string s = pristine;
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int j = 0; j < flips; ++j) {
            const std::size_t region = random() % 3;
            const std::size_t at = region == 0 ? random() % (h.blocks_at())
                                 : region == 1 ? s.size() - SECTOR + random() % SECTOR
                                               : 1536 + random() % 24;
            s[at] = static_cast<char>(random());
        }
        if (k % 2) reseal(s);  // half the time the checksums agree with the damage
        std::vector<event> log;
        std::string why;
        auto d = open_recorded(s, log, why);
        if (!d) {
            EXPECT_FALSE(why.empty());
            ++refused;
            continue;
        }
        ++opened;
        ASSERT_LE(d->host_size(), dos::disk::vhd::MAX_DYNAMIC_DISK);
        // Reads within the first 8 MiB of the disk, and its last sector.
        std::string buf(SECTOR * 64, '\0');
        for (std::uint64_t at = 0; at + buf.size() <= std::min<std::uint64_t>(d->host_size(), 8u << 20); at += buf.size()) {
            const dos::error rc = d->read(at, buf.data(), buf.size());
            EXPECT_TRUE(rc == dos::error::none || rc == dos::error::read_fault) << rc;
        }
        const dos::error rc = d->read(d->host_size() - SECTOR, buf.data(), SECTOR);
        EXPECT_TRUE(rc == dos::error::none || rc == dos::error::read_fault) << rc;
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

TEST(VhdContainer, OtherContainersAreNamedWithTheWayToARawCopy) {
    scratch tmp;
    const fs::path raw = tmp / "disk.img";
    ASSERT_EQ(run("mkfs.fat -C '" + raw.string() + "' 1440"), 0);
    const struct {
        const char* format;
        const char* name;
    } formats[] = {{"qcow2", "qcow2"}, {"vmdk", "VMDK"}, {"vdi", "VDI"}, {"vhdx", "VHDX"}, {"qed", "QED"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        const fs::path img = tmp / (std::string("disk.") + f.format);
        ASSERT_EQ(run("qemu-img convert -f raw -O " + std::string(f.format) + " '" + raw.string() + "' '" + img.string() + "'"), 0);
        std::string why;
        EXPECT_EQ(open_file(img, why), nullptr);
        EXPECT_EQ(why, std::string("a ") + f.name +
                           " image, which drives do not read: qemu-img convert -O raw makes a raw image of it");
    }
}

// topicin's rewrite of a large help file on a dynamic VHD (its new file
// allocates blocks), cut by a power loss: every write before the last flush
// is kept, any subset of those after it. The VHD must still open here and
// in qemu-img, and its disk pass fsck.fat with at worst lost clusters or a
// chain longer than its file, DOSHELP.HLP the whole old or new text.
TEST(VhdContainer, PowerCutsWhileBlocksAreAllocated) {
    scratch tmp;
    const fs::path raw = tmp / "disk.img";
    ASSERT_EQ(run("mkfs.fat -F 16 -C '" + raw.string() + "' 30000"), 0);
    const std::string old_help = pattern_text(2300000, 11), new_help = pattern_text(2400000, 12);
    write_host(tmp / "DOSHELP.HLP", old_help);
    ASSERT_EQ(run("mcopy -i '" + raw.string() + "' '" + (tmp / "DOSHELP.HLP").string() + "' ::/"), 0);
    const fs::path vhd = tmp / "disk.vhd";
    ASSERT_EQ(run("qemu-img convert -f raw -O vpc -o subformat=dynamic '" + raw.string() + "' '" + vhd.string() + "'"), 0);
    const std::string pristine = read_host(vhd);
    std::vector<event> log;
    {
        std::string why;
        auto disk = open_recorded(pristine, log, why);
        ASSERT_NE(disk, nullptr) << why;
        auto v = dos::fat::volume::mount(std::move(disk), why);
        ASSERT_NE(v, nullptr) << why;
        dos::fat::file_state f;
        ASSERT_EQ(v->create({"DOSHELP.TMP"}, f), dos::error::none);
        for (std::size_t at = 0; at < new_help.size(); at += 8192)
            ASSERT_EQ(v->file_write(f, new_help.data() + at, std::min<std::size_t>(8192, new_help.size() - at)), dos::error::none);
        ASSERT_EQ(v->sync(), dos::error::none);
        ASSERT_EQ(v->rename({"DOSHELP.TMP"}, {"DOSHELP.HLP"}), dos::error::none);
        ASSERT_EQ(v->sync(), dos::error::none);
    }
    ASSERT_GT(written(pristine, log).size(), pristine.size()) << "no block was allocated";
    std::mt19937 random(7);
    const int cuts = 30;
    int damaged = 0;
    std::string first;
    for (int k = 0; k <= cuts; ++k) {
        const std::size_t cut = log.size() * static_cast<std::size_t>(k) / cuts;
        std::size_t last_flush = 0;
        for (std::size_t i = 0; i < cut; ++i)
            if (log[i].flush) last_flush = i + 1;
        std::vector<event> kept(log.begin(), log.begin() + static_cast<long>(last_flush));
        for (std::size_t i = last_flush; i < cut; ++i)
            if (random() % 2) kept.push_back(log[i]);
        const fs::path cut_vhd = tmp / "cut.vhd", cut_raw = tmp / "cut.img";
        write_host(cut_vhd, written(pristine, kept));
        std::string report, out;
        std::vector<event> none;
        std::string why;
        if (open_recorded(read_host(cut_vhd), none, why) == nullptr) report += "refused: " + why + "\n";
        if (run("qemu-img convert -f vpc -O raw '" + cut_vhd.string() + "' '" + cut_raw.string() + "'", &out) != 0)
            report += "qemu-img: " + out;
        if (fsck(cut_raw, &out) != 0) {
            std::istringstream lines(out);
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("fsck.fat ", 0) == 0 || line.find("files, ") != std::string::npos ||
                    line.rfind("Reclaimed ", 0) == 0 || line == "Leaving filesystem unchanged." ||
                    line == "/DOSHELP.TMP" || line.find("cluster chain length is > ") != std::string::npos ||
                    line.rfind("  Truncating file to", 0) == 0 || line.find("FATs differ but appear to be intact") == 0 ||
                    line.find("Using first FAT") != std::string::npos || line.empty())
                    continue;
                report += "fsck: " + line + "\n";
            }
        }
        if (run("mcopy -n -i '" + cut_raw.string() + "' ::/DOSHELP.HLP '" + (tmp / "got.hlp").string() + "'") != 0) {
            report += "no DOSHELP.HLP\n";
        } else {
            const std::string got = read_host(tmp / "got.hlp");
            if (got != old_help && got != new_help) report += "DOSHELP.HLP neither old nor new\n";
        }
        if (!report.empty()) {
            ++damaged;
            if (first.empty()) first = "cut " + std::to_string(cut) + " of " + std::to_string(log.size()) + ":\n" + report;
        }
    }
    EXPECT_EQ(damaged, 0) << first;
}

}  // namespace
