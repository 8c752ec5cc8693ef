// Command Modifiers: reading a tool's command line one word at a time against
// its modifier table, with abbreviations, "=" values, number lists and
// keyword values.
#pragma once

#include <cstddef>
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

// A command line being read, and the reading position in it: argument
// arg_index, character arg_cursor of it. Each run makes one from main's
// arguments and hands it to every reader below.
struct argument_reader {
    argument_reader(int count, char** vector) : argc(count), argv(vector) {}
    int argc;
    char** argv;
    bool first_call = true;
    int arg_index = 1;
    std::size_t arg_cursor = 0;
};

// The text of the argument being read from the reading position to its end:
// after a plain word, what was written against it in the same argument
// ("/r" after "data" in "data/r"); empty when the word ended the argument.
std::string rest_of_argument(const argument_reader& args);

// The whole argument being read ("data/r").
std::string current_argument(const argument_reader& args);

// The empty table: every value comes back as a plain word.
extern const modifier_row empty_table[];

// Reads the next word. word receives it whole (never cut); has_value is set
// to 1 when the word ended at "=".
int get_modifier(argument_reader& args, const modifier_row* table, std::string& word, int& has_value);

// Reads a comma-separated list of numbers as the value of a modifier.
// Returns the count stored in values (max_count entries), or -1 on error
// (after the "Expecting" message unless quiet).
int get_number_list(argument_reader& args, int has_value, const char* display, int quiet,
                    int min_count, int max_count, std::int32_t* values, std::string& word);

// Reads one keyword of keywords as the value of a modifier. Returns its code,
// or 0 after listing the legal keywords.
int get_keyword_value(argument_reader& args, int has_value, const char* display,
                      const modifier_row* keywords);

}  // namespace toolkit
