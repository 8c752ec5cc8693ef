#include "dos/host/errors.h"

#include <cerrno>

#include "dos/base/codes.h"

namespace dos {

int dos_error_from_errno(int error_number, host_action which) {
    switch (error_number) {
        case ENOENT:
            return which == host_action::lookup ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ERROR_WRITE_FAULT;
        case EIO:
            return which == host_action::write ? ERROR_WRITE_FAULT : ERROR_READ_FAULT;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case EBUSY:
            // A directory another file system is mounted on, or one the
            // host holds otherwise: not a matter of permission.
            return ERROR_BUSY;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

}  // namespace dos
