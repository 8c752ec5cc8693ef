#include "dos/host/dir_handle.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/base/codes.h"
#include "dos/host/errors.h"

namespace dos {

void handle_budget::let_go_until_below_limit() {
    while (!open_.empty() && open_.size() >= limit_) open_.back()->let_go();
}

std::shared_ptr<host_dir_handle> host_dir_handle::at_path(const std::shared_ptr<handle_budget>& budget,
                                                          std::string host_path, int fd, std::uint64_t device,
                                                          std::uint64_t node) {
    std::shared_ptr<host_dir_handle> h(new host_dir_handle(budget, nullptr, std::move(host_path), device, node));
    h->adopt(fd);
    return h;
}

std::shared_ptr<host_dir_handle> host_dir_handle::child(const std::shared_ptr<host_dir_handle>& parent,
                                                        std::string name, int fd, std::uint64_t device,
                                                        std::uint64_t node) {
    std::shared_ptr<host_dir_handle> h(new host_dir_handle(parent->budget_, parent, std::move(name), device, node));
    h->adopt(fd);
    parent->last_child_ = h.get();
    return h;
}

host_dir_handle::~host_dir_handle() {
    if (parent_ && parent_->last_child_ == this) parent_->last_child_ = nullptr;
    let_go();
}

void host_dir_handle::adopt(int fd) {
    budget_->let_go_until_below_limit();
    fd_ = fd;
    budget_->open_.push_front(this);
    in_budget_ = budget_->open_.begin();
}

void host_dir_handle::let_go() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    budget_->open_.erase(in_budget_);
}

error host_dir_handle::fd(int& out) {
    if (fd_ >= 0) {
        // Used again: the last to be let go.
        if (in_budget_ != budget_->open_.begin()) budget_->open_.splice(budget_->open_.begin(), budget_->open_, in_budget_);
        out = fd_;
        return error::none;
    }
    if (error err = reopen(); err != error::none) return err;
    out = fd_;
    return error::none;
}

// Opens the directory again: from the parent's descriptor by its name, or
// by its path; either way without following a link at the last step, and
// checked to be the directory first opened.
error host_dir_handle::reopen() {
    int fd = -1;
    constexpr int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // A walk climbing back up a deep tree needs each directory again while
    // its subdirectory is still open: it is reached from there by "..",
    // one open a level rather than a walk down from the nearest open
    // ancestor, and checked like any other reopening.
    if (last_child_ != nullptr && last_child_->fd_ >= 0) {
        fd = ::openat(last_child_->fd_, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device_ &&
                static_cast<std::uint64_t>(st.st_ino) == node_) {
                adopt(fd);
                return error::none;
            }
            ::close(fd);
        }
    }
    if (parent_) {
        int parent_fd = -1;
        if (error err = parent_->fd(parent_fd); err != error::none) return err;
        fd = ::openat(parent_fd, name_.c_str(), flags);
    } else {
        fd = ::open(name_.c_str(), flags);
    }
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) return error::directory_changed;
        return dos_error_from_errno(errno, host_action::lookup);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int cause = errno;
        ::close(fd);
        return dos_error_from_errno(cause, host_action::read);
    }
    if (static_cast<std::uint64_t>(st.st_dev) != device_ || static_cast<std::uint64_t>(st.st_ino) != node_) {
        ::close(fd);
        return error::directory_changed;
    }
    adopt(fd);
    return error::none;
}

bool host_dir_handle::path_into(std::string& out) const {
    if (parent_) {
        if (!parent_->path_into(out)) return false;
        if (out != "/") out += '/';
    }
    out += name_;
    return out.size() < PATH_MAX;
}

std::string host_dir_handle::host_path() const {
    std::string out;
    if (!path_into(out)) return {};
    return out;
}

}  // namespace dos
