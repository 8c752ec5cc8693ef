// vrem's settings: the Command Modifier table, the settings the command line
// fills, the parsed file-spec and the run counters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/date_time.h"
#include "toolkit/modifiers.h"

namespace vrem {

// Help topics, in printing order.
constexpr int TOPIC_ALL = 0;
constexpr int TOPIC_USAGE = 1;
constexpr int TOPIC_BEFORE = 2;
constexpr int TOPIC_DIRECTORIES = 3;
constexpr int TOPIC_HIDDEN = 4;
constexpr int TOPIC_LIST = 5;
constexpr int TOPIC_MODIFIED = 6;
constexpr int TOPIC_PATTERNS = 7;
constexpr int TOPIC_PAUSE = 8;
constexpr int TOPIC_READONLY = 9;
constexpr int TOPIC_SECURE = 10;
constexpr int TOPIC_SINCE = 11;
constexpr int TOPIC_SYSTEM = 12;
constexpr int TOPIC_VERIFY = 13;
constexpr int TOPIC_VERSION = 14;
constexpr int TOPIC_COUNT = 15;

// Verification levels.
constexpr int VERIFY_NONE = 0;         // only "Are you sure"
constexpr int VERIFY_ALL = 1;          // directories and single files
constexpr int VERIFY_DIRECTORIES = 2;  // directory by directory
constexpr int VERIFY_DISABLED = 3;     // no question at all

// Listing levels.
constexpr int LIST_NONE = 0;
constexpr int LIST_ALL = 1;
constexpr int LIST_DIRECTORIES = 2;

constexpr int MAX_PATTERNS = 10;
// The largest overwrite count: the count is held as a 16-bit signed number.
constexpr int MAX_SECURE_PASSES = 32767;

struct delete_settings {
    int verify_level = VERIFY_NONE;
    int list_level = LIST_NONE;
    int remove_directories = 1;
    int archive_rule = 0;  // 0 ignored, 1 only archive set, -1 only archive clear
    int include_readonly = 0;
    int include_hidden = 0;
    int include_system = 0;
    toolkit::date_window window;  // since_given/since_time, before_given/before_time
    int secure_passes = 0;        // 0: an ordinary delete
    std::array<std::uint8_t, MAX_PATTERNS> patterns{};
    int pattern_count = 0;
    int help_requested = 0;
    std::array<int, TOPIC_COUNT> help_topics{};
};

// The file-spec as parsed: the absolute directory and the recursion flag
// (the name pattern is the toolkit's program-wide name_pattern).
struct file_request {
    int given = 0;
    std::string dir_path;
    int recursive = 0;
};

struct run_counters {
    long files_deleted = 0;
    int directories_removed = 0;
};

extern delete_settings settings;
extern file_request request;
extern run_counters counters;

// The Command Modifier table and the keyword tables of "/verify" and "/list".
extern const toolkit::modifier_row modifier_table[];
extern const toolkit::modifier_row verify_keywords[];
extern const toolkit::modifier_row list_keywords[];

// Results of read_delete_command_line.
constexpr int COMMAND_LINE_OK = 0;       // go on with the delete
constexpr int COMMAND_LINE_HELP = 1;     // help was printed: end with status 0
constexpr int COMMAND_LINE_REFUSED = 2;  // a message was printed: end with status 1

// Reads the whole command line into settings and request, printing every
// fault where it arises, and the help topics when help was asked for.
int read_delete_command_line(int argc, char** argv);

// As read_delete_command_line, but ends the program after help (status 0) or
// a refusal (status 1).
void parse_delete_command_line(int argc, char** argv);

// Reads the numbers of a value text as the command line gives them ("3",
// "1,2,300"): for each comma-separated item, blanks and tabs skipped, an
// optional sign, then digits; no digits read as 0. Each number is clamped to
// the range of a 64-bit integer, so a number too large to hold never wraps
// into a small one.
std::vector<long long> read_number_texts(const std::string& text);

}  // namespace vrem
