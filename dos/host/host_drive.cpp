// Host drives: a host directory shown as a DOS drive. Names are mapped to 8.3
// (short_names.h), attributes come from the file type, permission bits and
// the user.DOSATTRIB extended attribute (attributes.h), and symbolic links
// are never followed: a link is a file of its own.
#include "dos/host/host_drive.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dos/base/codes.h"
#include "dos/base/drive.h"
#include "dos/host/dir_handle.h"
#include "dos/host/errors.h"
#include "dos/host/file_operations.h"
#include "dos/host/listing.h"
#include "dos/host/name_cache.h"
#include "dos/host/path_resolver.h"

namespace dos {
namespace {

// The free and total space of the file system that holds host_dir.
error free_space_at(const std::string& host_dir, disk_free& out) {
    struct statvfs vfs {};
    if (::statvfs(host_dir.c_str(), &vfs) != 0) return dos_error_from_errno(errno, host_action::read);
    // f_frsize is the unit of f_blocks and f_bavail; when a file system reports it as zero,
    // f_bsize is used instead.
    fill_disk_free(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize, vfs.f_blocks, vfs.f_bavail, out);
    return error::none;
}

class host_drive : public drive, public host_tree {
public:
    host_drive(std::string root, change_policy policy) : paths_(std::move(root)), policy_(policy) {}

    const std::string& root() const override { return paths_.root(); }
    host_tree* host() override { return this; }

    error open_root(std::shared_ptr<drive_listing>& out) override {
        return open_host_root(paths_.root(), budget_, policy_, out);
    }

    error open(const drive_path& path, open_mode mode, std::unique_ptr<drive_file>& out) override {
        return open_host_file(paths_, path, mode, out);
    }
    error create(const drive_path& path, std::unique_ptr<drive_file>& out) override {
        return create_host_file(paths_, path, out);
    }
    error rename(const drive_path& from, const drive_path& to) override { return rename_host_entry(paths_, from, to); }

    error free_space(disk_free& out) override { return free_space_at(paths_.root(), out); }

    bool dos_path_of(const std::string& host_path, drive_path& out) override;

private:
    path_resolver paths_;
    change_policy policy_;
    // The descriptors the listings' handles hold open: a few dozen, however
    // deep a walk goes.
    std::shared_ptr<handle_budget> budget_ = std::make_shared<handle_budget>(32);
};

// Turns a host path under the root into DOS names, one component at a time, through each
// directory's cached name map; false when the path lies outside the root or some component has no
// DOS name. For root /srv/c, /srv/c/Docs/Report.txt gives the two DOS names the maps hold for Docs
// and Report.txt.
bool host_drive::dos_path_of(const std::string& host_path, drive_path& out) {
    out.clear();
    const std::string& root = paths_.root();
    std::string rest;
    // The root "/" needs its own case: every absolute path lies below it, and dropping the leading
    // slash leaves the rest.
    if (root == "/") {
        if (host_path.empty() || host_path[0] != '/') return false;
        rest = host_path.substr(1);
    } else {
        if (host_path.compare(0, root.size(), root) != 0) return false;
        // A string prefix alone is not enough: /srv/cd starts with /srv/c but is not below it, so
        // the next character must be a slash.
        if (host_path.size() > root.size() && host_path[root.size()] != '/') return false;
        rest = host_path.size() > root.size() ? host_path.substr(root.size() + 1) : std::string();
    }
    std::string dir = root;
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        const std::string part = rest.substr(start, slash - start);
        start = slash + 1;
        // Empty parts from doubled or trailing slashes are skipped.
        if (part.empty()) continue;
        name_map* names = nullptr;
        // Each step reads or reuses the names of the directory reached so far; a directory that
        // cannot be read ends the translation with false.
        if (paths_.cache().names_of(dir, names) != error::none) return false;
        const std::string* dos_name = names->dos_name(part);
        if (dos_name == nullptr) return false;
        out.push_back(*dos_name);
        dir = join_host(dir, part);
    }
    return true;
}

}  // namespace

std::unique_ptr<drive> make_host_drive(const std::string& host_dir, std::string& why, change_policy policy) {
    // realpath resolves links and dots once, so the root stays a canonical host path from here on;
    // its buffer is malloc'd, hence the free.
    char* real = ::realpath(host_dir.c_str(), nullptr);
    if (real == nullptr) {
        why = std::strerror(errno);
        return nullptr;
    }
    std::string root(real);
    std::free(real);
    struct stat st {};
    // stat follows a link here, so a root given through a link is judged by the directory it leads
    // to.
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = "not a directory";
        return nullptr;
    }
    // Read and search permission are both needed to list the root and reach its entries.
    if (::access(root.c_str(), R_OK | X_OK) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    // A path that passes every check becomes a drive whose descriptor budget and name cache start
    // empty.
    return std::make_unique<host_drive>(root, policy);
}

}  // namespace dos
