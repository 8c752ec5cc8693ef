/*
 * Reads the names of host directories and keeps them per host path. read_host_names lists a
 * directory through a fresh descriptor of its own, so the caller's descriptor (an O_PATH one from
 * path_resolver) is never read or moved. name_cache::names_of builds on it: a path already held is
 * answered from the map; otherwise the directory is opened by path, read, counted and stored. Each
 * name_map belongs to the cache, and clearing the cache destroys it, so a pointer from names_of
 * must not be kept across a later call.
 */
#include "dos/host/name_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/base/codes.h"
#include "dos/host/errors.h"
#include "dos/host/unique_fd.h"

namespace dos {

// The root gets no doubled slash: "/" and "a" give "/a", "/x" and "a" give "/x/a".
std::string join_host(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

namespace {

// Turns a dirent d_type into its S_IF* mode bits; DT_UNKNOWN and any other value give 0.
unsigned type_of(unsigned char d_type) {
    switch (d_type) {
    case DT_DIR: return S_IFDIR;
    case DT_REG: return S_IFREG;
    case DT_LNK: return S_IFLNK;
    case DT_FIFO: return S_IFIFO;
    case DT_SOCK: return S_IFSOCK;
    case DT_CHR: return S_IFCHR;
    case DT_BLK: return S_IFBLK;
    default: return 0;
    }
}

}  // namespace

error read_host_names(int dir_fd, std::size_t expected, std::vector<std::string>& out, std::vector<unsigned>* types) {
    out.clear();
    if (types != nullptr) {
        types->clear();
        types->reserve(expected);
    }
    // A new descriptor on "." is needed because fdopendir takes ownership of the one it is given
    // and dir_fd may be O_PATH, which cannot be read.
    const int read_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (read_fd < 0) return dos_error_from_errno(errno, host_action::read);
    DIR* dir = ::fdopendir(read_fd);
    if (dir == nullptr) {
        // errno is saved before close can change it.
        const int cause = errno;
        ::close(read_fd);
        return dos_error_from_errno(cause, host_action::read);
    }
    out.reserve(expected);
    // readdir ends with errno unchanged at the end, set on a read fault.
    int read_error = 0;
    for (;;) {
        // errno is cleared before each call so that a null return can tell the end of the
        // directory from a read fault.
        errno = 0;
        const struct dirent* d = ::readdir(dir);
        if (d == nullptr) {
            read_error = errno;
            break;
        }
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        out.emplace_back(name);
        if (types != nullptr) types->push_back(type_of(d->d_type));
    }
    ::closedir(dir);
    if (read_error != 0) return dos_error_from_errno(read_error, host_action::read);
    return error::none;
}

error name_cache::names_of(const std::string& host_dir, name_map*& out) {
    if (auto it = by_dir_.find(host_dir); it != by_dir_.end()) {
        out = it->second.names.get();
        return error::none;
    }
    unique_fd dir_fd(::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() < 0) return dos_error_from_errno(errno, host_action::read);
    std::vector<std::string> host_names;
    if (error err = read_host_names(dir_fd.get(), expected_names_, host_names); err != error::none) return err;
    // The next read's estimate follows this one: 100 names give 100 + 12 + 8 = 120.
    note_names_read(host_names.size());
    // The check comes before this directory is added, so the held count can pass the limit by one
    // directory before everything is dropped at once.
    if (held_entries_ > HELD_ENTRIES_LIMIT) {
        by_dir_.clear();
        held_entries_ = 0;
    }
    held_names read;
    read.names = std::make_unique<name_map>(std::move(host_names));
    read.counted = read.names->size();
    held_entries_ += read.counted;
    out = read.names.get();
    by_dir_.emplace(host_dir, std::move(read));
    return error::none;
}

}  // namespace dos
