#include "dos/host/listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "dos/base/codes.h"
#include "dos/base/dos_time.h"
#include "dos/base/short_names.h"
#include "dos/host/attributes.h"
#include "dos/host/errors.h"
#include "dos/host/name_cache.h"
#include "dos/host/unique_fd.h"

namespace dos {
namespace {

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

// A directory a host drive listed: its names and its handle, so that a
// listed file is unlinked by its host name relative to that very directory,
// and a listed subdirectory is entered or removed from it, never through a
// path that may lead elsewhere now. A walk keeps the listings of a whole
// branch, as deep as the tree goes; the handles keep a bounded number of
// descriptors open between them.
class host_listing : public drive_listing {
public:
    // path_in_cache: the path under which the drive's cache holds names (the
    // listing of a typed path), "" for a directory reached by handle.
    host_listing(name_cache& cache, std::shared_ptr<name_map> names, std::shared_ptr<host_dir_handle> dir_handle,
                 std::string path_in_cache)
        : cache_(cache), names_(std::move(names)), dir_handle_(std::move(dir_handle)),
          path_in_cache_(std::move(path_in_cache)) {}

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
    void pin_names();
    std::string entry_path(const std::string& host_name) const;
    int find_as_listed(const std::string& dos_name, std::uint64_t device, std::uint64_t node, int& dir_fd,
                       std::size_t& index, struct stat& st);

    name_cache& cache_;
    std::shared_ptr<name_map> names_;
    std::shared_ptr<host_dir_handle> dir_handle_;
    std::string path_in_cache_;
    bool names_pinned_ = false;
};

// An entry of the listing is looked at once more, without following a link,
// right before it goes: only what is still the entry listed (its identity
// and its type) is deleted or removed. ERROR_ACCESS_DENIED when it is not,
// or when the listed directory can no longer be reached as it was.
int host_listing::find_as_listed(const std::string& dos_name, std::uint64_t device, std::uint64_t node,
                                 int& dir_fd, std::size_t& index, struct stat& st) {
    if (int err = dir_handle_->fd(dir_fd)) return err == ERROR_DIRECTORY_CHANGED ? ERROR_ACCESS_DENIED : err;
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
    if (int err = find_as_listed(dos_name, device, node, dir_fd, index, st)) return err;
    const std::string& host_name = names_->host_at(index);
    if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;  // read-only
    if (::unlinkat(dir_fd, host_name.c_str(), 0) != 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : dos_error_from_errno(errno, host_action::write);
    names_->remove_at(index);
    pin_names();
    return DOS_OK;
}

// The names of a directory the cache holds by its path are kept as they are
// for the rest of the run once an entry of it has changed through its
// listing.
void host_listing::pin_names() {
    if (!names_pinned_ && !path_in_cache_.empty()) {
        cache_.pin_if_held(path_in_cache_, names_.get());
        names_pinned_ = true;
    }
}

// The host path of an entry, for the cache's path-keyed records: "" when
// the directory has no path the host would accept.
std::string host_listing::entry_path(const std::string& host_name) const {
    const std::string dir = path_in_cache_.empty() ? dir_handle_->host_path() : path_in_cache_;
    return dir.empty() ? std::string() : join_host(dir, host_name);
}

// A listed directory, removed by its name relative to the directory listed.
// The host refuses one that is not empty.
int host_listing::remove_directory(const std::string& dos_name, std::uint64_t device, std::uint64_t node) {
    int dir_fd = -1;
    std::size_t index = 0;
    struct stat st;  // filled by the call
    if (int err = find_as_listed(dos_name, device, node, dir_fd, index, st)) {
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
            if (const std::string path = entry_path(host_name); !path.empty()) cache_.drop(path);
        }
        return dos_error_from_errno(error, host_action::write);
    }
    if (const std::string path = entry_path(host_name); !path.empty()) cache_.drop(path);
    names_->remove_at(index);
    pin_names();
    return DOS_OK;
}

// A listed entry's attributes, changed through the listed directory and
// only while the name still designates the entry listed.
int host_listing::set_attributes(const std::string& dos_name, std::uint64_t device, std::uint64_t node,
                                 unsigned attributes) {
    int dir_fd = -1;
    if (int err = dir_handle_->fd(dir_fd)) return err == ERROR_DIRECTORY_CHANGED ? ERROR_ACCESS_DENIED : err;
    const std::size_t index = names_->find_dos(dos_name);
    if (index == name_map::npos) return ERROR_FILE_NOT_FOUND;
    struct stat expect {};
    expect.st_dev = static_cast<dev_t>(device);
    expect.st_ino = static_cast<ino_t>(node);
    unsigned mode = 0;
    if (int err = set_attributes_at(dir_fd, names_->host_at(index), attributes, &expect, mode)) return err;
    if (mode != 0) names_->set_mode_at(index, mode);
    pin_names();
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
    if (int err = dir_handle_->fd(parent_fd)) return err;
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
    if (int err = read_host_names(child_fd.get(), cache_.expected_names(), host_names)) return err;
    cache_.note_names_read(host_names.size());
    auto names = std::make_shared<name_map>(std::move(host_names));
    const int fd = child_fd.get();
    auto handle = host_dir_handle::child(dir_handle_, host_name, child_fd.release(), device, node);
    if (int err = list_entries(fd, {}, self, true, *names, out)) return err;
    kept = std::make_shared<host_listing>(cache_, std::move(names), std::move(handle), std::string());
    return DOS_OK;
}

}  // namespace

int list_host_directory(path_resolver& paths, const std::shared_ptr<handle_budget>& budget, const drive_path& dir,
                        std::vector<dir_item>& out, std::shared_ptr<drive_listing>* kept) {
    const std::string* host_dir = nullptr;
    name_map* names = nullptr;
    if (int err = paths.locate_dir(dir, dir.size(), host_dir, names)) return err;
    unique_fd dir_fd(::open(host_dir->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir_fd.get() < 0) return dos_error_from_errno(errno, host_action::read);
    struct stat self {};
    if (::fstat(dir_fd.get(), &self) != 0) return dos_error_from_errno(errno, host_action::read);
    if (int err = list_entries(dir_fd.get(), *host_dir, self, !dir.empty(), *names, out)) return err;
    if (kept != nullptr) {
        if (std::shared_ptr<name_map> held = paths.cache().held_shared(*host_dir)) {
            auto handle = host_dir_handle::at_path(budget, *host_dir, dir_fd.release(),
                                                   static_cast<std::uint64_t>(self.st_dev),
                                                   static_cast<std::uint64_t>(self.st_ino));
            *kept = std::make_shared<host_listing>(paths.cache(), std::move(held), std::move(handle), *host_dir);
        }
    }
    return DOS_OK;
}

int stat_host_entry(path_resolver& paths, const drive_path& path, dir_item& out) {
    if (path.empty()) {
        struct stat st {};
        if (::lstat(paths.root().c_str(), &st) != 0) return dos_error_from_errno(errno, host_action::read);
        out = directory_item("", st);
        return DOS_OK;
    }
    resolved_entry entry;
    if (int err = paths.resolve_entry(path, entry)) return err;
    attribute_reader attributes(entry.host_dir, -1);
    dos_time_converter times;
    out = dir_item{};
    fill_item(out, entry.dos_name, entry.host_name, entry.st, attributes, times);
    return DOS_OK;
}

}  // namespace dos
