// DOS attributes of host entries: what the file type, the permission bits
// and the name give, overridden by the hidden, system and archive bits that
// DOS-aware software stores in the user.DOSATTRIB extended attribute.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "dos/base/codes.h"

namespace dos {

// The attributes the host itself gives an entry. A directory is a directory
// (hidden when its name begins with a dot) and nothing else: the host's write
// bit on a directory is no DOS attribute, and it holds no archive bit.
unsigned natural_attributes(const std::string& host_name, const struct stat& st);

// The attributes of the entries of one directory, read one entry after
// another.
class attribute_reader {
public:
    // host_dir: the directory's host path, "" for a directory reached by
    // handle (held by reference: it must outlive the reader); dir_fd: its
    // descriptor, -1 when it is not open.
    attribute_reader(const std::string& host_dir, int dir_fd) : host_dir_(host_dir), dir_fd_(dir_fd) {}

    // The attributes of the entry host_name, whose status (not following a
    // link) is st. A stored user.DOSATTRIB decides the hidden, system and
    // archive bits of a file, and the hidden and system bits of a directory,
    // which never carries archive (a dot-name directory whose attribute says
    // 0x20 is not hidden).
    unsigned of(const std::string& host_name, const struct stat& st);

private:
    bool read_stored(const std::string& host_name, unsigned& bits);
    const std::string& entry_path(const std::string& host_name);

    const std::string& host_dir_;
    int dir_fd_;
    // The directory's path and a "/", then the last entry's name: the
    // directory's part is written once for all its entries.
    std::string entry_path_;
    std::size_t dir_part_length_ = 0;
};

// Sets the DOS attributes of the entry host_name of the directory open as
// dir_fd. The entry is opened once, by its name in its directory and
// without following a link; its type, its mode and the change all go
// through that one handle, so nothing swapped in meanwhile is touched.
// expect, when given, is the identity (device, inode) the entry must have.
// mode_set receives the new permission mode of a file whose mode was set (0
// otherwise).
error set_attributes_at(int dir_fd, const std::string& host_name, unsigned attributes, const struct stat* expect,
                      unsigned& mode_set);

}  // namespace dos
