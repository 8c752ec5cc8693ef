// Fault messages on standard error and the reason texts of DOS error codes.
#include "toolkit/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "dos/dos.h"

namespace toolkit {

void report_error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fflush(stdout);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void write_to_console(const std::string& text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string dos_error_reason(int code) {
    switch (code) {
    case dos::ERROR_FILE_NOT_FOUND: return "file not found";
    case dos::ERROR_PATH_NOT_FOUND: return "path not found";
    case dos::ERROR_TOO_MANY_OPEN_FILES: return "too many open files";
    case dos::ERROR_ACCESS_DENIED: return "access denied";
    case dos::ERROR_INVALID_HANDLE: return "invalid handle";
    case dos::ERROR_NOT_ENOUGH_MEMORY: return "not enough memory";
    case dos::ERROR_INVALID_ACCESS: return "invalid access";
    case dos::ERROR_INVALID_DRIVE: return "invalid drive";
    case dos::ERROR_CURRENT_DIRECTORY: return "it is the current directory";
    case dos::ERROR_NOT_SAME_DEVICE: return "not the same device";
    case dos::ERROR_NO_MORE_FILES: return "no more files";
    case dos::ERROR_WRITE_PROTECT: return "write protected";
    case dos::ERROR_SECTOR_NOT_FOUND: return "sector not found";
    case dos::ERROR_GENERAL_FAILURE: return "general failure";
    case dos::ERROR_SHARING_VIOLATION: return "sharing violation";
    case dos::ERROR_FILE_EXISTS: return "file exists";
    case dos::ERROR_READ_FAULT: return "read fault";
    case dos::ERROR_WRITE_FAULT: return "write fault";
    case dos::ERROR_BUSY: return "busy";
    case dos::ERROR_DIRECTORY_CHANGED: return "changed while it was being read";
    case dos::ERROR_AMBIGUOUS_NAME: return "more than one entry has that name";
    case dos::ERROR_CROSS_LINKED: return "its clusters are shared with another entry";
    default: return "error " + std::to_string(code);
    }
}

}  // namespace toolkit
