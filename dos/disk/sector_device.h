// A host file or block device that holds a FAT volume: positioned reads and
// writes inside a window (the volume, or the partition that holds it), an
// advisory lock taken when the volume is first used, and syncing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dos/base/codes.h"

namespace dos::disk {

class sector_device {
public:
    // Opens path for reading and writing, or for reading only when the file
    // gives no write permission or lies on a read-only file system. Nothing
    // is locked yet (see lock). On failure returns nullptr and sets why.
    static std::unique_ptr<sector_device> open(const std::string& path, std::string& why);

    virtual ~sector_device();
    sector_device(const sector_device&) = delete;
    sector_device& operator=(const sector_device&) = delete;

    bool read_only() const { return read_only_; }
    // Why a read-only device cannot be written: error::write_protect when
    // the file system or the device itself is read-only,
    // error::access_denied when the file gives no write permission; error::none
    // when it can be written.
    error write_refusal() const { return read_only_ ? write_refusal_ : error::none; }
    // Bytes in the host file or device.
    std::uint64_t host_size() const { return host_size_; }

    // Restricts every later access to length bytes from offset (both in
    // bytes of the host file). Positions below are relative to offset.
    void set_window(std::uint64_t offset, std::uint64_t length);
    std::uint64_t window_offset() const { return offset_; }
    std::uint64_t window_length() const { return length_; }

    // Reads or writes exactly size bytes at pos of the window. A range that
    // leaves the window, or a read past the end of the host file, fails:
    // error::read_fault / error::write_fault (error::access_denied for a write
    // to a read-only device).
    error read(std::uint64_t pos, void* buffer, std::size_t size);
    error write(std::uint64_t pos, const void* buffer, std::size_t size);
    // Writes size bytes at pos of a device whose window starts at byte 0,
    // where the range may reach past the end of the host file: the file
    // grows (a container that allocates at its end). What lies between the
    // old end and pos reads as zeros.
    error write_extending(std::uint64_t pos, const void* buffer, std::size_t size);
    // Pushes written data to the device (fdatasync).
    error sync();

    // Takes the advisory lock (flock) for as long as the device is open:
    // shared to read, exclusive to change (a read-only device only ever
    // shares). A shared lock is turned into an exclusive one when asked.
    // error::sharing_violation when another program holds the image.
    [[nodiscard]] error lock(bool exclusive);
    bool locked(bool exclusive) const {
        return exclusive && !read_only_ ? lock_ == lock_held::exclusive : lock_ != lock_held::none;
    }

protected:
    // A device whose bytes are held by a subclass (size bytes), which
    // implements the three accesses below.
    sector_device(std::uint64_t size, bool read_only) : read_only_(read_only), host_size_(size), length_(size) {}
    // Positioned access to the host file: at is a position in it, and the
    // range lies inside the window and the file.
    virtual error read_at(std::uint64_t at, void* buffer, std::size_t size);
    virtual error write_at(std::uint64_t at, const void* buffer, std::size_t size);
    virtual error flush_device();
    // Takes or changes the host lock (none for a device held elsewhere).
    virtual error lock_device(bool exclusive);

private:
    sector_device() = default;
    int fd_ = -1;
    bool read_only_ = false;
    error write_refusal_ = error::none;
    std::uint64_t host_size_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = 0;
    enum class lock_held { none, shared, exclusive };
    lock_held lock_ = lock_held::none;
};

}  // namespace dos::disk
