// Fault messages on standard error and the reason texts of DOS error codes.
#include "toolkit/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "dos/dos.h"

namespace toolkit {

// Standard output is flushed before the text goes to standard error, so that what was printed
// earlier shows first on a terminal that shows both streams. No line end is added: each format
// carries its own "\n".
void report_error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fflush(stdout);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// Unlike report_error, the bytes go out as given with no formatting, so a "%" in text stays
// literal and embedded zero bytes are written too.
void write_to_console(const std::string& text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Codes the switch does not give a text of their own, and any value it does not name, fall through
// to "error N", where N is the number dos::code_of gives for the code.
std::string dos_error_reason(dos::error code) {
    switch (code) {
    case dos::error::file_not_found: return "file not found";
    case dos::error::path_not_found: return "path not found";
    case dos::error::too_many_open_files: return "too many open files";
    case dos::error::access_denied: return "access denied";
    case dos::error::invalid_handle: return "invalid handle";
    case dos::error::not_enough_memory: return "not enough memory";
    case dos::error::invalid_access: return "invalid access";
    case dos::error::invalid_drive: return "invalid drive";
    case dos::error::current_directory: return "it is the current directory";
    case dos::error::not_same_device: return "not the same device";
    case dos::error::no_more_files: return "no more files";
    case dos::error::write_protect: return "write protected";
    case dos::error::sector_not_found: return "sector not found";
    case dos::error::general_failure: return "general failure";
    case dos::error::sharing_violation: return "sharing violation";
    case dos::error::file_exists: return "file exists";
    case dos::error::read_fault: return "read fault";
    case dos::error::write_fault: return "write fault";
    case dos::error::busy: return "busy";
    case dos::error::directory_changed: return "changed while it was being read";
    case dos::error::ambiguous_name: return "more than one entry has that name";
    case dos::error::cross_linked: return "its clusters are shared with another entry";
    case dos::error::interrupted: return "interrupted";
    // These three have no reason text and take the numeric form below.
    case dos::error::none:
    case dos::error::invalid_function:
    case dos::error::no_current_directory:
        break;
    }
    return "error " + std::to_string(dos::code_of(code));
}

}  // namespace toolkit
