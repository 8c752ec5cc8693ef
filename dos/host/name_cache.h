// The names of the host directories a drive has read by their host paths
// (the shell's working directory and the entries of PATH, translated to DOS
// paths at start-up), kept so that each is read once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dos/base/codes.h"
#include "dos/base/short_names.h"

namespace dos {

// The host path of the entry name of directory dir, in the one form the
// cache keys its directories by.
std::string join_host(const std::string& dir, const std::string& name);

// The host names of the directory open as dir_fd ("." and ".." left out),
// read through a descriptor of its own. expected: how many names to reserve
// space for. A directory that cannot be read whole is an error, not a
// shorter one.
// types, when given, receives the file type of each name as the directory
// read gives it (S_IFDIR, S_IFREG, ...; 0 when the file system does not
// say).
error read_host_names(int dir_fd, std::size_t expected, std::vector<std::string>& out,
                    std::vector<unsigned>* types = nullptr);

class name_cache {
public:
    name_cache() = default;
    name_cache(const name_cache&) = delete;
    name_cache& operator=(const name_cache&) = delete;

    // The names of host_dir, read the first time they are asked for. They
    // are let go when many names are held, so memory follows the largest
    // directory rather than the whole tree.
    error names_of(const std::string& host_dir, name_map*& out);
    // How many names the next directory read is expected to hold: about as
    // many as the last one.
    std::size_t expected_names() const { return expected_names_; }
    void note_names_read(std::size_t count) { expected_names_ = count + count / 8 + 8; }

private:
    struct held_names {
        std::unique_ptr<name_map> names;
        std::size_t counted = 0;  // its entries as counted in held_entries_
    };

    static constexpr std::size_t HELD_ENTRIES_LIMIT = 65536;
    std::unordered_map<std::string, held_names> by_dir_;
    std::size_t held_entries_ = 0;
    std::size_t expected_names_ = 16;
};

}  // namespace dos
