// Host drives: a host directory shown as a DOS drive. Names are mapped to 8.3
// (short_names.h), attributes come from the file type, permission bits and
// the user.DOSATTRIB extended attribute (attributes.h), and symbolic links
// are never followed: a link is a file of its own.
#include "dos/host/host_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/base/codes.h"
#include "dos/base/drive.h"
#include "dos/base/short_names.h"
#include "dos/host/attributes.h"
#include "dos/host/dir_handle.h"
#include "dos/host/errors.h"
#include "dos/host/listing.h"
#include "dos/host/name_cache.h"
#include "dos/host/path_resolver.h"
#include "dos/host/unique_fd.h"

namespace dos {
namespace {

class host_file : public drive_file {
public:
    explicit host_file(int fd) : fd_(fd) {}
    int read(void* buffer, std::size_t size, std::size_t& got) override {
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
        return DOS_OK;
    }
    int write(const void* buffer, std::size_t size) override {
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
        return DOS_OK;
    }
    int seek(std::uint64_t offset) override {
        if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
            return dos_error_from_errno(errno, host_action::read);
        return DOS_OK;
    }
    int size(std::uint64_t& out) override {
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0) return dos_error_from_errno(errno, host_action::read);
        out = static_cast<std::uint64_t>(st.st_size);
        return DOS_OK;
    }
    int truncate() override {
        const off_t here = ::lseek(fd_.get(), 0, SEEK_CUR);
        if (here < 0 || ::ftruncate(fd_.get(), here) != 0)
            return dos_error_from_errno(errno, host_action::write);
        return DOS_OK;
    }
    int flush() override {
        if (::fsync(fd_.get()) != 0) return dos_error_from_errno(errno, host_action::write);
        return DOS_OK;
    }
    int close() override {
        if (fd_.get() < 0) return DOS_OK;
        if (fd_.reset() != 0) return dos_error_from_errno(errno, host_action::write);
        return DOS_OK;
    }

private:
    unique_fd fd_;
};

int sync_directory(const std::string& dir) {
    unique_fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return dos_error_from_errno(errno, host_action::write);
    if (::fsync(fd.get()) != 0) return dos_error_from_errno(errno, host_action::write);
    return DOS_OK;
}

drive_path parent_of(const drive_path& path) { return drive_path(path.begin(), path.end() - 1); }

}  // namespace

int open_host_file(path_resolver& paths, const drive_path& path, open_mode mode, std::unique_ptr<drive_file>& out) {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    resolved_entry entry;
    if (int err = paths.resolve_entry(path, entry)) return err;
    if (S_ISDIR(entry.st.st_mode) || S_ISLNK(entry.st.st_mode)) return ERROR_ACCESS_DENIED;
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
    if (mode == open_mode::read) {
        flags |= O_RDONLY;
    } else {
        if (natural_attributes(entry.host_name, entry.st) & ATTR_READ_ONLY) return ERROR_ACCESS_DENIED;
        flags |= (mode == open_mode::write) ? O_WRONLY : O_RDWR;
    }
    if (!S_ISREG(entry.st.st_mode)) flags |= O_NONBLOCK;  // never hang on a FIFO
    const int fd = ::open(entry.host_path.c_str(), flags);
    if (fd < 0) return dos_error_from_errno(errno, host_action::read);
    out = std::make_unique<host_file>(fd);
    return DOS_OK;
}

int create_host_file(path_resolver& paths, const drive_path& path, std::unique_ptr<drive_file>& out) {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    const std::string& name = path.back();
    if (!is_valid_short_name(fold_upper(name))) return ERROR_PATH_NOT_FOUND;
    std::string host_dir;
    if (int err = paths.resolve_dir(parent_of(path), host_dir)) return err;
    name_map* names = nullptr;
    if (int err = paths.names().names_of(host_dir, names)) return err;
    int fd = -1;
    if (const std::string* existing = names->host_name(name)) {
        const std::string host_path = join_host(host_dir, *existing);
        struct stat st {};
        if (::lstat(host_path.c_str(), &st) != 0) return dos_error_from_errno(errno, host_action::write);
        if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
        if ((st.st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;
        fd = ::open(host_path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    } else {
        const std::string host_name = fold_upper(name);
        fd = ::open(join_host(host_dir, host_name).c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            names->add(host_name);
            paths.names().pin(host_dir);
        }
    }
    if (fd < 0) return dos_error_from_errno(errno, host_action::write);
    out = std::make_unique<host_file>(fd);
    return DOS_OK;
}

int rename_host_entry(path_resolver& paths, const drive_path& from, const drive_path& to) {
    if (from.empty() || to.empty()) return ERROR_ACCESS_DENIED;
    resolved_entry source;
    if (int err = paths.resolve_entry(from, source)) return err;
    std::string target_dir;
    if (int err = paths.resolve_dir(parent_of(to), target_dir)) return err;
    name_cache& cache = paths.names();
    name_map* target_names = nullptr;
    if (int err = cache.names_of(target_dir, target_names)) return err;
    std::string target_host;
    if (const std::string* existing = target_names->host_name(to.back())) {
        target_host = *existing;
        struct stat st {};
        const std::string path = join_host(target_dir, target_host);
        if (::lstat(path.c_str(), &st) == 0) {
            if (path == source.host_path) return DOS_OK;
            if (S_ISDIR(st.st_mode) || S_ISDIR(source.st.st_mode)) return ERROR_ACCESS_DENIED;
            if (natural_attributes(target_host, st) & ATTR_READ_ONLY) return ERROR_ACCESS_DENIED;
        }
    } else {
        if (!is_valid_short_name(fold_upper(to.back()))) return ERROR_PATH_NOT_FOUND;
        target_host = fold_upper(to.back());
    }
    const std::string target_path = join_host(target_dir, target_host);
    if (::rename(source.host_path.c_str(), target_path.c_str()) != 0)
        return dos_error_from_errno(errno, host_action::write);
    cache.remove_name(source.host_dir, source.dos_name);
    if (S_ISDIR(source.st.st_mode)) cache.drop_tree(source.host_path);
    if (name_map* names = cache.held(target_dir)) {
        names->remove(to.back());
        names->add(target_host);
        cache.pin(target_dir);
    }
    if (int err = sync_directory(target_dir)) return err;
    if (source.host_dir != target_dir) return sync_directory(source.host_dir);
    return DOS_OK;
}

// The file type and permissions seen by the last listing are enough here
// (the run assumes no one else changes the tree under it), so a walk that
// deletes what it listed makes one call per file: the unlink.
int delete_host_file(path_resolver& paths, const drive_path& path) {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    const std::string* host_dir = nullptr;
    name_map* names = nullptr;
    if (int err = paths.locate_dir(path, path.size() - 1, host_dir, names)) return err;
    const std::size_t index = names->find(path.back());
    if (index == name_map::npos) return ERROR_FILE_NOT_FOUND;
    const std::string& host_name = names->host_at(index);
    // Removed by the host name the DOS name designated when it was
    // resolved, in the directory that holds it.
    const int dir_fd = paths.names().kept_dir_fd(*host_dir);
    if (dir_fd < 0) return dos_error_from_errno(errno, host_action::write);
    auto mode = static_cast<mode_t>(names->mode_at(index));
    if (mode == 0) {
        struct stat st {};
        if (::fstatat(dir_fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return dos_error_from_errno(errno, host_action::lookup);
        mode = st.st_mode;
        names->set_mode_at(index, static_cast<unsigned>(mode));
    }
    if (S_ISDIR(mode)) return ERROR_ACCESS_DENIED;
    if (!S_ISLNK(mode) && (mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;  // read-only
    if (::unlinkat(dir_fd, host_name.c_str(), 0) != 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : dos_error_from_errno(errno, host_action::write);
    names->remove_at(index);
    paths.pin_located_dir();
    return DOS_OK;
}

int remove_host_directory(path_resolver& paths, const drive_path& path) {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    resolved_entry entry;
    if (int err = paths.resolve_entry(path, entry)) return err;
    if (!S_ISDIR(entry.st.st_mode)) return ERROR_PATH_NOT_FOUND;
    // Removed by its name in the directory that holds it, as resolved.
    name_cache& cache = paths.names();
    const int dir_fd = cache.kept_dir_fd(entry.host_dir);
    if (dir_fd < 0) return dos_error_from_errno(errno, host_action::write);
    if (::unlinkat(dir_fd, entry.host_name.c_str(), AT_REMOVEDIR) != 0)
        return dos_error_from_errno(errno, host_action::write);
    cache.remove_name(entry.host_dir, entry.dos_name);
    cache.drop(entry.host_path);
    return DOS_OK;
}

int set_host_attributes(path_resolver& paths, const drive_path& path, unsigned attributes) {
    resolved_entry entry;
    if (path.empty()) return ERROR_ACCESS_DENIED;
    if (int err = paths.resolve_entry(path, entry)) return err;
    name_cache& cache = paths.names();
    const int dir_fd = cache.kept_dir_fd(entry.host_dir);
    if (dir_fd < 0) return dos_error_from_errno(errno, host_action::write);
    unsigned mode = 0;
    if (int err = set_attributes_at(dir_fd, entry.host_name, attributes, nullptr, mode)) return err;
    if (mode != 0) {
        if (name_map* names = cache.held(entry.host_dir)) names->set_mode(entry.dos_name, mode);
    }
    return DOS_OK;
}

namespace {

// The free and total space of the file system that holds host_dir.
int free_space_at(const std::string& host_dir, disk_free& out) {
    struct statvfs vfs {};
    if (::statvfs(host_dir.c_str(), &vfs) != 0) return dos_error_from_errno(errno, host_action::read);
    const std::uint64_t block = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    if (block >= 512 && block % 512 == 0) {
        out.bytes_per_sector = 512;
        out.sectors_per_cluster = static_cast<std::uint32_t>(block / 512);
    } else {
        out.bytes_per_sector = static_cast<std::uint32_t>(block ? block : 512);
        out.sectors_per_cluster = 1;
    }
    out.total_clusters = vfs.f_blocks;
    out.free_clusters = vfs.f_bavail;
    return DOS_OK;
}

class host_drive : public drive {
public:
    explicit host_drive(std::string root) : paths_(std::move(root)) {}

    std::string host_root() const override { return paths_.root(); }

    int list_directory(const drive_path& dir, std::vector<dir_item>& out) override {
        return list_host_directory(paths_, budget_, dir, out, nullptr);
    }
    int list_directory_kept(const drive_path& dir, std::vector<dir_item>& out,
                            std::shared_ptr<drive_listing>& kept) override {
        kept.reset();
        return list_host_directory(paths_, budget_, dir, out, &kept);
    }
    int stat(const drive_path& path, dir_item& out) override { return stat_host_entry(paths_, path, out); }

    int delete_file(const drive_path& path) override { return delete_host_file(paths_, path); }
    int remove_directory(const drive_path& path) override { return remove_host_directory(paths_, path); }
    int set_attributes(const drive_path& path, unsigned attributes) override {
        return set_host_attributes(paths_, path, attributes);
    }
    int open(const drive_path& path, open_mode mode, std::unique_ptr<drive_file>& out) override {
        return open_host_file(paths_, path, mode, out);
    }
    int create(const drive_path& path, std::unique_ptr<drive_file>& out) override {
        return create_host_file(paths_, path, out);
    }
    int rename(const drive_path& from, const drive_path& to) override { return rename_host_entry(paths_, from, to); }

    int free_space(disk_free& out) override { return free_space_at(paths_.root(), out); }
    int free_space_of(const drive_path& dir, disk_free& out) override {
        std::string host_dir;
        if (int err = paths_.resolve_dir(dir, host_dir)) return err;
        return free_space_at(host_dir, out);
    }

    bool dos_path_of_host(const std::string& host_path, drive_path& out) override;

private:
    path_resolver paths_;
    // The descriptors the listings' handles hold open: a few dozen, however
    // deep a walk goes.
    std::shared_ptr<handle_budget> budget_ = std::make_shared<handle_budget>(32);
};

bool host_drive::dos_path_of_host(const std::string& host_path, drive_path& out) {
    out.clear();
    const std::string& root = paths_.root();
    std::string rest;
    if (root == "/") {
        if (host_path.empty() || host_path[0] != '/') return false;
        rest = host_path.substr(1);
    } else {
        if (host_path.compare(0, root.size(), root) != 0) return false;
        if (host_path.size() > root.size() && host_path[root.size()] != '/') return false;
        rest = host_path.size() > root.size() ? host_path.substr(root.size() + 1) : std::string();
    }
    std::string dir = root;
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        const std::string part = rest.substr(start, slash - start);
        start = slash + 1;
        if (part.empty()) continue;
        name_map* names = nullptr;
        if (paths_.names().names_of(dir, names) != DOS_OK) return false;
        const std::string* dos_name = names->dos_name(part);
        if (dos_name == nullptr) return false;
        out.push_back(*dos_name);
        dir = join_host(dir, part);
    }
    return true;
}

}  // namespace

std::unique_ptr<drive> make_host_drive(const std::string& host_dir, std::string& why) {
    char* real = ::realpath(host_dir.c_str(), nullptr);
    if (real == nullptr) {
        why = std::strerror(errno);
        return nullptr;
    }
    std::string root(real);
    std::free(real);
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = "not a directory";
        return nullptr;
    }
    if (::access(root.c_str(), R_OK | X_OK) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<host_drive>(root);
}

}  // namespace dos
