#include "dos/host/path_resolver.h"

#include <algorithm>
#include <cerrno>

#include "dos/base/codes.h"
#include "dos/host/errors.h"

namespace dos {

int path_resolver::resolve_dir(const drive_path& dir, std::string& host_dir) {
    host_dir = root_;
    for (const std::string& part : dir) {
        name_map* names = nullptr;
        if (int err = cache_.names_of(host_dir, names)) return err == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : err;
        const std::size_t index = names->find(part);
        if (index == name_map::npos) return ERROR_PATH_NOT_FOUND;
        std::string next = join_host(host_dir, names->host_at(index));
        // A directory whose names are held was a directory when they were
        // read.
        if (cache_.held(next) == nullptr) {
            struct stat st {};
            if (::lstat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
        }
        host_dir = std::move(next);
    }
    return DOS_OK;
}

int path_resolver::locate_dir(const drive_path& path, std::size_t count, const std::string*& host_dir,
                              name_map*& names) {
    located_dir& last = last_located_;
    if (!(last.valid && last.drop_count == cache_.drop_count() && last.dir.size() == count &&
          std::equal(last.dir.begin(), last.dir.end(), path.begin()))) {
        last.valid = false;
        last.names_pinned = false;
        last.dir.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(count));
        if (int err = resolve_dir(last.dir, last.host_dir)) return err;
        // names_of may let directories go; the count is taken after.
        if (int err = cache_.names_of(last.host_dir, last.names)) return err;
        last.drop_count = cache_.drop_count();
        last.valid = true;
    }
    host_dir = &last.host_dir;
    names = last.names;
    return DOS_OK;
}

int path_resolver::resolve_entry(const drive_path& path, resolved_entry& out) {
    const std::string* host_dir = nullptr;
    name_map* names = nullptr;
    if (int err = locate_dir(path, path.size() - 1, host_dir, names)) return err;
    const std::size_t index = names->find(path.back());
    if (index == name_map::npos) return ERROR_FILE_NOT_FOUND;
    out.host_dir = *host_dir;
    out.host_name = names->host_at(index);
    out.dos_name = names->dos_at(index);
    out.host_path = join_host(out.host_dir, out.host_name);
    if (::lstat(out.host_path.c_str(), &out.st) != 0) return dos_error_from_errno(errno, host_action::lookup);
    names->set_mode_at(index, static_cast<unsigned>(out.st.st_mode));
    return DOS_OK;
}

void path_resolver::pin_located_dir() {
    if (last_located_.names_pinned) return;
    cache_.pin(last_located_.host_dir);
    last_located_.names_pinned = true;
}

}  // namespace dos
