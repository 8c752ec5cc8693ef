// Host file or block device access for image drives.
#include "dos/disk/sector_device.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/base/codes.h"

namespace dos::disk {

namespace {

std::string errno_text(int number) { return std::strerror(number); }

// Bytes the host file holds, or a block device's own size as the device
// reports it; -1 with errno set when neither can be had.
long long host_bytes(int fd, bool block) {
    if (block) {
        std::uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) return static_cast<long long>(bytes);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

}  // namespace

std::unique_ptr<sector_device> sector_device::open(const std::string& path, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = errno_text(errno);
        return nullptr;
    }
    const bool block = S_ISBLK(st.st_mode);
    if (!block && !S_ISREG(st.st_mode)) {
        why = "not a regular file or block device";
        return nullptr;
    }
    std::unique_ptr<sector_device> dev(new sector_device());
    // The owner's write bit decides, as for host files: even the superuser
    // gets a read-only drive for an image without it.
    bool want_write = (st.st_mode & S_IWUSR) != 0;
    error refusal = error::access_denied;
    int fd = -1;
    if (want_write) {
        // O_EXCL on a block device refuses one that is mounted.
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (block ? O_EXCL : 0));
        if (fd < 0 && block && errno == EBUSY) {
            why = "the device is in use (mounted?)";
            return nullptr;
        }
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            want_write = false;
            if (errno == EROFS) refusal = error::write_protect;
        }
    }
    if (fd < 0 && !want_write) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = errno_text(errno);
        return nullptr;
    }
    // A block device set read-only (a write-protected card, blockdev
    // --setro) is write protected whatever its permissions say.
    int device_read_only = 0;
    if (!want_write && block && ::ioctl(fd, BLKROGET, &device_read_only) == 0 && device_read_only != 0)
        refusal = error::write_protect;
    dev->fd_ = fd;
    dev->read_only_ = !want_write;
    dev->write_refusal_ = refusal;
    const long long end = host_bytes(fd, block);
    if (end < 0) {
        why = "cannot determine its size: " + errno_text(errno);
        return nullptr;
    }
    dev->host_size_ = static_cast<std::uint64_t>(end);
    dev->length_ = dev->host_size_;
    return dev;
}

sector_device::~sector_device() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

void sector_device::set_window(std::uint64_t offset, std::uint64_t length) {
    offset_ = offset;
    length_ = length;
}

error sector_device::read(std::uint64_t pos, void* buffer, std::size_t size) {
    if (pos > length_ || size > length_ - pos) return error::read_fault;
    // What lies past the end of the host file (a truncated image) is unreadable.
    if (offset_ + pos + size > host_size_) return error::read_fault;
    return read_at(offset_ + pos, buffer, size);
}

error sector_device::write(std::uint64_t pos, const void* buffer, std::size_t size) {
    if (read_only_) return error::access_denied;
    if (pos > length_ || size > length_ - pos) return error::write_fault;
    // A truncated image is never silently extended.
    if (offset_ + pos + size > host_size_) return error::write_fault;
    return write_at(offset_ + pos, buffer, size);
}

error sector_device::write_extending(std::uint64_t pos, const void* buffer, std::size_t size) {
    if (read_only_) return error::access_denied;
    if (offset_ != 0 || pos > UINT64_MAX / 2 || size > UINT64_MAX / 2 - pos) return error::write_fault;
    if (const error rc = write_at(pos, buffer, size); rc != error::none) return rc;
    const std::uint64_t end = pos + size;
    if (end > host_size_) {
        if (length_ == host_size_) length_ = end;  // a window over the whole file follows it
        host_size_ = end;
    }
    return error::none;
}

error sector_device::sync() {
    if (read_only_) return error::none;
    return flush_device();
}

error sector_device::lock(bool exclusive) {
    if (locked(exclusive)) return error::none;
    const bool want_exclusive = exclusive && !read_only_;
    const error rc = lock_device(want_exclusive);
    if (rc == error::none) {
        lock_ = want_exclusive ? lock_held::exclusive : lock_held::shared;
    } else if (lock_ == lock_held::shared && lock_device(false) != error::none) {
        lock_ = lock_held::none;  // turning a shared lock into another may give it up first
    }
    return rc;
}

error sector_device::lock_device(bool exclusive) {
    if (fd_ < 0) return error::none;
    if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return error::none;
    return errno == EWOULDBLOCK ? error::sharing_violation : error::access_denied;
}

error sector_device::read_at(std::uint64_t at, void* buffer, std::size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd_, out, size, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) continue;
            return error::read_fault;
        }
        if (got == 0) return error::read_fault;  // the file ends inside the volume
        out += got;
        at += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return error::none;
}

error sector_device::write_at(std::uint64_t at, const void* buffer, std::size_t size) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t put = ::pwrite(fd_, in, size, static_cast<off_t>(at));
        if (put < 0) {
            if (errno == EINTR) continue;
            return error::write_fault;
        }
        if (put == 0) return error::write_fault;
        in += put;
        at += static_cast<std::uint64_t>(put);
        size -= static_cast<std::size_t>(put);
    }
    return error::none;
}

error sector_device::flush_device() { return ::fdatasync(fd_) == 0 ? error::none : error::write_fault; }

}  // namespace dos::disk
