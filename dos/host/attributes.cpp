#include "dos/host/attributes.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/base/codes.h"
#include "dos/host/errors.h"
#include "dos/host/unique_fd.h"

namespace dos {
namespace {

constexpr const char* DOSATTRIB = "user.DOSATTRIB";

constexpr unsigned STORED_BITS = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

bool parse_dos_attrib(char* value, ssize_t n, unsigned& bits) {
    if (n < 3) return false;
    value[n] = '\0';
    if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return false;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(value + 2, &end, 16);
    if (end == value + 2) return false;
    bits = static_cast<unsigned>(parsed);
    return true;
}

bool read_dos_attrib(const std::string& path, unsigned& bits) {
    char value[64];
    const ssize_t n = ::lgetxattr(path.c_str(), DOSATTRIB, value, sizeof value - 1);
    return parse_dos_attrib(value, n, bits);
}

}  // namespace

#ifndef SYS_getxattrat
#if defined(__x86_64__)
#define SYS_getxattrat 464
#endif
#endif

unsigned natural_attributes(const std::string& host_name, const struct stat& st) {
    unsigned attributes = 0;
    if (!host_name.empty() && host_name[0] == '.') attributes |= ATTR_HIDDEN;
    if (S_ISDIR(st.st_mode)) return attributes | ATTR_DIRECTORY;
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) attributes |= ATTR_READ_ONLY;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        attributes |= ATTR_SYSTEM;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) attributes |= ATTR_ARCHIVE;
    return attributes;
}

unsigned attribute_reader::of(const std::string& host_name, const struct stat& st) {
    unsigned attributes = natural_attributes(host_name, st);
    unsigned stored = 0;
    if (read_stored(host_name, stored)) {
        if (S_ISDIR(st.st_mode)) {
            constexpr unsigned directory_bits = ATTR_HIDDEN | ATTR_SYSTEM;
            attributes = (attributes & ~directory_bits) | (stored & directory_bits);
        } else {
            attributes = (attributes & ~STORED_BITS) | (stored & STORED_BITS);
        }
    }
    return attributes;
}

// A kernel that has getxattrat looks the name up in the open directory
// instead of walking the whole path. The path is made only when the call by
// name cannot be used.
bool attribute_reader::read_stored(const std::string& host_name, unsigned& bits) {
#ifdef SYS_getxattrat
    // A kernel without the call refuses it every time: it is tried until the
    // first refusal only.
    static bool getxattrat_missing = false;
    if (dir_fd_ >= 0 && !getxattrat_missing) {
        char value[64];
        struct {
            std::uint64_t value;
            std::uint32_t size;
            std::uint32_t flags;
        } args{reinterpret_cast<std::uintptr_t>(value), sizeof value - 1, 0};
        const long n = ::syscall(SYS_getxattrat, dir_fd_, host_name.c_str(), AT_SYMLINK_NOFOLLOW, DOSATTRIB, &args,
                                 sizeof args);
        if (n >= 0 || (errno != ENOSYS && errno != EINVAL)) return parse_dos_attrib(value, n, bits);
        getxattrat_missing = true;
    }
#endif
    if (!host_dir_.empty()) return read_dos_attrib(entry_path(host_name), bits);
    // A directory reached by handle has no path to give: the entry is
    // opened by its name in it, never through a link (a link holds no user
    // attributes), and read through the handle.
    unique_fd entry_fd(::openat(dir_fd_, host_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry_fd.get() < 0) return false;
    struct stat st {};
    if (::fstat(entry_fd.get(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    char value[64];
    const std::string handle = "/proc/self/fd/" + std::to_string(entry_fd.get());
    const ssize_t n = ::getxattr(handle.c_str(), DOSATTRIB, value, sizeof value - 1);
    return parse_dos_attrib(value, n, bits);
}

const std::string& attribute_reader::entry_path(const std::string& host_name) {
    if (entry_path_.empty()) {
        entry_path_.assign(host_dir_);
        if (host_dir_ != "/") entry_path_ += '/';
        dir_part_length_ = entry_path_.size();
    }
    entry_path_.resize(dir_part_length_);
    entry_path_ += host_name;
    return entry_path_;
}

error set_attributes_at(int dir_fd, const std::string& host_name, unsigned attributes, const struct stat* expect,
                      unsigned& mode_set) {
    mode_set = 0;
    unique_fd fd(::openat(dir_fd, host_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return dos_error_from_errno(errno, host_action::lookup);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return dos_error_from_errno(errno, host_action::read);
    if (expect != nullptr && (st.st_dev != expect->st_dev || st.st_ino != expect->st_ino)) return error::access_denied;
    const std::string handle = "/proc/self/fd/" + std::to_string(fd.get());
    // A link has no permission bits of its own to make it read-only.
    if (S_ISLNK(st.st_mode) && (attributes & ATTR_READ_ONLY)) return error::access_denied;
    if (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode)) {
        const mode_t mode = (attributes & ATTR_READ_ONLY) ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
        if ((mode & 07777) != (st.st_mode & 07777)) {
            if (::chmod(handle.c_str(), mode & 07777) != 0) {
                // Without /proc: by name, refusing to follow a link.
                if (errno != ENOENT || ::fchmodat(dir_fd, host_name.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) != 0)
                    return dos_error_from_errno(errno, host_action::write);
            }
        }
        mode_set = static_cast<unsigned>(mode);
    }
    const unsigned natural = natural_attributes(host_name, st) & STORED_BITS;
    unsigned stored = 0;
    char stored_text[64];
    const ssize_t stored_length = ::getxattr(handle.c_str(), DOSATTRIB, stored_text, sizeof stored_text - 1);
    const bool has_stored = parse_dos_attrib(stored_text, stored_length, stored);
    const unsigned wanted = attributes & (S_ISDIR(st.st_mode) ? (ATTR_HIDDEN | ATTR_SYSTEM) : STORED_BITS);
    if (has_stored || wanted != natural) {
        if (S_ISLNK(st.st_mode)) return error::access_denied;  // a link holds no user attributes
        char value[16];
        std::snprintf(value, sizeof value, "0x%x",
                      wanted | (attributes & ATTR_READ_ONLY & (S_ISDIR(st.st_mode) ? 0u : ~0u)) |
                          (S_ISDIR(st.st_mode) ? ATTR_DIRECTORY : 0u));
        // Through the handle: /proc/self/fd/N designates the entry opened above.
        if (::setxattr(handle.c_str(), DOSATTRIB, value, std::strlen(value) + 1, 0) != 0)
            return dos_error_from_errno(errno, host_action::write);
    }
    return error::none;
}

}  // namespace dos
