// Command Modifiers: reading a tool's command line one word at a time against
// its modifier table, with abbreviations, "=" values, number lists and
// keyword values.
#pragma once

#include <cstdint>
#include <string>

namespace toolkit {

// A row of a modifier table or keyword table. A table ends with the row
// {"", 0}; at most 100 rows precede it.
struct modifier_row {
    const char* name;    // with its leading "/" or "-", in display case
    std::int16_t code;   // above 0
};

constexpr int MOD_END = -1;       // no argument left
constexpr int MOD_ERROR = -2;     // unknown or ambiguous "/" word (message printed)
constexpr int MOD_NO_VALUE = -3;  // "=" followed by nothing or by "/"
constexpr int MOD_WORD = 0;       // a plain word

// The empty table: every value comes back as a plain word.
extern const modifier_row empty_table[];

// Reads the next word. word receives it whole (never cut); has_value is set
// to 1 when the word ended at "=".
int get_modifier(int argc, char** argv, const modifier_row* table, std::string& word, int& has_value);

// Reads a comma-separated list of numbers as the value of a modifier.
// Returns the count stored in values (max_count entries), or -1 on error
// (after the "Expecting" message unless quiet).
int get_number_list(int argc, char** argv, int has_value, const char* display, int quiet,
                    int min_count, int max_count, std::int32_t* values, std::string& word);

// Reads one keyword of keywords as the value of a modifier. Returns its code,
// or 0 after listing the legal keywords.
int get_keyword_value(int argc, char** argv, int has_value, const char* display,
                      const modifier_row* keywords);

// Puts the reader back to its state at program start (for tests).
void reset_modifier_reader();

}  // namespace toolkit
