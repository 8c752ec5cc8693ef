// Command Modifiers: reading a tool's command line one word at a time against
// its modifier table, with abbreviations, "=" values, number lists and
// keyword values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace toolkit {

// A row of a modifier table or keyword table. A table ends with the row
// {"", 0}.
struct modifier_row {
    const char* name;    // with its leading "/" or "-", in display case
    std::int16_t code;   // above 0
};

// The code a row gives a value of a tool's own enum class of codes.
template <class Code>
constexpr std::int16_t row_code(Code code) {
    return static_cast<std::int16_t>(code);
}

// What get_modifier read.
enum class word_kind {
    end,       // no argument left
    error,     // an unknown or ambiguous "/" word (its message printed)
    no_value,  // "=" followed by nothing or by "/"
    word,      // a plain word, no row of the table
    row,       // a row of the table
};

struct [[nodiscard]] modifier_reading {
    word_kind kind = word_kind::end;
    std::int16_t code = 0;   // the row's code, for a row
    bool has_value = false;  // the word ended at "=": its value follows
};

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
    // The argument in which a word was refused (0: none), whose hint is
    // said once the argument has been read (see note_refusal).
    int refused_argument = 0;
};

// Notes that a word of the argument being read was refused, its message
// written. When the whole argument reads as a Unix path ("../dir", "/tmp",
// "src/*.c"), a line after its messages says how to write it as a DOS
// file-spec: get_modifier says it when it leaves the argument or finds no
// argument left, say_refusal_hint at once.
void note_refusal(argument_reader& args);

// Says the hint of the argument noted by note_refusal, if one is due (a
// caller that ends the run before the next word calls it).
void say_refusal_hint(argument_reader& args);

// The text of the argument being read from the reading position to its end:
// after a plain word, what was written against it in the same argument
// ("/r" after "data" in "data/r"); empty when the word ended the argument.
std::string rest_of_argument(const argument_reader& args);

// The whole argument being read ("data/r").
std::string current_argument(const argument_reader& args);

// The empty table: every value comes back as a plain word.
extern const modifier_row empty_table[];

// Reads the next word against table. word receives it whole (never cut).
modifier_reading get_modifier(argument_reader& args, const modifier_row* table, std::string& word);

// Reads and drops the value that follows a modifier get_modifier refused
// (has_value: the refused word ended at "="), so that it is not taken for
// a word of its own.
void drop_value(argument_reader& args, bool has_value, const modifier_row* table);

// Reads a comma-separated list of numbers as the value of a modifier into
// values (at most values.size() of them; word receives the value's text).
// Returns how many were stored; none when fewer than min_count or more than
// values.size() were given, or no value where one is needed (after the
// "Expecting" message unless quiet).
[[nodiscard]] std::optional<int> get_number_list(argument_reader& args, bool has_value, const char* display,
                                                 bool quiet, int min_count, std::span<std::int32_t> values,
                                                 std::string& word);

// Reads one keyword of keywords as the value of a modifier. Returns its code;
// none after listing the legal keywords.
[[nodiscard]] std::optional<std::int16_t> get_keyword_value(argument_reader& args, bool has_value,
                                                            const char* display, const modifier_row* keywords);

}  // namespace toolkit
