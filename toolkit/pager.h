// Paged output: "-- More --" after every page of screen lines.
#pragma once

#include <string>

namespace toolkit {

// Pausing after each page: on by default and with "/pause", off with
// "/nopause".
void set_paging(bool on);

// Writes text to standard output. When the console lets it pause (see
// pager_console), counts the screen lines the text fills and, after every
// page (the screen's rows less one), shows "-- More --" on standard error and
// waits for a key. Otherwise the text goes out as it is: nothing in a file or
// pipe but the text itself.
void paged_print(const std::string& text);

// Formats like printf (no length limit) and hands the result to paged_print.
void paged_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats like printf into a string of any length.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How many times the pager has waited at "-- More --" since the start: a
// caller that must know whether time passed for the user between two
// points (a look at a file and its delete) compares two readings.
long pager_pauses();

// Puts the pager's counters and its paging back to their state at program
// start (for tests; the key source and console probe stay).
void reset_pager();

// The pager's counters, for tests: screen lines completed, the column where
// the next character lands, and whether the last piece completed a line.
struct pager_position {
    long line_count = 0;
    int column = 1;
    bool line_ended = false;
};
pager_position current_pager_position();

// Where the "-- More --" prompt reads its key: dos::read_keyboard_key unless
// a test installs another source; nullptr puts the console back.
using key_source = int (*)();
void set_key_source(key_source source);

// What the pager knows of the console: whether it may pause (standard output
// and standard error are terminals and a keyboard can be read) and the
// screen's size, 0 where unknown (then 25 rows of 80 columns).
struct pager_console {
    bool can_pause = false;
    int rows = 0;
    int columns = 0;
};
// Asked once at the first paged text, and for the size again after each
// pause (the window may change meanwhile). A test installs its own probe;
// nullptr puts the console back.
using console_probe = pager_console (*)();
void set_console_probe(console_probe probe);

}  // namespace toolkit
