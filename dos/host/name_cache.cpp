#include "dos/host/name_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dos/base/codes.h"
#include "dos/host/errors.h"

namespace dos {

std::string join_host(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

int read_host_names(int dir_fd, std::size_t expected, std::vector<std::string>& out) {
    out.clear();
    const int read_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (read_fd < 0) return dos_error_from_errno(errno, host_action::read);
    DIR* dir = ::fdopendir(read_fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(read_fd);
        return dos_error_from_errno(error, host_action::read);
    }
    out.reserve(expected);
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

int name_cache::names_of(const std::string& host_dir, name_map*& out) {
    if (name_map* names = held(host_dir)) {
        out = names;
        return DOS_OK;
    }
    unique_fd dir_fd(::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() < 0) return dos_error_from_errno(errno, host_action::read);
    std::vector<std::string> host_names;
    if (int err = read_host_names(dir_fd.get(), expected_names_, host_names)) return err;
    note_names_read(host_names.size());
    if (held_entries_ > HELD_ENTRIES_LIMIT) {
        for (auto it = by_dir_.begin(); it != by_dir_.end();) {
            if (!it->second.pinned) {
                held_entries_ -= it->second.counted;
                it = by_dir_.erase(it);
                ++drop_count_;
            } else {
                ++it;
            }
        }
    }
    held_names read;
    read.names = std::make_shared<name_map>(std::move(host_names));
    read.counted = read.names->size();
    held_entries_ += read.counted;
    out = read.names.get();
    by_dir_.emplace(host_dir, std::move(read));
    return DOS_OK;
}

name_map* name_cache::held(const std::string& host_dir) {
    auto it = by_dir_.find(host_dir);
    return it == by_dir_.end() ? nullptr : it->second.names.get();
}

std::shared_ptr<name_map> name_cache::held_shared(const std::string& host_dir) {
    auto it = by_dir_.find(host_dir);
    return it == by_dir_.end() ? nullptr : it->second.names;
}

void name_cache::pin(const std::string& host_dir) {
    auto it = by_dir_.find(host_dir);
    if (it != by_dir_.end()) it->second.pinned = true;
}

void name_cache::pin_if_held(const std::string& host_dir, const name_map* names) {
    auto it = by_dir_.find(host_dir);
    if (it != by_dir_.end() && it->second.names.get() == names) it->second.pinned = true;
}

void name_cache::remove_name(const std::string& host_dir, const std::string& dos_name) {
    if (name_map* names = held(host_dir)) names->remove(dos_name);
    pin(host_dir);
}

void name_cache::drop(const std::string& host_dir) {
    if (kept_dir_path_ == host_dir) let_go_kept_dir();
    auto it = by_dir_.find(host_dir);
    if (it == by_dir_.end()) return;
    held_entries_ -= it->second.counted;
    by_dir_.erase(it);
    ++drop_count_;
}

void name_cache::drop_tree(const std::string& host_dir) {
    const std::string prefix = host_dir + "/";
    if (kept_dir_path_ == host_dir || kept_dir_path_.compare(0, prefix.size(), prefix) == 0) let_go_kept_dir();
    for (auto it = by_dir_.begin(); it != by_dir_.end();) {
        if (it->first == host_dir || it->first.compare(0, prefix.size(), prefix) == 0) {
            held_entries_ -= it->second.counted;
            it = by_dir_.erase(it);
            ++drop_count_;
        } else {
            ++it;
        }
    }
}

int name_cache::kept_dir_fd(const std::string& host_dir) {
    if (kept_dir_path_ != host_dir || kept_dir_.get() < 0) {
        kept_dir_path_.clear();
        kept_dir_.reset(::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (kept_dir_.get() < 0) return -1;
        kept_dir_path_ = host_dir;
    }
    return kept_dir_.get();
}

void name_cache::let_go_kept_dir() {
    kept_dir_path_.clear();
    kept_dir_.reset();
}

}  // namespace dos
