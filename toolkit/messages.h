// Messages about faults: they go to standard error, after standard output
// has been flushed so that a terminal shows both in the order written; and
// the reason texts of DOS error codes.
#pragma once

#include <string>

#include "dos/dos.h"

namespace toolkit {

// Formats like printf and writes the text to standard error, flushing
// standard output first.
void report_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes text to standard error, flushing standard output first (questions
// and their scope lines).
void write_to_console(const std::string& text);

// The reason of a DOS error in lower case, for "...: reason" ("access
// denied", "read fault", "path not found"; "error N" when the code has no
// text of its own).
std::string dos_error_reason(dos::error code);

}  // namespace toolkit
