// Image drives: a FAT12, FAT16 or FAT32 volume in a host file or block device, either
// at the start of it or in a partition of its MBR or GPT.
#include <cstring>
#include <string>
#include <vector>

#include "dos/fat/image_drive.h"
#include "dos/disk/disk_container.h"
#include "dos/base/drive.h"
#include "dos/fat/volume.h"
#include "dos/disk/partition_table.h"
#include "dos/disk/sector_device.h"

namespace dos {

namespace {

// Whether the bytes at offset hold a FAT volume this drive can use that fits
// in length bytes; why says why not.
bool usable_volume_at(disk::sector_device& dev, std::uint64_t offset, std::uint64_t length, std::string& why) {
    std::uint8_t s[fat::BOOT_SECTOR_BYTES];
    if (dev.read(offset, s, sizeof s) != error::none) {
        why = "cannot read its first sector";
        return false;
    }
    fat::layout g;
    if (!fat::parse_boot_sector(s, g, why)) return false;
    if (g.volume_bytes() > length) {
        why = "the volume is larger than its partition";
        return false;
    }
    return true;
}

// A partition's type as a message names it: "EFI system partition",
// "basic data partition" (GPT), else its MBR type ("type 06h") or GPT type
// GUID.
std::string type_name(const part::partition_table& table, const part::partition& p) {
    if (p.efi_system) return "EFI system partition";
    if (table.kind == part::table_kind::gpt && p.fat_type) return "basic data partition";
    return p.type;
}

// Whether the first sector of partition p looks like a FAT boot sector.
bool holds_boot_sector(disk::sector_device& dev, const part::partition_table& table, const part::partition& p) {
    std::uint8_t first[512];
    return dev.read(p.first_sector * table.sector_size, first, sizeof first) == error::none &&
           fat::looks_like_boot_sector(first);
}

// Finds the volume: the image itself (partition 0 and a boot sector at byte
// 0), or a partition of its MBR or GPT (placed: where it is). Sets the
// device's window.
// device_sector_size: what a block device reports, 0 for an image file.
bool place_volume(disk::sector_device& dev, std::uint32_t device_sector_size, int partition,
                  volume_placement& placed, std::string& why) {
    placed = volume_placement{};
    if (dev.host_size() < 512) {
        why = "too small to hold a FAT volume";
        return false;
    }
    std::uint8_t s[512];
    if (dev.read(0, s, sizeof s) != error::none) {
        why = "cannot read its first sector";
        return false;
    }
    const bool boot = fat::looks_like_boot_sector(s);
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
    part::partition_table table;
    switch (part::read_partition_table(dev, device_sector_size, fat::boot_sector_size, table, why)) {
        case part::table_status::ok:
            break;
        case part::table_status::none:
            why = "holds neither a FAT volume nor a partition table";
            return false;
        case part::table_status::damaged:
        case part::table_status::unreadable:
            return false;
    }
    for (const auto& p : table.partitions)
        if (!p.container) ++placed.partitions;
    const auto place = [&](const part::partition& p) {
        dev.set_window(p.first_sector * table.sector_size, p.sector_count * table.sector_size);
        placed.partition = p.number;
        placed.named = partition != 0;
        placed.type = type_name(table, p);
        placed.bytes = p.sector_count * table.sector_size;
    };
    if (partition != 0) {
        // The partition named is used whatever its type says (an EFI system
        // partition, a Linux one that holds FAT, ...) when its first sector
        // is a FAT boot sector.
        const part::partition* p = table.find(partition);
        if (p == nullptr) {
            why = "partition " + std::to_string(partition) + " does not exist";
            return false;
        }
        if (!part::check_extent(table, *p, dev.host_size(), why)) return false;
        if (!p->fat_type) {
            std::uint8_t first[512];
            if (dev.read(p->first_sector * table.sector_size, first, sizeof first) != error::none) {
                why = "partition " + std::to_string(partition) + ": cannot read its first sector";
                return false;
            }
            if (!fat::looks_like_boot_sector(first)) {
                why = "partition " + std::to_string(partition) + " (" + p->type + ") holds no FAT volume";
                return false;
            }
        }
        place(*p);
        return true;
    }
    // The first partition, in number order, whose type says FAT (MBR), or
    // the first basic-data partition (GPT) whose first sector is a FAT boot
    // sector (basic data may as well be NTFS or exFAT); when there is none,
    // the first EFI system partition. The partition so chosen is the one
    // used: when its volume cannot be used, that is the error, named with
    // the partition, and no other partition is taken in its place.
    for (const bool efi : {false, true}) {
        for (const auto& p : table.partitions) {
            if (efi ? !p.efi_system : !p.fat_type) continue;
            const std::string named = "partition " + std::to_string(p.number) + " (" + type_name(table, p) + ")";
            std::string reason;
            if (!part::check_extent(table, p, dev.host_size(), reason)) {
                why = reason;
                return false;
            }
            if (!efi && table.kind == part::table_kind::gpt && !holds_boot_sector(dev, table, p)) continue;
            if (!usable_volume_at(dev, p.first_sector * table.sector_size, p.sector_count * table.sector_size,
                                  reason)) {
                why = named + ": " + reason;
                return false;
            }
            place(p);
            return true;
        }
    }
    if (table.kind == part::table_kind::gpt)
        why = "its GPT holds no FAT basic-data partition and no EFI system partition";
    else
        why = "its partition table holds no FAT partition";
    return false;
}

class image_file final : public drive_file {
public:
    image_file(std::shared_ptr<fat::volume> v, const fat::file_state& s) : vol_(std::move(v)), st_(s) {}
    error read(void* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        if (!vol_) return error::invalid_handle;
        return vol_->file_read(st_, buffer, size, got);
    }
    error write(const void* buffer, std::size_t size) override {
        if (!vol_) return error::invalid_handle;
        written_ = true;
        return vol_->file_write(st_, buffer, size);
    }
    error seek(std::uint64_t offset) override {
        if (!vol_) return error::invalid_handle;
        st_.position = offset;
        return error::none;
    }
    error size(std::uint64_t& out) override {
        if (!vol_) return error::invalid_handle;
        return vol_->file_size(st_, out);
    }
    error truncate() override {
        if (!vol_) return error::invalid_handle;
        written_ = true;
        return vol_->file_truncate(st_);
    }
    error flush() override {
        if (!vol_) return error::invalid_handle;
        return vol_->sync();
    }
    error close() override {
        if (!vol_) return error::invalid_handle;
        // Every write was already written through; a written file also
        // reaches the device before close returns.
        const error rc = written_ ? vol_->sync() : error::none;
        vol_.reset();
        return rc;
    }

private:
    std::shared_ptr<fat::volume> vol_;
    fat::file_state st_;
    bool written_ = false;
};

// A directory of the volume held: its files are deleted, its
// subdirectories removed and entered by their entries in it (their places
// and first clusters), never by a path resolved again.
class image_listing final : public drive_listing {
public:
    image_listing(const std::shared_ptr<fat::volume>& v, fat::volume::directory_reading where)
        : vol_(v), where_(std::move(where)) {}

    entry_ref self() const override {
        entry_ref out;
        if (const std::shared_ptr<fat::volume> v = vol_.lock(); v && where_.cluster == 0 && v->geometry().fat32())
            out.node = v->geometry().root_cluster;
        else
            out.node = where_.cluster;
        return out;
    }
    error open_list(const list_request& request, std::unique_ptr<listing_cursor>& out) override {
        const std::shared_ptr<fat::volume> v = vol_.lock();
        if (!v) return error::invalid_handle;
        return v->open_list(where_, request, out);
    }
    error find(const std::string& name, name_kind kind, bool want_directory, dir_entry& out) override {
        const std::shared_ptr<fat::volume> v = vol_.lock();
        if (!v) return error::invalid_handle;
        return v->find(where_, name, want_directory, kind == name_kind::typed_long, out);
    }
    error still_holds(const entry_ref& ref) override {
        const std::shared_ptr<fat::volume> v = vol_.lock();
        if (!v) return error::invalid_handle;
        return v->still_holds(where_, ref);
    }
    error open_child(const entry_ref& ref, std::shared_ptr<drive_listing>& out) override {
        out.reset();
        const std::shared_ptr<fat::volume> v = vol_.lock();
        if (!v) return error::invalid_handle;
        fat::volume::directory_reading child;
        if (error rc = v->open_child(where_, ref, child); rc != error::none) return rc;
        out = std::make_shared<image_listing>(v, std::move(child));
        return error::none;
    }
    error delete_file(const entry_ref& ref, bool, claim_conflict& conflict) override {
        const std::shared_ptr<fat::volume> v = vol_.lock();
        if (!v) return error::invalid_handle;
        return v->remove_listed_file(where_, ref, conflict);
    }
    error remove_directory(const entry_ref& ref, overwrite_schedule* schedule, claim_conflict& conflict,
                         error& overwrite_failure) override {
        overwrite_failure = error::none;
        const std::shared_ptr<fat::volume> v = vol_.lock();
        if (!v) return error::invalid_handle;
        return v->remove_listed_directory(where_, ref, schedule, conflict, overwrite_failure);
    }
    error set_attributes(const entry_ref& ref, unsigned attributes) override {
        const std::shared_ptr<fat::volume> v = vol_.lock();
        if (!v) return error::invalid_handle;
        return v->set_listed_attributes(where_, ref, attributes);
    }
    error is_empty(bool, bool& empty) override {
        const std::shared_ptr<fat::volume> v = vol_.lock();
        if (!v) return error::invalid_handle;
        return v->listed_is_empty(where_, empty);
    }
    error free_space(disk_free& out) override {
        const std::shared_ptr<fat::volume> v = vol_.lock();
        if (!v) return error::invalid_handle;
        return v->free_space(out);
    }
    error overwrite_file(const entry_ref& ref, overwrite_schedule& schedule, claim_conflict& conflict) override {
        const std::shared_ptr<fat::volume> v = vol_.lock();
        if (!v) return error::invalid_handle;
        return v->overwrite_listed_file(where_, ref, schedule, conflict);
    }
    error scrub(overwrite_schedule& schedule) override {
        const std::shared_ptr<fat::volume> v = vol_.lock();
        if (!v) return error::invalid_handle;
        return v->scrub_directory(where_, schedule);
    }

private:
    // Not an owner: letting the drive go writes its volume back and closes
    // it, whatever listings are still held.
    std::weak_ptr<fat::volume> vol_;
    fat::volume::directory_reading where_;
};

class image_drive final : public drive {
public:
    // write_refusal: why the image or device cannot be written (error::none
    // when it can), said before any change is begun.
    image_drive(std::shared_ptr<fat::volume> v, error write_refusal) : vol_(std::move(v)), write_refusal_(write_refusal) {}

    error open_root(std::shared_ptr<drive_listing>& out) override {
        out.reset();
        fat::volume::directory_reading where;
        if (error rc = vol_->open_root(where); rc != error::none) return rc;
        out = std::make_shared<image_listing>(vol_, std::move(where));
        return error::none;
    }
    error free_space(disk_free& out) override { return vol_->free_space(out); }
    error open(const drive_path& path, open_mode mode, std::unique_ptr<drive_file>& out) override {
        fat::file_state st;
        if (error rc = vol_->open(path, mode, st); rc != error::none) return rc;
        out = std::make_unique<image_file>(vol_, st);
        return error::none;
    }
    error create(const drive_path& path, std::unique_ptr<drive_file>& out) override {
        fat::file_state st;
        if (error rc = vol_->create(path, st); rc != error::none) return rc;
        out = std::make_unique<image_file>(vol_, st);
        return error::none;
    }
    error rename(const drive_path& from, const drive_path& to) override { return vol_->rename(from, to); }
    error flush() override { return vol_->sync(); }
    // A drive that cannot be written is refused at once, like one another
    // program holds, rather than at its first change.
    error prepare_change() override {
        if (write_refusal_ != error::none) return write_refusal_;
        return vol_->prepare_change();
    }
    error write_back_failure() const override { return vol_->write_back_failure(); }
    drive_volume* volume() override { return &sectors_; }

private:
    // The volume below, as the drive's sector services give it.
    class sector_access final : public drive_volume {
    public:
        explicit sector_access(fat::volume& v) : vol_(v) {}
        volume_geometry geometry() const override {
            const fat::layout& g = vol_.geometry();
            volume_geometry out;
            out.bytes_per_sector = g.bytes_per_sector;
            out.sectors_per_cluster = g.sectors_per_cluster;
            out.root_start = g.root_start;
            out.root_sectors = g.root_sectors;
            out.data_start = g.data_start;
            out.cluster_count = g.cluster_count;
            out.fat_bits = g.fat_bits;
            return out;
        }
        error read_sectors(std::uint32_t first, std::uint32_t count, void* buffer) override {
            return vol_.read_sectors(first, count, buffer);
        }
        error write_sectors(std::uint32_t first, std::uint32_t count, const void* buffer) override {
            return vol_.write_sectors(first, count, buffer);
        }

    private:
        fat::volume& vol_;
    };

    std::shared_ptr<fat::volume> vol_;
    error write_refusal_ = error::none;
    sector_access sectors_{*vol_};
};

}  // namespace

std::unique_ptr<drive> make_image_drive(const std::string& host_file, int partition, std::string& why,
                                        volume_placement* where, change_policy policy) {
    if (partition < 0) {
        why = "partition numbers start at 1";
        return nullptr;
    }
    // A block device's own sector size, asked before this drive opens it.
    const std::uint32_t device_sector_size = part::block_device_sector_size(host_file);
    auto dev = disk::sector_device::open(host_file, why);
    if (!dev) return nullptr;
    const error write_refusal = dev->write_refusal();
    // A VHD's disk, or the file itself when it is a raw image.
    dev = disk::open_container(std::move(dev), why);
    if (!dev) return nullptr;
    // The caller names the variable and the file; why says what is wrong.
    volume_placement placed;
    if (!place_volume(*dev, device_sector_size, partition, placed, why)) return nullptr;
    auto vol = fat::volume::mount(std::move(dev), why);
    if (!vol) {
        if (placed.partition != 0) why = "partition " + std::to_string(placed.partition) + ": " + why;
        return nullptr;
    }
    if (where != nullptr) *where = placed;
    if (policy == change_policy::rehearse) vol->rehearse();
    return std::make_unique<image_drive>(std::shared_ptr<fat::volume>(std::move(vol)), write_refusal);
}

}  // namespace dos
