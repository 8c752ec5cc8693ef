// Paged output ("-- More --" after every 24 screen lines) and help topics.
#pragma once

#include <string>

namespace toolkit {

// 0 off; 1 (default) and 2 ("/pause") on.
extern int paging;

// Writes text to standard output, counting screen lines of an 80-column,
// 25-line console and pausing for a key after every 24.
void paged_print(const std::string& text);

// Formats like printf (no length limit) and hands the result to paged_print.
void paged_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats like printf into a string of any length.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A tool's help: pieces grouped into topics by first and last piece number.
struct help_table {
    const char* const* help_lines;  // pieces, no "%" in any
    const short* topic_first;
    const short* topic_last;
    int topic_count;
};

// Prints every topic whose flag is set in help_topics (topic_count flags),
// or every topic when flag 0 is set.
void print_help_topics(const help_table& table, const int* help_topics);

// Puts the pager back to its state at program start (for tests).
void reset_pager();

// The pager's counters: screen lines completed, the column where the next
// character lands, and whether the last piece completed a line.
struct pager_position {
    long line_count = 0;
    int column = 1;
    int line_ended = 0;
};
pager_position current_pager_position();

// Where the "-- More --" prompt reads its key: dos::read_key unless a test
// installs another source; nullptr puts the console back.
using key_source = int (*)();
void set_key_source(key_source source);

}  // namespace toolkit
