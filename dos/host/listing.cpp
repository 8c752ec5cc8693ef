#include "dos/host/listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <unordered_set>

#include "dos/base/codes.h"
#include "dos/base/dos_time.h"
#include "dos/base/name_match.h"
#include "dos/base/short_names.h"
#include "dos/host/attributes.h"
#include "dos/host/errors.h"
#include "dos/host/name_cache.h"
#include "dos/host/unique_fd.h"

namespace dos {

void fill_disk_free(std::uint64_t block, std::uint64_t total, std::uint64_t available, disk_free& out) {
    if (block >= 512 && block % 512 == 0 && block / 512 <= UINT32_MAX) {
        out.bytes_per_sector = 512;
        out.sectors_per_cluster = static_cast<std::uint32_t>(block / 512);
    } else {
        out.bytes_per_sector = block > 0 && block <= UINT32_MAX ? static_cast<std::uint32_t>(block) : 512;
        out.sectors_per_cluster = 1;
    }
    out.total_clusters = total;
    out.free_clusters = available;
}

namespace {

// Fills item, a fresh entry, as the entry host_name of the directory that
// attributes reads.
void fill_item(dir_entry& item, const std::string& dos_name, const std::string& host_name, const struct stat& st,
               attribute_reader& attributes, dos_time_converter& times, bool long_name = true) {
    item.name = dos_name;
    item.attributes = static_cast<std::uint8_t>(attributes.of(host_name, st));
    times.convert(st.st_mtime, item.date, item.time);
    item.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    item.ref.device = static_cast<std::uint64_t>(st.st_dev);
    item.ref.node = static_cast<std::uint64_t>(st.st_ino);
    // What the file system allocated, as du counts it: a sparse file takes
    // less than its size, a short symbolic link nothing. A directory takes 0.
    item.allocated_known = true;
    item.allocated = S_ISDIR(st.st_mode) || st.st_blocks <= 0 ? 0 : static_cast<std::uint64_t>(st.st_blocks) * 512u;
    if (long_name) item.long_name = host_name;
}

// The ref of the entry at index of a listing's names.
void place_item(dir_entry& item, std::size_t index, std::uint32_t listing) {
    item.ref.place = static_cast<std::uint32_t>(index + 1);
    item.ref.listing = listing;
}

// A directory as the "." and ".." entries and the root show it: the
// directory bit alone, whatever the host stores for it.
dir_entry directory_item(const char* dos_name, const struct stat& st) {
    dir_entry item;
    item.name = dos_name;
    item.attributes = ATTR_DIRECTORY;
    to_dos_date_time(st.st_mtime, item.date, item.time);
    item.ref.device = static_cast<std::uint64_t>(st.st_dev);
    item.ref.node = static_cast<std::uint64_t>(st.st_ino);
    return item;
}

// The entries of a host directory as they are asked for: "." and ".."
// first in a subdirectory, then each name of names that is still there and
// that request asks for, looked up relative to the directory (whose handle
// gives its descriptor at each step). A name the request's filter refuses is
// not looked at at all, unless it may be a directory the request keeps (its
// type from the directory read, or unknown); a file the request lets come
// unlooked is given by name alone. One that has gone meanwhile is left out
// (and no longer counted by names); one that cannot be looked at ends the
// listing with its error, so that nothing unreadable passes for absent.
class host_list_cursor final : public listing_cursor {
public:
    host_list_cursor(std::shared_ptr<host_dir_handle> dir_handle, const struct stat& self, bool subdirectory,
                     std::shared_ptr<name_map> names, std::uint32_t listing, const list_request& request)
        : dir_handle_(std::move(dir_handle)),
          self_(self),
          dots_left_(subdirectory ? 2 : 0),
          names_(std::move(names)),
          listing_(listing),
          request_(request) {}

    error next(dir_entry& out) override {
        if (dots_left_ > 0) {
            out = directory_item(dots_left_-- == 2 ? "." : "..", self_);
            return error::none;
        }
        name_map& names = *names_;
        const std::vector<std::uint32_t>& order = names.dos_order();
        while (at_ < order.size()) {
            const std::uint32_t index = order[at_++];
            if (!names.live_at(index)) continue;
            const std::string& host_name = names.host_at(index);
            const bool wanted = request_.filter == nullptr || request_.filter->wanted(names.dos_at(index), host_name);
            const unsigned type = names.mode_at(index) & S_IFMT;
            if (!wanted && (!request_.keep_directories || (type != 0 && type != S_IFDIR))) continue;
            if (wanted && request_.look_later && type != 0 && type != S_IFDIR) {
                out.name = names.dos_at(index);
                if (request_.long_names) out.long_name = host_name;
                out.looked = false;
                place_item(out, index, listing_);
                return error::none;
            }
            int dir_fd = -1;
            if (error err = dir_handle_->fd(dir_fd); err != error::none) return err;
            struct stat st;  // filled by the call
            if (::fstatat(dir_fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) {
                    names.remove_at(index);
                    continue;
                }
                return dos_error_from_errno(errno, host_action::read);
            }
            names.set_mode_at(index, static_cast<unsigned>(st.st_mode));
            if (!wanted && !S_ISDIR(st.st_mode)) continue;
            attribute_reader attributes(no_path_, dir_fd);
            fill_item(out, names.dos_at(index), host_name, st, attributes, times_, request_.long_names);
            place_item(out, index, listing_);
            return error::none;
        }
        return error::no_more_files;
    }

    std::size_t remaining_hint() const override {
        return static_cast<std::size_t>(dots_left_) + (names_->dos_order().size() - at_);
    }

private:
    std::shared_ptr<host_dir_handle> dir_handle_;
    struct stat self_;
    int dots_left_;
    std::shared_ptr<name_map> names_;
    std::uint32_t listing_;  // which reading of the directory's names they are
    std::size_t at_ = 0;  // the next place in the names' DOS-name order (which never changes once read)
    list_request request_;
    const std::string no_path_;  // entries are looked up through the descriptor
    dos_time_converter times_;
};

// A host directory held by its handle. Its names are read through that
// handle when it is listed (or a name is first looked up in it) and kept: a
// listed entry is known by its place among those names (its ref), so a
// listed file is unlinked by the host name its DOS name stood for, relative
// to that very directory, and a listed subdirectory is entered or removed
// from it, without any name being looked up again. A walk keeps the
// directories of a whole branch, as deep as the tree goes; the handles keep
// a bounded number of descriptors open between them.
class host_listing : public drive_listing {
public:
    host_listing(std::shared_ptr<host_dir_handle> dir_handle, const struct stat& self, bool root,
                 change_policy policy)
        : dir_handle_(std::move(dir_handle)), self_(self), root_(root), policy_(policy) {}

    entry_ref self() const override {
        return entry_ref{static_cast<std::uint64_t>(self_.st_dev), static_cast<std::uint64_t>(self_.st_ino), 0, 0};
    }
    error open_list(const list_request& request, std::unique_ptr<listing_cursor>& out) override;
    error look(dir_entry& entry) override;
    error find(const std::string& name, name_kind kind, bool want_directory, dir_entry& out) override;
    error still_holds(const entry_ref& ref) override;
    error open_child(const entry_ref& ref, std::shared_ptr<drive_listing>& out) override;
    error delete_file(const entry_ref& ref, bool just_looked, claim_conflict& conflict) override;
    error remove_directory(const entry_ref& ref, overwrite_schedule* schedule, claim_conflict& conflict,
                         error& overwrite_failure) override;
    error set_attributes(const entry_ref& ref, unsigned attributes) override;
    error is_empty(bool listed, bool& empty) override;
    error free_space(disk_free& out) override;
    bool is_host_root() override;

private:
    // The names of the directory, read through its handle: afresh, or
    // only when none have been read yet.
    error read_names(int& dir_fd);
    error names(int& dir_fd);
    // The index among the names of the entry ref designates, while those
    // are still the names it was listed from: error::directory_changed when
    // the names have been read again since, error::file_not_found when the
    // entry has gone.
    error index_of(const entry_ref& ref, int& dir_fd, std::size_t& index);
    // The entry is looked at once more, without following a link: only what
    // is still the entry listed (its identity and its type) may be acted on.
    // error::directory_changed when it is not.
    error look_again(const entry_ref& ref, int& dir_fd, std::size_t& index, struct stat& st);

    std::shared_ptr<host_dir_handle> dir_handle_;
    struct stat self_;
    bool root_;
    std::shared_ptr<name_map> names_;
    std::uint32_t listing_ = 0;  // counts the readings of the names
    change_policy policy_;
    // In a rehearsal: the entries (by index) whose read-only bit a change
    // cleared, which is kept here instead of on the host.
    std::unordered_set<std::size_t> rehearsed_writable_;
    bool rehearsing() const { return policy_ == change_policy::rehearse; }
};

error host_listing::read_names(int& dir_fd) {
    if (error err = dir_handle_->fd(dir_fd); err != error::none) return err;
    std::vector<std::string> host_names;
    std::vector<unsigned> types;
    if (error err = read_host_names(dir_fd, names_ ? names_->size() + 8 : 16, host_names, &types); err != error::none) return err;
    names_ = std::make_shared<name_map>(std::move(host_names), std::move(types));
    ++listing_;
    return error::none;
}

error host_listing::names(int& dir_fd) {
    if (!names_) return read_names(dir_fd);
    return dir_handle_->fd(dir_fd);
}

error host_listing::index_of(const entry_ref& ref, int& dir_fd, std::size_t& index) {
    if (error err = names(dir_fd); err != error::none) return err;
    if (ref.place == 0) return error::file_not_found;  // no entry a listing gave
    if (ref.listing != listing_) return error::directory_changed;
    index = ref.place - 1;
    if (index >= names_->dos_order().size()) return error::directory_changed;
    if (!names_->live_at(index)) return error::file_not_found;
    return error::none;
}

error host_listing::look_again(const entry_ref& ref, int& dir_fd, std::size_t& index, struct stat& st) {
    if (error err = index_of(ref, dir_fd, index); err != error::none) return err;
    if (::fstatat(dir_fd, names_->host_at(index).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            names_->remove_at(index);
            return error::file_not_found;
        }
        return dos_error_from_errno(errno, host_action::lookup);
    }
    const auto listed_mode = static_cast<mode_t>(names_->mode_at(index));
    if (static_cast<std::uint64_t>(st.st_dev) != ref.device || static_cast<std::uint64_t>(st.st_ino) != ref.node ||
        (listed_mode != 0 && (listed_mode & S_IFMT) != (st.st_mode & S_IFMT)))
        return error::directory_changed;
    return error::none;
}

error host_listing::open_list(const list_request& request, std::unique_ptr<listing_cursor>& out) {
    int dir_fd = -1;
    if (error err = read_names(dir_fd); err != error::none) return err;
    out = std::make_unique<host_list_cursor>(dir_handle_, self_, !root_, names_, listing_, request);
    return error::none;
}

error host_listing::look(dir_entry& entry) {
    int dir_fd = -1;
    std::size_t index = 0;
    if (error err = index_of(entry.ref, dir_fd, index); err != error::none) return err;
    const std::string& host_name = names_->host_at(index);
    struct stat st;  // filled by the call
    if (::fstatat(dir_fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            names_->remove_at(index);
            return error::file_not_found;
        }
        return dos_error_from_errno(errno, host_action::lookup);
    }
    names_->set_mode_at(index, static_cast<unsigned>(st.st_mode));
    const std::string no_path;
    attribute_reader attributes(no_path, dir_fd);
    dos_time_converter times;
    // The look gives what may have changed; the long name the listing gave stays.
    fill_item(entry, names_->dos_at(index), host_name, st, attributes, times, false);
    entry.looked = true;
    return error::none;
}

// A name looked up as the user typed it: the host entry of exactly that
// name first, then the entry of that DOS name (8.3 name or alias, letters
// in any case), then the one host name that equals it without regard to
// ASCII case. With long names: the host entry of exactly that name first,
// then the one entry whose host name or DOS name answers to it as a
// pattern with long names compares them (dos::long_pattern: every
// letter's case, canonical equivalence). With want_directory only
// directories count. Two candidates of the same rank make the name
// ambiguous. A name the drive showed (kind dos) is a DOS name and nothing
// else.
error host_listing::find(const std::string& name, name_kind kind, bool want_directory, dir_entry& out) {
    int dir_fd = -1;
    if (error err = names(dir_fd); err != error::none) return err;
    struct stat st {};
    // Whether the entry at index is one the lookup may take: still there,
    // and a directory when one is wanted.
    const auto fits = [&](std::size_t index) {
        if (index == name_map::npos || !names_->live_at(index)) return false;
        if (::fstatat(dir_fd, names_->host_at(index).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        names_->set_mode_at(index, static_cast<unsigned>(st.st_mode));
        return !want_directory || S_ISDIR(st.st_mode);
    };
    std::size_t found = name_map::npos;
    const bool typed = kind != name_kind::dos;
    if (typed && fits(names_->find_host(name))) found = names_->find_host(name);
    if (found == name_map::npos && kind == name_kind::typed_long) {
        const long_pattern wanted = long_pattern::literal_name(name);
        for (const std::uint32_t index : names_->dos_order()) {
            if (!names_->live_at(index) || !wanted.matches_entry(names_->dos_at(index), names_->host_at(index))) continue;
            if (!fits(index)) continue;
            if (found != name_map::npos) return error::ambiguous_name;
            found = index;
        }
    } else if (found == name_map::npos) {
        const std::size_t by_dos = names_->find_dos(upper_ascii(name));
        if (fits(by_dos)) found = by_dos;
    }
    if (found == name_map::npos && kind == name_kind::typed) {
        std::vector<std::size_t> like;
        names_->find_host_folded(name, like, false);
        for (const std::size_t index : like) {
            if (!fits(index)) continue;
            if (found != name_map::npos) return error::ambiguous_name;
            found = index;
        }
    }
    if (found == name_map::npos) return error::file_not_found;
    if (::fstatat(dir_fd, names_->host_at(found).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return dos_error_from_errno(errno, host_action::lookup);
    names_->set_mode_at(found, static_cast<unsigned>(st.st_mode));
    const std::string no_path;  // reached by handle
    attribute_reader attributes(no_path, dir_fd);
    dos_time_converter times;
    out = dir_entry{};
    fill_item(out, names_->dos_at(found), names_->host_at(found), st, attributes, times);
    place_item(out, found, listing_);
    return error::none;
}

error host_listing::still_holds(const entry_ref& ref) {
    int dir_fd = -1;
    std::size_t index = 0;
    struct stat st {};
    if (error err = look_again(ref, dir_fd, index, st); err != error::none)
        return err == error::file_not_found ? error::directory_changed : err;
    return S_ISDIR(st.st_mode) ? error::none : error::directory_changed;
}

// A listed file: the read-only rule is judged on what is there now (the
// look just before, or one more look here).
error host_listing::delete_file(const entry_ref& ref, bool just_looked, claim_conflict&) {
    int dir_fd = -1;
    std::size_t index = 0;
    struct stat st {};
    if (just_looked) {
        if (error err = index_of(ref, dir_fd, index); err != error::none) return err;
        st.st_mode = static_cast<mode_t>(names_->mode_at(index));
    } else if (error err = look_again(ref, dir_fd, index, st); err != error::none) {
        return err;
    }
    const std::string& host_name = names_->host_at(index);
    if (S_ISDIR(st.st_mode)) return error::access_denied;
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0 && rehearsed_writable_.count(index) == 0)
        return error::access_denied;  // read-only
    if (rehearsing()) {
        names_->remove_at(index);
        return error::none;
    }
    if (::unlinkat(dir_fd, host_name.c_str(), 0) != 0)
        return errno == ENOENT ? error::file_not_found : dos_error_from_errno(errno, host_action::write);
    names_->remove_at(index);
    return error::none;
}

// A listed directory, removed by its name relative to the directory listed.
// The host refuses one that is not empty. A host drive has no volume below
// it: a removal with an overwrite is refused.
error host_listing::remove_directory(const entry_ref& ref, overwrite_schedule* schedule, claim_conflict&,
                                   error& overwrite_failure) {
    overwrite_failure = error::none;
    if (schedule != nullptr) return error::sector_not_found;
    int dir_fd = -1;
    std::size_t index = 0;
    struct stat st;  // filled by the call
    if (error err = look_again(ref, dir_fd, index, st); err != error::none)
        return err == error::file_not_found ? error::path_not_found : err;
    if (!S_ISDIR(st.st_mode)) return error::directory_changed;
    // A rehearsal trusts the emptiness its caller saw in the directory's own
    // listing (every delete in it rehearsed too).
    if (rehearsing()) {
        names_->remove_at(index);
        return error::none;
    }
    if (::unlinkat(dir_fd, names_->host_at(index).c_str(), AT_REMOVEDIR) != 0)
        return dos_error_from_errno(errno, host_action::write);
    names_->remove_at(index);
    return error::none;
}

// A listed entry's attributes, changed through the listed directory and
// only while the name still designates the entry listed.
error host_listing::set_attributes(const entry_ref& ref, unsigned attributes) {
    int dir_fd = -1;
    std::size_t index = 0;
    if (error err = index_of(ref, dir_fd, index); err != error::none) return err;
    if (rehearsing()) {
        // Only the read-only bit decides a later delete.
        if (attributes & ATTR_READ_ONLY)
            rehearsed_writable_.erase(index);
        else
            rehearsed_writable_.insert(index);
        return error::none;
    }
    struct stat expect {};
    expect.st_dev = static_cast<dev_t>(ref.device);
    expect.st_ino = static_cast<ino_t>(ref.node);
    unsigned mode = 0;
    if (error err = set_attributes_at(dir_fd, names_->host_at(index), attributes, &expect, mode); err != error::none) return err;
    if (mode != 0) names_->set_mode_at(index, mode);
    return error::none;
}

error host_listing::is_empty(bool listed, bool& empty) {
    int dir_fd = -1;
    if (listed && names_) {
        empty = names_->size() == 0;
        return error::none;
    }
    if (error err = dir_handle_->fd(dir_fd); err != error::none) return err;
    std::vector<std::string> host_names;
    if (error err = read_host_names(dir_fd, 16, host_names); err != error::none) return err;
    empty = host_names.empty();
    return error::none;
}

error host_listing::free_space(disk_free& out) {
    int dir_fd = -1;
    if (error err = dir_handle_->fd(dir_fd); err != error::none) return err;
    struct statvfs vfs {};
    if (::fstatvfs(dir_fd, &vfs) != 0) return dos_error_from_errno(errno, host_action::read);
    fill_disk_free(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize, vfs.f_blocks, vfs.f_bavail, out);
    return error::none;
}

bool host_listing::is_host_root() {
    struct stat host_root {};
    if (::stat("/", &host_root) != 0) return false;
    return host_root.st_dev == self_.st_dev && host_root.st_ino == self_.st_ino;
}

// A listed subdirectory, opened by its name from the listed directory
// without following a link, must be the directory listed.
error host_listing::open_child(const entry_ref& ref, std::shared_ptr<drive_listing>& out) {
    out.reset();
    int parent_fd = -1;
    std::size_t index = 0;
    if (error err = index_of(ref, parent_fd, index); err != error::none) return err == error::file_not_found ? error::path_not_found : err;
    // An entry listed as something else is no directory to enter.
    if (const auto listed_mode = static_cast<mode_t>(names_->mode_at(index)); listed_mode != 0 && !S_ISDIR(listed_mode))
        return error::path_not_found;
    const std::string host_name = names_->host_at(index);
    unique_fd child_fd(::openat(parent_fd, host_name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child_fd.get() < 0) {
        if (errno == ENOENT) return error::path_not_found;
        if (errno == ELOOP || errno == ENOTDIR) return error::directory_changed;
        return dos_error_from_errno(errno, host_action::lookup);
    }
    struct stat self {};
    if (::fstat(child_fd.get(), &self) != 0) return dos_error_from_errno(errno, host_action::read);
    if (static_cast<std::uint64_t>(self.st_dev) != ref.device || static_cast<std::uint64_t>(self.st_ino) != ref.node)
        return error::directory_changed;
    auto handle = host_dir_handle::child(dir_handle_, host_name, child_fd.release(), ref.device, ref.node);
    out = std::make_shared<host_listing>(std::move(handle), self, false, policy_);
    return error::none;
}

}  // namespace

error open_host_root(const std::string& root, const std::shared_ptr<handle_budget>& budget, change_policy policy,
                     std::shared_ptr<drive_listing>& out) {
    out.reset();
    unique_fd dir_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() < 0) return dos_error_from_errno(errno, host_action::read);
    struct stat self {};
    if (::fstat(dir_fd.get(), &self) != 0) return dos_error_from_errno(errno, host_action::read);
    auto handle = host_dir_handle::at_path(budget, root, dir_fd.release(), static_cast<std::uint64_t>(self.st_dev),
                                           static_cast<std::uint64_t>(self.st_ino));
    out = std::make_shared<host_listing>(std::move(handle), self, true, policy);
    return error::none;
}

}  // namespace dos
