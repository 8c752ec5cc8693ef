// Messages about faults: they go to standard error, after standard output
// has been flushed so that a terminal shows both in the order written; and
// the reason texts of DOS error codes.
#pragma once

#include <string>

namespace toolkit {

// Formats like printf and writes the text to standard error, flushing
// standard output first.
void report_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes text to standard error, flushing standard output first (questions
// and their scope lines).
void write_to_console(const std::string& text);

// The reason of a DOS error code in lower case, for "...: reason"
// ("access denied", "read fault", "path not found"; "error N" when the code
// has no text of its own).
std::string dos_error_reason(int code);

// The result of an operation that can fail: DOS_OK (0) or a DOS error code.
struct [[nodiscard]] dos_result {
    int code = 0;
    bool ok() const { return code == 0; }
};

}  // namespace toolkit
