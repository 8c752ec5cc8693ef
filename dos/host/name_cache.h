// The names of the host directories a drive has read, kept by their host
// paths: a run sees the same names in a directory from its start to its end,
// so an alias it showed stays valid while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dos/base/short_names.h"
#include "dos/host/unique_fd.h"

namespace dos {

// The host path of the entry name of directory dir, in the one form the
// cache keys its directories by.
std::string join_host(const std::string& dir, const std::string& name);

// The host names of the directory open as dir_fd ("." and ".." left out),
// read through a descriptor of its own. expected: how many names to reserve
// space for. A directory that cannot be read whole is an error, not a
// shorter one.
int read_host_names(int dir_fd, std::size_t expected, std::vector<std::string>& out);

class name_cache {
public:
    name_cache() = default;
    name_cache(const name_cache&) = delete;
    name_cache& operator=(const name_cache&) = delete;

    // The names of host_dir, read the first time they are asked for. The
    // directories the run has not changed are let go when many names are
    // held, so memory follows the largest directory rather than the whole
    // tree.
    int names_of(const std::string& host_dir, name_map*& out);
    // The names held for host_dir, nullptr when none are (nothing is read).
    name_map* held(const std::string& host_dir);
    std::shared_ptr<name_map> held_shared(const std::string& host_dir);

    // Keeps the names held for host_dir for the rest of the run: the run
    // changed the directory, and the names read again could differ from
    // the ones it has shown.
    void pin(const std::string& host_dir);
    // pin, when the names held for host_dir are still names.
    void pin_if_held(const std::string& host_dir, const name_map* names);
    // The entry dos_name of host_dir has gone.
    void remove_name(const std::string& host_dir, const std::string& dos_name);
    // Lets go the names of host_dir, or of host_dir and every directory
    // below it: they are read again when next asked for.
    void drop(const std::string& host_dir);
    void drop_tree(const std::string& host_dir);
    // How many directories have been let go: a name_map* taken from the
    // cache stays valid while this is unchanged.
    std::uint64_t drop_count() const { return drop_count_; }

    // How many names the next directory read is expected to hold: about as
    // many as the last one.
    std::size_t expected_names() const { return expected_names_; }
    void note_names_read(std::size_t count) { expected_names_ = count + count / 8 + 8; }

    // The descriptor of host_dir (O_PATH), kept open from one call to the
    // next: a walk deletes the files of one directory after another, each
    // looked up in it alone. It is let go when the names of host_dir are,
    // since its path may name another directory then. -1, with errno set,
    // when it cannot be opened.
    int kept_dir_fd(const std::string& host_dir);

private:
    struct held_names {
        std::shared_ptr<name_map> names;
        bool pinned = false;      // changed by this run: kept when many names are held
        std::size_t counted = 0;  // its entries as counted in held_entries_
    };

    void let_go_kept_dir();

    static constexpr std::size_t HELD_ENTRIES_LIMIT = 65536;
    std::unordered_map<std::string, held_names> by_dir_;
    std::size_t held_entries_ = 0;
    std::uint64_t drop_count_ = 0;
    std::size_t expected_names_ = 16;
    std::string kept_dir_path_;
    unique_fd kept_dir_;
};

}  // namespace dos
