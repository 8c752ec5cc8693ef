// Image drives: a FAT12/FAT16 volume in a host file or block device, either
// at the start of it or in a primary partition of its MBR.
#include <cstring>
#include <vector>

#include "dos/drive.h"
#include "dos/fat_volume.h"
#include "dos/sector_device.h"

namespace dos {

namespace {

// These are the partition-table type bytes the drive accepts as FAT12/FAT16.
bool is_fat_partition_type(std::uint8_t type) {
    return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E;
}

// Two upper-case hex digits of the low byte plus "h": 0x0B gives "0Bh".
std::string hex2(unsigned v) {
    const char* digits = "0123456789ABCDEF";
    return std::string{digits[(v >> 4) & 15], digits[v & 15]} + "h";
}

// Finds the volume in the first sector: the volume itself (partition 0 and a
// boot sector at byte 0), or an MBR partition. Sets the device's window.
bool place_volume(fat::sector_device& dev, int partition, std::string& why) {
    if (dev.host_size() < 512) {
        why = "too small to hold a FAT volume";
        return false;
    }
    std::uint8_t s[512];
    if (dev.read(0, s, sizeof s) != DOS_OK) {
        why = "cannot read its first sector";
        return false;
    }
    // The boot sector test comes before the two-byte signature test at the end of the sector, so a
    // bare volume is taken as a volume even when it also carries the signature.
    const bool boot = fat::looks_like_boot_sector(s);
    const bool signature = s[510] == 0x55 && s[511] == 0xAA;
    // Partition 0 means the volume may start at byte 0; a specific partition number always goes
    // through the table.
    if (partition == 0 && boot) {
        // The volume's own size bounds it; a truncated image still mounts,
        // and what lies past the file's end fails to read.
        dev.set_window(0, std::uint64_t{1} << 62);
        return true;
    }
    if (boot) {
        why = "holds a FAT volume, not a partitioned disk (no partition " + std::to_string(partition) + ")";
        return false;
    }
    if (!signature) {
        why = "holds neither a FAT12/FAT16 volume nor a partition table";
        return false;
    }
    int chosen = 0;
    if (partition != 0) {
        // Table entries are 16 bytes each from offset 446, so partition 2 starts at 462; the
        // entry's byte 4 is its type.
        const std::uint8_t* p = s + 446 + 16 * (partition - 1);
        // A type of 0 marks an unused entry.
        if (p[4] == 0) {
            why = "partition " + std::to_string(partition) + " does not exist";
            return false;
        }
        if (!is_fat_partition_type(p[4])) {
            why = "partition " + std::to_string(partition) + " is not a FAT12/FAT16 partition (type " +
                  hex2(p[4]) + ")";
            return false;
        }
        chosen = partition;
    } else {
        // With no partition named, the first entry in table order with a FAT type is used.
        for (int k = 1; k <= 4 && chosen == 0; ++k)
            if (is_fat_partition_type(s[446 + 16 * (k - 1) + 4])) chosen = k;
        if (chosen == 0) {
            why = "its partition table holds no FAT12/FAT16 partition";
            return false;
        }
    }
    const std::uint8_t* p = s + 446 + 16 * (chosen - 1);
    // The entry's start sector, a little-endian 32-bit value in bytes 8 to 11, in bytes: sector
    // 2048 gives 1048576.
    const std::uint64_t start = (std::uint64_t{p[8]} | std::uint64_t{p[9]} << 8 | std::uint64_t{p[10]} << 16 |
                                 std::uint64_t{p[11]} << 24) * 512;
    // The sector count in bytes 12 to 15, turned into bytes the same way.
    const std::uint64_t length = (std::uint64_t{p[12]} | std::uint64_t{p[13]} << 8 | std::uint64_t{p[14]} << 16 |
                                  std::uint64_t{p[15]} << 24) * 512;
    if (start == 0 || length == 0 || start >= dev.host_size()) {
        why = "partition " + std::to_string(chosen) + " lies outside the image";
        return false;
    }
    dev.set_window(start, length);
    return true;
}

// One open file on an image volume: it holds a share of the volume and its own file_state, whose
// position seek sets and reads and writes use. After close drops the volume, every call returns
// ERROR_INVALID_HANDLE.
class image_file final : public drive_file {
public:
    image_file(std::shared_ptr<fat::volume> v, const fat::file_state& s) : vol_(std::move(v)), st_(s) {}
    int read(void* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        if (!vol_) return ERROR_INVALID_HANDLE;
        return vol_->file_read(st_, buffer, size, got);
    }
    int write(const void* buffer, std::size_t size) override {
        if (!vol_) return ERROR_INVALID_HANDLE;
        // Marks the file so that close syncs the volume; a read-only file closes without a sync.
        written_ = true;
        return vol_->file_write(st_, buffer, size);
    }
    // Only the position is stored; an offset past the end is left to the volume's read and write.
    int seek(std::uint64_t offset) override {
        if (!vol_) return ERROR_INVALID_HANDLE;
        st_.position = offset;
        return DOS_OK;
    }
    int size(std::uint64_t& out) override {
        if (!vol_) return ERROR_INVALID_HANDLE;
        return vol_->file_size(st_, out);
    }
    int truncate() override {
        if (!vol_) return ERROR_INVALID_HANDLE;
        written_ = true;
        return vol_->file_truncate(st_);
    }
    int flush() override {
        if (!vol_) return ERROR_INVALID_HANDLE;
        return vol_->sync();
    }
    int close() override {
        if (!vol_) return ERROR_INVALID_HANDLE;
        // Every write was already written through; a written file also
        // reaches the device before close returns.
        const int rc = written_ ? vol_->sync() : DOS_OK;
        // Dropping the volume here makes a second close return ERROR_INVALID_HANDLE and lets the
        // volume go once drive and files have all let it go.
        vol_.reset();
        return rc;
    }

private:
    std::shared_ptr<fat::volume> vol_;
    fat::file_state st_;
    bool written_ = false;
};

// Passes each drive call straight to the shared volume; the files it opens hold the same volume,
// so the volume stays alive while any of them is open.
class image_drive final : public drive {
public:
    explicit image_drive(std::shared_ptr<fat::volume> v) : vol_(std::move(v)) {}

    int list_directory(const drive_path& dir, std::vector<dir_item>& out) override { return vol_->list(dir, out); }
    int stat(const drive_path& path, dir_item& out) override { return vol_->stat(path, out); }
    int delete_file(const drive_path& path) override { return vol_->remove_file(path); }
    int remove_directory(const drive_path& path) override { return vol_->remove_directory(path); }
    int set_attributes(const drive_path& path, unsigned attributes) override {
        return vol_->set_attributes(path, attributes);
    }
    int free_space(disk_free& out) override { return vol_->free_space(out); }
    int open(const drive_path& path, open_mode mode, std::unique_ptr<drive_file>& out) override {
        fat::file_state st;
        if (int rc = vol_->open(path, mode, st); rc != DOS_OK) return rc;
        out = std::make_unique<image_file>(vol_, st);
        return DOS_OK;
    }
    int create(const drive_path& path, std::unique_ptr<drive_file>& out) override {
        fat::file_state st;
        if (int rc = vol_->create(path, st); rc != DOS_OK) return rc;
        out = std::make_unique<image_file>(vol_, st);
        return DOS_OK;
    }
    int rename(const drive_path& from, const drive_path& to) override { return vol_->rename(from, to); }
    int flush() override { return vol_->sync(); }
    int read_sectors(std::uint32_t first, std::uint32_t count, void* buffer) override {
        return vol_->read_sectors(first, count, buffer);
    }
    int write_sectors(std::uint32_t first, std::uint32_t count, const void* buffer) override {
        return vol_->write_sectors(first, count, buffer);
    }

private:
    std::shared_ptr<fat::volume> vol_;
};

}  // namespace

std::unique_ptr<drive> make_image_drive(const std::string& host_file, int partition, std::string& why) {
    // Partition 0 asks for the volume at the start of the device or, failing that, the first FAT
    // partition; 1 to 4 name a table entry.
    if (partition < 0 || partition > 4) {
        why = "partition number must be 1 to 4";
        return nullptr;
    }
    auto dev = fat::sector_device::open(host_file, why);
    if (!dev) return nullptr;
    // The caller names the variable and the file; why says what is wrong.
    if (!place_volume(*dev, partition, why)) return nullptr;
    // mount is handed the device, whose window place_volume has already set.
    auto vol = fat::volume::mount(std::move(dev), why);
    if (!vol) return nullptr;
    return std::make_unique<image_drive>(std::shared_ptr<fat::volume>(std::move(vol)));
}

}  // namespace dos
