// Host drives: a host directory shown as a DOS drive. Names are mapped to 8.3
// (short_names.h), attributes come from the file type, permission bits and
// the user.DOSATTRIB extended attribute, and symbolic links are never
// followed: a link is a file of its own.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "dos/host/host_drive.h"
#include "dos/base/dos_time.h"
#include "dos/base/drive.h"
#include "dos/host/attributes.h"
#include "dos/host/dir_handle.h"
#include "dos/host/errors.h"
#include "dos/host/unique_fd.h"
#include "dos/base/short_names.h"

namespace dos {
namespace {

std::string join_host(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Fills item, a fresh entry, as the entry host_name of the directory that
// attributes reads.
void fill_item(dir_item& item, const std::string& dos_name, const std::string& host_name, const struct stat& st,
               attribute_reader& attributes, dos_time_converter& times) {
    item.name = dos_name;
    item.attributes = static_cast<std::uint8_t>(attributes.of(host_name, st));
    times.convert(st.st_mtime, item.date, item.time);
    item.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    item.device = static_cast<std::uint64_t>(st.st_dev);
    item.node = static_cast<std::uint64_t>(st.st_ino);
    // What the file system allocated, as du counts it: a sparse file takes
    // less than its size, a short symbolic link nothing. A directory takes 0.
    item.allocated_known = true;
    item.allocated = S_ISDIR(st.st_mode) || st.st_blocks <= 0 ? 0 : static_cast<std::uint64_t>(st.st_blocks) * 512u;
    item.long_name = host_name;
}

// A directory as the "." and ".." entries and the root show it: the
// directory bit alone, whatever the host stores for it.
dir_item directory_item(const char* dos_name, const struct stat& st) {
    dir_item item;
    item.name = dos_name;
    item.attributes = ATTR_DIRECTORY;
    to_dos_date_time(st.st_mtime, item.date, item.time);
    item.device = static_cast<std::uint64_t>(st.st_dev);
    item.node = static_cast<std::uint64_t>(st.st_ino);
    return item;
}

int sync_directory(const std::string& dir) {
    unique_fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return dos_error_from_errno(errno, host_action::write);
    if (::fsync(fd.get()) != 0) return dos_error_from_errno(errno, host_action::write);
    return DOS_OK;
}

// The host names of the directory open as dir_fd ("." and ".." left out),
// read through a descriptor of its own. size_hint: the room to reserve. A
// directory that cannot be read whole is an error, not a shorter one.
int read_host_names(int dir_fd, std::size_t size_hint, std::vector<std::string>& out) {
    out.clear();
    const int read_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (read_fd < 0) return dos_error_from_errno(errno, host_action::read);
    DIR* dir = ::fdopendir(read_fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(read_fd);
        return dos_error_from_errno(error, host_action::read);
    }
    out.reserve(size_hint);
    // readdir ends with errno unchanged at the end, set on a read fault.
    int read_error = 0;
    for (;;) {
        errno = 0;
        const struct dirent* d = ::readdir(dir);
        if (d == nullptr) {
            read_error = errno;
            break;
        }
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        out.emplace_back(name);
    }
    ::closedir(dir);
    if (read_error != 0) return dos_error_from_errno(read_error, host_action::read);
    return DOS_OK;
}

// The entries of the directory open as dir_fd (with identity self) into
// out: "." and ".." first in a subdirectory, then each name of names that
// is still there, looked up relative to the directory. One that has gone
// meanwhile is left out (and no longer counted by names); one that cannot
// be looked at makes the whole list fail, so that nothing unreadable passes
// for absent. host_dir: the directory's path, "" when reached by handle.
int list_entries(int dir_fd, const std::string& host_dir, const struct stat& self, bool subdirectory,
                 name_map& names, std::vector<dir_item>& out) {
    out.clear();
    out.reserve(names.size() + 2);
    if (subdirectory) {
        out.push_back(directory_item(".", self));
        out.push_back(directory_item("..", self));
    }
    attribute_reader attributes(host_dir, dir_fd);
    dos_time_converter times;
    for (const std::uint32_t index : names.dos_order()) {
        if (!names.live_at(index)) continue;
        const std::string& host_name = names.host_at(index);
        struct stat st;  // filled by the call
        if (::fstatat(dir_fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                names.remove_at(index);
                continue;
            }
            return dos_error_from_errno(errno, host_action::read);
        }
        names.set_mode_at(index, static_cast<unsigned>(st.st_mode));
        // Made in its place in the list: no entry is moved on the way.
        fill_item(out.emplace_back(), names.dos_at(index), host_name, st, attributes, times);
    }
    return DOS_OK;
}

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

class host_drive;

// A directory a host drive listed: its names and its handle, so that a
// listed file is unlinked by its host name relative to that very directory,
// and a listed subdirectory is entered or removed from it, never through a
// path that may lead elsewhere now. A walk keeps the listings of a whole
// branch, as deep as the tree goes; the handles keep a bounded number of
// descriptors open between them.
class host_listing : public drive_listing {
public:
    // cached_dir: the path under which the drive keeps names (the listing
    // of a typed path), "" for a directory reached by handle.
    host_listing(host_drive& owner, std::shared_ptr<name_map> names, std::shared_ptr<host_dir_handle> handle,
                 std::string cached_dir)
        : owner_(owner), names_(std::move(names)), handle_(std::move(handle)), cached_dir_(std::move(cached_dir)) {}

    int delete_file(const std::string& dos_name, std::uint64_t device, std::uint64_t node) override;
    int remove_directory(const std::string& dos_name, std::uint64_t device, std::uint64_t node) override;
    int is_empty(bool& empty) override {
        empty = names_->size() == 0;
        return DOS_OK;
    }
    int list_child(const std::string& dos_name, std::uint64_t device, std::uint64_t node, std::vector<dir_item>& out,
                   std::shared_ptr<drive_listing>& kept) override;
    int set_attributes(const std::string& dos_name, std::uint64_t device, std::uint64_t node,
                       unsigned attributes) override;

private:
    void note_change();
    std::string entry_path(const std::string& host_name) const;
    int look_again(const std::string& dos_name, std::uint64_t device, std::uint64_t node, int& dir_fd,
                   std::size_t& index, struct stat& st);

    host_drive& owner_;
    std::shared_ptr<name_map> names_;
    std::shared_ptr<host_dir_handle> handle_;
    std::string cached_dir_;
    bool change_noted_ = false;  // the drive knows the directory changed
};

class host_drive : public drive {
public:
    explicit host_drive(std::string root) : root_(std::move(root)) {}

    std::string host_root() const override { return root_; }

    int list_directory(const drive_path& dir, std::vector<dir_item>& out) override {
        return list_into(dir, out, nullptr);
    }

    int list_directory_kept(const drive_path& dir, std::vector<dir_item>& out,
                            std::shared_ptr<drive_listing>& kept) override {
        kept.reset();
        return list_into(dir, out, &kept);
    }

    // A listing of dir into out and, when kept is given, what is kept of it
    // to delete its files by.
    int list_into(const drive_path& dir, std::vector<dir_item>& out, std::shared_ptr<drive_listing>* kept) {
        const std::string* host_dir = nullptr;
        name_map* names = nullptr;
        if (int err = locate_dir(dir, dir.size(), host_dir, names)) return err;
        unique_fd dir_fd(::open(host_dir->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dir_fd.get() < 0) return dos_error_from_errno(errno, host_action::read);
        struct stat self {};
        if (::fstat(dir_fd.get(), &self) != 0) return dos_error_from_errno(errno, host_action::read);
        if (int err = list_entries(dir_fd.get(), *host_dir, self, !dir.empty(), *names, out)) return err;
        if (kept != nullptr) {
            if (std::shared_ptr<name_map> held = shared_names(*host_dir)) {
                auto handle = host_dir_handle::at_path(budget_, *host_dir, dir_fd.release(),
                                                       static_cast<std::uint64_t>(self.st_dev),
                                                       static_cast<std::uint64_t>(self.st_ino));
                *kept = std::make_shared<host_listing>(*this, std::move(held), std::move(handle), *host_dir);
            }
        }
        return DOS_OK;
    }

    std::size_t directory_size_hint() const { return last_directory_size_; }
    void note_directory_size(std::size_t n) { last_directory_size_ = n + n / 8 + 8; }

    // A file of a listing deleted: its directory's names are kept as they
    // are for the rest of the run.
    void listed_file_deleted(const std::string& host_dir, const name_map* names) {
        auto it = cache_.find(host_dir);
        if (it != cache_.end() && it->second.names.get() == names) it->second.pinned = true;
    }

    // A subdirectory of a listing removed: what is kept of it goes.
    void listed_directory_removed(const std::string& host_path) { drop_cached(host_path); }
    void forget_names_of(const std::string& host_dir) { drop_cached(host_dir); }

    int stat(const drive_path& path, dir_item& out) override {
        if (path.empty()) {
            struct stat st {};
            if (::lstat(root_.c_str(), &st) != 0) return dos_error_from_errno(errno, host_action::read);
            out = directory_item("", st);
            return DOS_OK;
        }
        entry e;
        if (int err = resolve_entry(path, e)) return err;
        attribute_reader attributes(e.host_dir, -1);
        dos_time_converter times;
        out = dir_item{};
        fill_item(out, e.dos_name, e.host_name, e.st, attributes, times);
        return DOS_OK;
    }

    // The file type and permissions seen by the last listing are enough
    // here (the run assumes no one else changes the tree under it), so a
    // walk that deletes what it listed makes one call per file: the unlink.
    int delete_file(const drive_path& path) override {
        if (path.empty()) return ERROR_ACCESS_DENIED;
        const std::string* host_dir = nullptr;
        name_map* names = nullptr;
        if (int err = locate_dir(path, path.size() - 1, host_dir, names)) return err;
        const std::size_t index = names->find(path.back());
        if (index == name_map::npos) return ERROR_FILE_NOT_FOUND;
        const std::string& host_name = names->host_at(index);
        // Removed by the host name the DOS name designated when it was
        // resolved, in the directory that holds it.
        const int dir_fd = open_dir(*host_dir);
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
        if (!memo_.pinned) {
            pin(*host_dir);
            memo_.pinned = true;
        }
        return DOS_OK;
    }

    int remove_directory(const drive_path& path) override {
        if (path.empty()) return ERROR_ACCESS_DENIED;
        entry e;
        if (int err = resolve_entry(path, e)) return err;
        if (!S_ISDIR(e.st.st_mode)) return ERROR_PATH_NOT_FOUND;
        // Removed by its name in the directory that holds it, as resolved.
        const int dir_fd = open_dir(e.host_dir);
        if (dir_fd < 0) return dos_error_from_errno(errno, host_action::write);
        if (::unlinkat(dir_fd, e.host_name.c_str(), AT_REMOVEDIR) != 0)
            return dos_error_from_errno(errno, host_action::write);
        forget(e, e.dos_name);
        drop_cached(e.host_path);
        return DOS_OK;
    }

    int set_attributes(const drive_path& path, unsigned attributes) override {
        entry e;
        if (path.empty()) return ERROR_ACCESS_DENIED;
        if (int err = resolve_entry(path, e)) return err;
        const int dir_fd = open_dir(e.host_dir);
        if (dir_fd < 0) return dos_error_from_errno(errno, host_action::write);
        unsigned mode = 0;
        if (int err = set_attributes_at(dir_fd, e.host_name, attributes, nullptr, mode)) return err;
        if (mode != 0) {
            if (name_map* names = cached(e.host_dir)) names->set_mode(e.dos_name, mode);
        }
        return DOS_OK;
    }

    int free_space(disk_free& out) override { return free_space_at(root_, out); }

    int free_space_of(const drive_path& dir, disk_free& out) override {
        std::string host_dir;
        if (int err = resolve_dir(dir, host_dir)) return err;
        return free_space_at(host_dir, out);
    }

    // The free and total space of the file system that holds host_dir.
    static int free_space_at(const std::string& host_dir, disk_free& out) {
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

    int open(const drive_path& path, open_mode mode, std::unique_ptr<drive_file>& out) override {
        if (path.empty()) return ERROR_ACCESS_DENIED;
        entry e;
        if (int err = resolve_entry(path, e)) return err;
        if (S_ISDIR(e.st.st_mode) || S_ISLNK(e.st.st_mode)) return ERROR_ACCESS_DENIED;
        int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
        if (mode == open_mode::read) {
            flags |= O_RDONLY;
        } else {
            if (natural_attributes(e.host_name, e.st) & ATTR_READ_ONLY) return ERROR_ACCESS_DENIED;
            flags |= (mode == open_mode::write) ? O_WRONLY : O_RDWR;
        }
        if (!S_ISREG(e.st.st_mode)) flags |= O_NONBLOCK;  // never hang on a FIFO
        const int fd = ::open(e.host_path.c_str(), flags);
        if (fd < 0) return dos_error_from_errno(errno, host_action::read);
        out = std::make_unique<host_file>(fd);
        return DOS_OK;
    }

    int create(const drive_path& path, std::unique_ptr<drive_file>& out) override {
        if (path.empty()) return ERROR_ACCESS_DENIED;
        const std::string& name = path.back();
        if (!is_valid_short_name(fold_upper(name))) return ERROR_PATH_NOT_FOUND;
        std::string host_dir;
        if (int err = resolve_dir(parent_of(path), host_dir)) return err;
        name_map* names = nullptr;
        if (int err = names_of(host_dir, names)) return err;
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
                pin(host_dir);
            }
        }
        if (fd < 0) return dos_error_from_errno(errno, host_action::write);
        out = std::make_unique<host_file>(fd);
        return DOS_OK;
    }

    int rename(const drive_path& from, const drive_path& to) override {
        if (from.empty() || to.empty()) return ERROR_ACCESS_DENIED;
        entry source;
        if (int err = resolve_entry(from, source)) return err;
        std::string target_dir;
        if (int err = resolve_dir(parent_of(to), target_dir)) return err;
        name_map* target_names = nullptr;
        if (int err = names_of(target_dir, target_names)) return err;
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
        forget(source, source.dos_name);
        if (S_ISDIR(source.st.st_mode)) drop_cached_tree(source.host_path);
        if (name_map* names = cached(target_dir)) {
            names->remove(to.back());
            names->add(target_host);
            pin(target_dir);
        }
        if (int err = sync_directory(target_dir)) return err;
        if (source.host_dir != target_dir) return sync_directory(source.host_dir);
        return DOS_OK;
    }

    bool dos_path_of_host(const std::string& host_path, drive_path& out) override {
        out.clear();
        std::string rest;
        if (root_ == "/") {
            if (host_path.empty() || host_path[0] != '/') return false;
            rest = host_path.substr(1);
        } else {
            if (host_path.compare(0, root_.size(), root_) != 0) return false;
            if (host_path.size() > root_.size() && host_path[root_.size()] != '/') return false;
            rest = host_path.size() > root_.size() ? host_path.substr(root_.size() + 1) : std::string();
        }
        std::string dir = root_;
        std::size_t start = 0;
        while (start < rest.size()) {
            std::size_t slash = rest.find('/', start);
            if (slash == std::string::npos) slash = rest.size();
            const std::string part = rest.substr(start, slash - start);
            start = slash + 1;
            if (part.empty()) continue;
            name_map* names = nullptr;
            if (names_of(dir, names) != DOS_OK) return false;
            const std::string* dos_name = names->dos_name(part);
            if (dos_name == nullptr) return false;
            out.push_back(*dos_name);
            dir = join_host(dir, part);
        }
        return true;
    }

private:
    struct entry {
        std::string host_dir;   // the directory holding it
        std::string host_name;  // its host name
        std::string dos_name;   // its DOS name in that directory
        std::string host_path;
        struct stat st {};
    };

    struct cached_names {
        std::shared_ptr<name_map> names;
        bool pinned = false;  // changed by this run: never re-read
        std::size_t counted = 0;  // its entries as counted in cached_entries_
    };

    // The directory last located, kept so that the files of one directory,
    // deleted one after another, are each found with one lookup. Valid while
    // generation equals cache_generation_ (nothing was let go of the cache).
    struct located_dir {
        drive_path dir;
        std::string host_dir;
        name_map* names = nullptr;
        std::uint64_t generation = 0;
        bool valid = false;
        bool pinned = false;  // pin() done for it
    };

    static drive_path parent_of(const drive_path& path) {
        return drive_path(path.begin(), path.end() - 1);
    }

    std::shared_ptr<name_map> shared_names(const std::string& host_dir) {
        auto it = cache_.find(host_dir);
        return it == cache_.end() ? nullptr : it->second.names;
    }

    name_map* cached(const std::string& host_dir) {
        auto it = cache_.find(host_dir);
        return it == cache_.end() ? nullptr : it->second.names.get();
    }

    void pin(const std::string& host_dir) {
        auto it = cache_.find(host_dir);
        if (it != cache_.end()) it->second.pinned = true;
    }

    void forget(const entry& e, const std::string& dos_name) {
        if (name_map* names = cached(e.host_dir)) names->remove(dos_name);
        pin(e.host_dir);
    }

    void drop_cached(const std::string& host_dir) {
        if (open_dir_path_ == host_dir) close_dir();
        auto it = cache_.find(host_dir);
        if (it == cache_.end()) return;
        cached_entries_ -= it->second.counted;
        cache_.erase(it);
        ++cache_generation_;
    }

    void drop_cached_tree(const std::string& host_dir) {
        const std::string prefix = host_dir + "/";
        if (open_dir_path_ == host_dir || open_dir_path_.compare(0, prefix.size(), prefix) == 0) close_dir();
        for (auto it = cache_.begin(); it != cache_.end();) {
            if (it->first == host_dir || it->first.compare(0, prefix.size(), prefix) == 0) {
                cached_entries_ -= it->second.counted;
                it = cache_.erase(it);
                ++cache_generation_;
            } else {
                ++it;
            }
        }
    }

    // The names of a host directory, read once and then kept: the names a
    // run has seen stay the same for the whole run. Directories the run has
    // not changed are let go when many are held, so memory follows the
    // largest directory rather than the whole tree.
    int names_of(const std::string& host_dir, name_map*& out) {
        if (name_map* names = cached(host_dir)) {
            out = names;
            return DOS_OK;
        }
        unique_fd dir_fd(::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (dir_fd.get() < 0) return dos_error_from_errno(errno, host_action::read);
        std::vector<std::string> host_names;
        if (int err = read_host_names(dir_fd.get(), last_directory_size_, host_names)) return err;
        // The next directory is taken to be about as large.
        note_directory_size(host_names.size());
        if (cached_entries_ > CACHE_LIMIT) {
            for (auto it = cache_.begin(); it != cache_.end();) {
                if (!it->second.pinned) {
                    cached_entries_ -= it->second.counted;
                    it = cache_.erase(it);
                    ++cache_generation_;
                } else {
                    ++it;
                }
            }
        }
        cached_names slot;
        slot.names = std::make_shared<name_map>(std::move(host_names));
        slot.counted = slot.names->size();
        cached_entries_ += slot.counted;
        out = slot.names.get();
        cache_.emplace(host_dir, std::move(slot));
        return DOS_OK;
    }

    // The host path of a directory of the drive; every step must be a real
    // directory, never a link.
    int resolve_dir(const drive_path& dir, std::string& host_dir) {
        host_dir = root_;
        for (const std::string& part : dir) {
            name_map* names = nullptr;
            if (int err = names_of(host_dir, names)) return err == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : err;
            const std::size_t index = names->find(part);
            if (index == name_map::npos) return ERROR_PATH_NOT_FOUND;
            std::string next = join_host(host_dir, names->host_at(index));
            if (cached(next) == nullptr) {
                struct stat st {};
                if (::lstat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
            }
            host_dir = std::move(next);
        }
        return DOS_OK;
    }

    // The directory made of the first count components of path, and its
    // names: as resolve_dir finds it, or as it was found last time.
    int locate_dir(const drive_path& path, std::size_t count, const std::string*& host_dir, name_map*& names) {
        if (!(memo_.valid && memo_.generation == cache_generation_ && memo_.dir.size() == count &&
              std::equal(memo_.dir.begin(), memo_.dir.end(), path.begin()))) {
            memo_.valid = false;
            memo_.pinned = false;
            memo_.dir.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(count));
            if (int err = resolve_dir(memo_.dir, memo_.host_dir)) return err;
            // names_of may let directories go; the generation is taken after.
            if (int err = names_of(memo_.host_dir, memo_.names)) return err;
            memo_.generation = cache_generation_;
            memo_.valid = true;
        }
        host_dir = &memo_.host_dir;
        names = memo_.names;
        return DOS_OK;
    }

    int resolve_entry(const drive_path& path, entry& e) {
        const std::string* host_dir = nullptr;
        name_map* names = nullptr;
        if (int err = locate_dir(path, path.size() - 1, host_dir, names)) return err;
        const std::size_t index = names->find(path.back());
        if (index == name_map::npos) return ERROR_FILE_NOT_FOUND;
        e.host_dir = *host_dir;
        e.host_name = names->host_at(index);
        e.dos_name = names->dos_at(index);
        e.host_path = join_host(e.host_dir, e.host_name);
        if (::lstat(e.host_path.c_str(), &e.st) != 0) return dos_error_from_errno(errno, host_action::lookup);
        names->set_mode_at(index, static_cast<unsigned>(e.st.st_mode));
        return DOS_OK;
    }

    // The directory the last deletion happened in, kept open: a walk deletes
    // the files of one directory after another, each looked up in it alone.
    // -1 when it cannot be opened.
    int open_dir(const std::string& host_dir) {
        if (open_dir_path_ != host_dir || open_dir_fd_.get() < 0) {
            open_dir_path_.clear();
            open_dir_fd_.reset(::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (open_dir_fd_.get() < 0) return -1;
            struct stat st {};
            if (::fstat(open_dir_fd_.get(), &st) != 0) {
                const int error = errno;
                open_dir_fd_.reset();
                errno = error;
                return -1;
            }
            open_dir_device_ = static_cast<std::uint64_t>(st.st_dev);
            open_dir_node_ = static_cast<std::uint64_t>(st.st_ino);
            open_dir_path_ = host_dir;
        }
        return open_dir_fd_.get();
    }

    // The directory kept open is let go when its path no longer names it.
    void close_dir() {
        open_dir_path_.clear();
        open_dir_fd_.reset();
    }

    static constexpr std::size_t CACHE_LIMIT = 65536;
    // The descriptors the listings' handles hold open: a few dozen, however
    // deep a walk goes.
    std::shared_ptr<handle_budget> budget_ = std::make_shared<handle_budget>(32);
    std::size_t last_directory_size_ = 16;
    std::string open_dir_path_;
    unique_fd open_dir_fd_;
    std::uint64_t open_dir_device_ = 0;  // what open_dir_fd_ designates
    std::uint64_t open_dir_node_ = 0;

    std::string root_;
    std::unordered_map<std::string, cached_names> cache_;
    std::size_t cached_entries_ = 0;
    std::uint64_t cache_generation_ = 0;
    located_dir memo_;
};

// An entry of the listing is looked at once more, without following a link,
// right before it goes: only what is still the entry listed (its identity
// and its type) is deleted or removed. ERROR_ACCESS_DENIED when it is not,
// or when the listed directory can no longer be reached as it was.
int host_listing::look_again(const std::string& dos_name, std::uint64_t device, std::uint64_t node,
                             int& dir_fd, std::size_t& index, struct stat& st) {
    if (int err = handle_->fd(dir_fd)) return err == ERROR_DIRECTORY_CHANGED ? ERROR_ACCESS_DENIED : err;
    index = names_->find_dos(dos_name);
    if (index == name_map::npos) return ERROR_FILE_NOT_FOUND;
    if (::fstatat(dir_fd, names_->host_at(index).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return dos_error_from_errno(errno, host_action::lookup);
    const auto listed_mode = static_cast<mode_t>(names_->mode_at(index));
    if (static_cast<std::uint64_t>(st.st_dev) != device || static_cast<std::uint64_t>(st.st_ino) != node ||
        (listed_mode != 0 && (listed_mode & S_IFMT) != (st.st_mode & S_IFMT)))
        return ERROR_ACCESS_DENIED;
    return DOS_OK;
}

// A listed file: the read-only rule is judged on what is there now.
int host_listing::delete_file(const std::string& dos_name, std::uint64_t device, std::uint64_t node) {
    int dir_fd = -1;
    std::size_t index = 0;
    struct stat st;  // filled by the call
    if (int err = look_again(dos_name, device, node, dir_fd, index, st)) return err;
    const std::string& host_name = names_->host_at(index);
    if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;  // read-only
    if (::unlinkat(dir_fd, host_name.c_str(), 0) != 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : dos_error_from_errno(errno, host_action::write);
    names_->remove_at(index);
    note_change();
    return DOS_OK;
}

// The names of a directory the drive keeps by its path are kept as they are
// for the rest of the run once a file of it has gone through its listing.
void host_listing::note_change() {
    if (!change_noted_ && !cached_dir_.empty()) {
        owner_.listed_file_deleted(cached_dir_, names_.get());
        change_noted_ = true;
    }
}

// The host path of an entry, for the drive's path-keyed records: "" when
// the directory has no path the host would accept.
std::string host_listing::entry_path(const std::string& host_name) const {
    const std::string dir = cached_dir_.empty() ? handle_->host_path() : cached_dir_;
    return dir.empty() ? std::string() : join_host(dir, host_name);
}

// A listed directory, removed by its name relative to the directory listed.
// The host refuses one that is not empty.
int host_listing::remove_directory(const std::string& dos_name, std::uint64_t device, std::uint64_t node) {
    int dir_fd = -1;
    std::size_t index = 0;
    struct stat st;  // filled by the call
    if (int err = look_again(dos_name, device, node, dir_fd, index, st)) {
        // A name that leads to something else now (a link, a file or
        // another directory) is not the directory the walk emptied.
        return err == ERROR_ACCESS_DENIED ? ERROR_DIRECTORY_CHANGED : err;
    }
    const std::string host_name = names_->host_at(index);
    if (!S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    if (::unlinkat(dir_fd, host_name.c_str(), AT_REMOVEDIR) != 0) {
        const int error = errno;
        // Another program has put an entry in it since it was read: its
        // names are read again at its next listing, which shows that entry.
        if (error == ENOTEMPTY || error == EEXIST) {
            if (const std::string path = entry_path(host_name); !path.empty()) owner_.forget_names_of(path);
        }
        return dos_error_from_errno(error, host_action::write);
    }
    if (const std::string path = entry_path(host_name); !path.empty()) owner_.listed_directory_removed(path);
    names_->remove_at(index);
    note_change();
    return DOS_OK;
}

// A listed entry's attributes, changed through the listed directory and
// only while the name still designates the entry listed.
int host_listing::set_attributes(const std::string& dos_name, std::uint64_t device, std::uint64_t node,
                                 unsigned attributes) {
    int dir_fd = -1;
    if (int err = handle_->fd(dir_fd)) return err == ERROR_DIRECTORY_CHANGED ? ERROR_ACCESS_DENIED : err;
    const std::size_t index = names_->find_dos(dos_name);
    if (index == name_map::npos) return ERROR_FILE_NOT_FOUND;
    struct stat expect {};
    expect.st_dev = static_cast<dev_t>(device);
    expect.st_ino = static_cast<ino_t>(node);
    unsigned mode = 0;
    if (int err = set_attributes_at(dir_fd, names_->host_at(index), attributes, &expect, mode)) return err;
    if (mode != 0) names_->set_mode_at(index, mode);
    note_change();
    return DOS_OK;
}

// A listed subdirectory, opened by its name from the listed directory
// without following a link, must be the directory listed; its names are
// read through that descriptor.
int host_listing::list_child(const std::string& dos_name, std::uint64_t device, std::uint64_t node,
                             std::vector<dir_item>& out, std::shared_ptr<drive_listing>& kept) {
    kept.reset();
    out.clear();
    int parent_fd = -1;
    if (int err = handle_->fd(parent_fd)) return err;
    const std::size_t index = names_->find_dos(dos_name);
    if (index == name_map::npos) return ERROR_PATH_NOT_FOUND;
    const std::string host_name = names_->host_at(index);
    unique_fd child_fd(::openat(parent_fd, host_name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child_fd.get() < 0) {
        if (errno == ENOENT) return ERROR_PATH_NOT_FOUND;
        if (errno == ELOOP || errno == ENOTDIR) return ERROR_DIRECTORY_CHANGED;
        return dos_error_from_errno(errno, host_action::lookup);
    }
    struct stat self {};
    if (::fstat(child_fd.get(), &self) != 0) return dos_error_from_errno(errno, host_action::read);
    if (static_cast<std::uint64_t>(self.st_dev) != device || static_cast<std::uint64_t>(self.st_ino) != node)
        return ERROR_DIRECTORY_CHANGED;
    std::vector<std::string> host_names;
    if (int err = read_host_names(child_fd.get(), owner_.directory_size_hint(), host_names)) return err;
    owner_.note_directory_size(host_names.size());
    auto names = std::make_shared<name_map>(std::move(host_names));
    const int fd = child_fd.get();
    auto handle = host_dir_handle::child(handle_, host_name, child_fd.release(), device, node);
    if (int err = list_entries(fd, {}, self, true, *names, out)) return err;
    kept = std::make_shared<host_listing>(owner_, std::move(names), std::move(handle), std::string());
    return DOS_OK;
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
