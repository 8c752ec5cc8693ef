// vrem's settings: the Command Modifier table, the settings the command line
// fills, the parsed file-spec and the run counters.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dos/shell_options.h"
#include "toolkit/date_time.h"
#include "toolkit/file_spec.h"
#include "toolkit/modifiers.h"
#include "toolkit/run_step.h"
#include "vrem/help_text.h"

namespace vrem {

// Verification levels.
// The values after none are the codes of the keywords of "/verify=".
enum class verify_level {
    none = 0,         // only "Are you sure"
    all = 1,          // directories and single files
    directories = 2,  // directory by directory
    disabled = 3,     // no question at all
};

// What "/list" names; the values after none are its keywords' codes.
enum class list_level { none = 0, all = 1, directories = 2 };

// Which files "/modified" and "/unmodified" keep to.
enum class archive_rule { ignored, only_set, only_clear };

constexpr int MAX_PATTERNS = 10;
// The largest overwrite count: the count is held as a 16-bit signed number.
constexpr int MAX_SECURE_PASSES = 32767;

struct delete_settings {
    verify_level verify = verify_level::none;
    list_level list = list_level::none;
    bool remove_directories = true;
    archive_rule archive = archive_rule::ignored;
    bool include_readonly = false;
    bool include_hidden = false;
    bool include_system = false;
    toolkit::date_window window;  // since_given/since_time, before_given/before_time
    bool long_names = false;      // "--long-names": names given and said as long names
    // "--dry-run": the whole run decided as it would be, nothing changed, no
    // question asked; what would go is listed and counted.
    bool dry_run = false;
    // "--one-file-system": a directory on another file system than the one
    // the walk started in is not entered.
    bool one_file_system = false;
    int secure_passes = 0;        // 0: an ordinary delete
    std::array<std::uint8_t, MAX_PATTERNS> patterns{};
    int pattern_count = 0;
    bool help_requested = false;
    topic_set help_topics;
};

// The file-spec as parsed: the absolute directory, the recursion flag and
// the name pattern.
struct file_request {
    bool given = false;
    toolkit::file_spec spec;
};

// What the run did, counted by the walk.
struct run_counters {
    long files_deleted = 0;
    int directories_removed = 0;
    long failures = 0;  // files or directories that could not be deleted, removed or read
};

// The codes of vrem's Command Modifiers.
enum class modifier : std::int16_t {
    help = 1,
    verify = 2,
    secure = 3,
    question = 4,
    since = 6,
    before = 7,
    patterns = 8,
    directories = 9,
    nodirectories = 10,
    pause = 11,
    nopause = 12,
    list = 13,
    version = 20,
    modified = 21,
    unmodified = 22,
    readonly = 23,
    noreadonly = 24,
    all = 28,
    system = 32,
    hidden = 33,
};

// The codes of vrem's own options in Unix form (besides --help and
// --version, which every tool answers alike).
enum class unix_option {
    long_names = 1,       // "--long-names"
    dry_run = 2,          // "--dry-run"
    one_file_system = 3,  // "--one-file-system"
};

// vrem's own options in Unix form: one row each, as --help describes them
// and the completion offers them.
std::span<const dos::shell_option_help> own_shell_options();

// Sets what the options in Unix form that were given ask for.
void apply_shell_options(const dos::shell_options_read& given, delete_settings& settings);

// A dry run (after the command line is read): no question is asked, and
// every file and directory the run would delete or remove is listed, as
// "/list" lists them.
void rehearse(delete_settings& settings);

// The help topic a modifier asks for (with "-HELP").
topic topic_of(modifier code);

// The Command Modifier table and the keyword tables of "/verify" and "/list".
extern const toolkit::modifier_row modifier_table[];
extern const toolkit::modifier_row verify_keywords[];
extern const toolkit::modifier_row list_keywords[];

// Reads the whole command line into settings and request, printing every
// fault where it arises, and the help topics when help was asked for. The
// run ends after help (status 0), after a refusal (status 1), or where the
// file-spec ends it (see toolkit::parse_file_spec).
toolkit::run_step read_delete_command_line(int argc, char** argv, delete_settings& settings,
                                           file_request& request);

// Reads the numbers of a value text as the command line gives them ("3",
// "1,2,300"): for each comma-separated item, blanks and tabs skipped, an
// optional sign, then digits; no digits read as 0. Each number is clamped to
// the range of a 64-bit integer, so a number too large to hold never wraps
// into a small one.
std::vector<long long> read_number_texts(const std::string& text);

}  // namespace vrem
