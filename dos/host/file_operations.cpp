/*
 * Opens, creates and renames files of a host drive by DOS path: a path_resolver turns the path
 * into a held directory descriptor, and every host call is then made by name relative to it, never
 * following a link. Each opened file is a host_file, which owns its descriptor through unique_fd
 * and turns errno into DOS codes. Creation and rename look the DOS name up in the directory's name
 * map first, so an existing entry is used under its host name and only a new one gets the
 * upper-case 8.3 name. A rename then fsyncs the target directory, and the source directory too
 * when it is a different one.
 */
#include "dos/host/file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "dos/base/codes.h"
#include "dos/base/short_names.h"
#include "dos/host/attributes.h"
#include "dos/host/errors.h"
#include "dos/host/name_cache.h"
#include "dos/host/unique_fd.h"

namespace dos {
namespace {

class host_file : public drive_file {
public:
    explicit host_file(int fd) : fd_(fd) {}
    // Loops until size bytes have arrived or end of file, retrying on EINTR; a short count at end
    // of file is no error, and got keeps what was read even when an error ends the loop.
    error read(void* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        auto* out = static_cast<char*>(buffer);
        while (got < size) {
            const ssize_t n = ::read(fd_.get(), out + got, size - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                return dos_error_from_errno(errno, host_action::read);
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return error::none;
    }
    // Repeats partial writes until all size bytes are written, retrying on EINTR.
    error write(const void* buffer, std::size_t size) override {
        const auto* in = static_cast<const char*>(buffer);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_.get(), in + done, size - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return dos_error_from_errno(errno, host_action::write);
            }
            done += static_cast<std::size_t>(n);
        }
        return error::none;
    }
    error seek(std::uint64_t offset) override {
        // A failed seek is reported as a read-side error.
        if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
            return dos_error_from_errno(errno, host_action::read);
        return error::none;
    }
    error size(std::uint64_t& out) override {
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0) return dos_error_from_errno(errno, host_action::read);
        out = static_cast<std::uint64_t>(st.st_size);
        return error::none;
    }
    // Cuts the file at the current offset as lseek reports it, so whatever lies past the position
    // last read or written is dropped.
    error truncate() override {
        const off_t here = ::lseek(fd_.get(), 0, SEEK_CUR);
        if (here < 0 || ::ftruncate(fd_.get(), here) != 0)
            return dos_error_from_errno(errno, host_action::write);
        return error::none;
    }
    error flush() override {
        if (::fsync(fd_.get()) != 0) return dos_error_from_errno(errno, host_action::write);
        return error::none;
    }
    error close() override {
        // A descriptor already below zero counts as closed, so a second close returns no error.
        if (fd_.get() < 0) return error::none;
        if (fd_.reset() != 0) return dos_error_from_errno(errno, host_action::write);
        return error::none;
    }

private:
    unique_fd fd_;
};

// Pushes the directory open as dir_fd (O_PATH) to the disk.
error sync_directory(int dir_fd) {
    // An O_PATH descriptor cannot be fsynced, so the directory is opened again for reading through
    // "." relative to it.
    unique_fd fd(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return dos_error_from_errno(errno, host_action::write);
    if (::fsync(fd.get()) != 0) return dos_error_from_errno(errno, host_action::write);
    return error::none;
}

}  // namespace

error open_host_file(path_resolver& paths, const drive_path& path, open_mode mode, std::unique_ptr<drive_file>& out) {
    // An empty path names no entry to open.
    if (path.empty()) return error::access_denied;
    resolved_entry entry;
    if (error err = paths.resolve_entry(path, entry); err != error::none) return err;
    // Directories and links are refused; a link is never opened through to its target.
    if (S_ISDIR(entry.st.st_mode) || S_ISLNK(entry.st.st_mode)) return error::access_denied;
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
    if (mode == open_mode::read) {
        flags |= O_RDONLY;
    } else {
        // Any mode other than read is refused when the DOS read-only bit is set, as
        // natural_attributes derives it from the host name and stat.
        if (natural_attributes(entry.host_name, entry.st) & ATTR_READ_ONLY) return error::access_denied;
        flags |= (mode == open_mode::write) ? O_WRONLY : O_RDWR;
    }
    if (!S_ISREG(entry.st.st_mode)) flags |= O_NONBLOCK;  // never hang on a FIFO
    // O_NOFOLLOW makes the open fail if the name has become a link since it was resolved.
    const int fd = ::openat(entry.dir.fd.get(), entry.host_name.c_str(), flags);
    if (fd < 0) return dos_error_from_errno(errno, host_action::read);
    out = std::make_unique<host_file>(fd);
    return error::none;
}

error create_host_file(path_resolver& paths, const drive_path& path, std::unique_ptr<drive_file>& out) {
    if (path.empty()) return error::access_denied;
    const std::string& name = path.back();
    // The last element must be a valid 8.3 name once upper-cased; anything else is reported as
    // path not found.
    if (!is_valid_short_name(upper_ascii(name))) return error::path_not_found;
    opened_dir dir;
    // Opens the directory the first size - 1 elements lead to: for A\B\C.TXT that is A\B.
    if (error err = paths.open_dir(path, path.size() - 1, dir); err != error::none) return err;
    int fd = -1;
    // A DOS name that already maps to a host entry is truncated under its host name, so a long or
    // lower-case host file keeps its name.
    if (const std::size_t found = dir.names->find(name); found != name_map::npos) {
        const std::string& host_name = dir.names->host_at(found);
        struct stat st {};
        if (::fstatat(dir.fd.get(), host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return dos_error_from_errno(errno, host_action::write);
        if (!S_ISREG(st.st_mode)) return error::access_denied;
        // A file without the owner write bit is read-only to DOS and is left untouched.
        if ((st.st_mode & S_IWUSR) == 0) return error::access_denied;
        fd = ::openat(dir.fd.get(), host_name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    } else {
        // O_EXCL refuses a name that appeared after the names were read, which then ends as
        // file_exists rather than being overwritten.
        fd = ::openat(dir.fd.get(), upper_ascii(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                      0666);
    }
    if (fd < 0) return dos_error_from_errno(errno, host_action::write);
    out = std::make_unique<host_file>(fd);
    return error::none;
}

error rename_host_entry(path_resolver& paths, const drive_path& from, const drive_path& to) {
    if (from.empty() || to.empty()) return error::access_denied;
    resolved_entry source;
    if (error err = paths.resolve_entry(from, source); err != error::none) return err;
    opened_dir target;
    if (error err = paths.open_dir(to, to.size() - 1, target); err != error::none) return err;
    std::string target_host;
    // When to names an existing entry, the rename replaces it under its host name.
    if (const std::size_t found = target.names->find(to.back()); found != name_map::npos) {
        target_host = target.names->host_at(found);
        struct stat st {};
        if (::fstatat(target.fd.get(), target_host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // Renaming an entry onto itself, for instance through its alias, succeeds without any
            // host call.
            if (st.st_dev == source.st.st_dev && st.st_ino == source.st.st_ino) return error::none;  // the same entry
            // A directory never replaces anything and is never replaced.
            if (S_ISDIR(st.st_mode) || S_ISDIR(source.st.st_mode)) return error::access_denied;
            if (natural_attributes(target_host, st) & ATTR_READ_ONLY) return error::access_denied;
        }
    } else {
        if (!is_valid_short_name(upper_ascii(to.back()))) return error::path_not_found;
        target_host = upper_ascii(to.back());
    }
    // renameat replaces an existing target file in one step.
    if (::renameat(source.dir.fd.get(), source.host_name.c_str(), target.fd.get(), target_host.c_str()) != 0)
        return dos_error_from_errno(errno, host_action::write);
    // The directories that changed reach the disk before the rename counts
    // as done.
    if (error err = sync_directory(target.fd.get()); err != error::none) return err;
    // When source and target are one directory (same device and inode), the fsync above has
    // already covered both.
    struct stat a {}, b {};
    if (::fstat(source.dir.fd.get(), &a) == 0 && ::fstat(target.fd.get(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
        return error::none;
    return sync_directory(source.dir.fd.get());
}

}  // namespace dos
