/*
 * Walks DOS paths down a host drive one directory at a time. open_dir opens the root by its real
 * path, then opens each component with openat from the descriptor before it, never following a
 * link. After each step it re-reads that directory's names to map the next DOS name to its host
 * name. resolve_entry uses open_dir for every component but the last and then stats that last
 * entry within the directory it reached.
 */
#include "dos/host/path_resolver.h"

#include <fcntl.h>

#include <cerrno>
#include <vector>

#include "dos/base/codes.h"
#include "dos/host/errors.h"

namespace dos {

namespace {

error read_names(int dir_fd, std::unique_ptr<name_map>& out) {
    std::vector<std::string> host_names;
    if (error err = read_host_names(dir_fd, 16, host_names); err != error::none) return err;
    out = std::make_unique<name_map>(std::move(host_names));
    return error::none;
}

}  // namespace

error path_resolver::open_dir(const drive_path& path, std::size_t count, opened_dir& out) {
    // Every step after the root refuses links, so a link swapped in fails with ELOOP.
    constexpr int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    out.fd.reset(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (out.fd.get() < 0) return dos_error_from_errno(errno, host_action::read);
    if (error err = read_names(out.fd.get(), out.names); err != error::none) return err;
    // A count of 0 leaves out holding the root and its names.
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t index = out.names->find(path[k]);
        if (index == name_map::npos) return error::path_not_found;
        const int next = ::openat(out.fd.get(), out.names->host_at(index).c_str(), flags);
        if (next < 0) {
            // A link or a file where a directory was named leads nowhere.
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return error::path_not_found;
            return dos_error_from_errno(errno, host_action::lookup);
        }
        out.fd.reset(next);
        // Each level's map replaces the previous one; open_dir uses no cache, so every call reads
        // every directory on the way.
        if (error err = read_names(out.fd.get(), out.names); err != error::none) return err;
    }
    return error::none;
}

error path_resolver::resolve_entry(const drive_path& path, resolved_entry& out) {
    // path must not be empty, since its last component is the entry itself.
    if (error err = open_dir(path, path.size() - 1, out.dir); err != error::none) return err;
    out.index = out.dir.names->find(path.back());
    if (out.index == name_map::npos) return error::file_not_found;
    out.host_name = out.dir.names->host_at(out.index);
    if (::fstatat(out.dir.fd.get(), out.host_name.c_str(), &out.st, AT_SYMLINK_NOFOLLOW) != 0)
        return dos_error_from_errno(errno, host_action::lookup);
    return error::none;
}

}  // namespace dos
