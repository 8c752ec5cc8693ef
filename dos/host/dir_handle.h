// Directories of a host drive held by handle, as a walk reaches them: each
// subdirectory is opened from its parent's descriptor by its name, without
// following a link, and must be the directory (device and inode) that the
// parent's listing showed. Only a bounded number of descriptors stay open;
// a directory whose descriptor was let go is opened again through ".." of
// a subdirectory still open (a walk climbing back up), or else from the
// nearest open ancestor down, one step at a time; either way it must be the
// directory first opened (device and inode), it is never reached by a path
// that could lead elsewhere, and the host's path length never limits it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "dos/base/codes.h"

namespace dos {

class host_dir_handle;

// The descriptors the handles of one drive hold open, the least recently
// used let go first.
class handle_budget {
public:
    explicit handle_budget(std::size_t limit) : limit_(limit) {}
    handle_budget(const handle_budget&) = delete;
    handle_budget& operator=(const handle_budget&) = delete;

private:
    friend class host_dir_handle;
    void let_go_until_below_limit();
    std::size_t limit_;
    std::list<host_dir_handle*> open_;  // most recently used first
};

class host_dir_handle {
public:
    // A directory reached by its host path (the top of a walk, from a path
    // the user typed), open as fd (O_PATH, taken over) with identity st_dev
    // and st_ino. Opened again by that path, and refused when the path
    // leads to another directory then.
    static std::shared_ptr<host_dir_handle> at_path(const std::shared_ptr<handle_budget>& budget,
                                                    std::string host_path, int fd, std::uint64_t device,
                                                    std::uint64_t node);
    // The subdirectory name (a host name) of parent, open as fd (taken
    // over) with its identity. Opened again from parent.
    static std::shared_ptr<host_dir_handle> child(const std::shared_ptr<host_dir_handle>& parent, std::string name,
                                                  int fd, std::uint64_t device, std::uint64_t node);

    ~host_dir_handle();
    host_dir_handle(const host_dir_handle&) = delete;
    host_dir_handle& operator=(const host_dir_handle&) = delete;

    // The directory's descriptor (O_PATH: for lookups relative to it), open
    // again when it was let go. 0 or a DOS code: error::directory_changed
    // when a step leads to another directory or to a link now, else the
    // host's error as a DOS code. Valid until the next call on any handle
    // of the drive.
    [[nodiscard]] error fd(int& out);

    // The directory's host path, for the drive's path-keyed records: ""
    // when it would be longer than the host accepts (nothing keyed by a
    // path can then be about it).
    std::string host_path() const;

private:
    host_dir_handle(std::shared_ptr<handle_budget> budget, std::shared_ptr<host_dir_handle> parent, std::string name,
                    std::uint64_t device, std::uint64_t node)
        : budget_(std::move(budget)), parent_(std::move(parent)), name_(std::move(name)), device_(device),
          node_(node) {}
    void adopt(int fd);
    void let_go();
    error reopen();
    bool path_into(std::string& out) const;

    std::shared_ptr<handle_budget> budget_;
    std::shared_ptr<host_dir_handle> parent_;  // null for a directory reached by its path
    std::string name_;                         // host name in the parent, or the host path
    std::uint64_t device_;
    std::uint64_t node_;
    int fd_ = -1;
    // The subdirectory opened from it last, while that one lives: the way
    // back up to it (see reopen).
    host_dir_handle* last_child_ = nullptr;
    std::list<host_dir_handle*>::iterator in_budget_{};
    friend class handle_budget;
};

}  // namespace dos
