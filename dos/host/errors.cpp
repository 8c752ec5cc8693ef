/*
 * Maps a host errno to the nearest DOS error code; the action being done picks the answer where
 * one number fits more than one meaning.
 */
#include "dos/host/errors.h"

#include <cerrno>

#include "dos/base/codes.h"

namespace dos {

error dos_error_from_errno(int error_number, host_action which) {
    switch (error_number) {
        case ENOENT:
            // A missing last component is a missing file only for a lookup; during a read or write
            // the same errno is reported as a missing path.
            return which == host_action::lookup ? error::file_not_found : error::path_not_found;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return error::path_not_found;
        case EMFILE:
        case ENFILE:
            return error::too_many_open_files;
        case ENOMEM:
            return error::not_enough_memory;
        case EBADF:
            return error::invalid_handle;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return error::write_fault;
        case EIO:
            return which == host_action::write ? error::write_fault : error::read_fault;
        case EXDEV:
            return error::not_same_device;
        case EEXIST:
            return error::file_exists;
        case EROFS:
            return error::write_protect;
        case EBUSY:
            // A directory another file system is mounted on, or one the
            // host holds otherwise: not a matter of permission.
            return error::busy;
        default:
            // Every number not listed above falls here, EACCES and EPERM among them.
            return error::access_denied;
    }
}

}  // namespace dos
