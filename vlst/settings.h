// The listing settings of vlst and the reading of its command line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "dos/shell_options.h"
#include "toolkit/date_time.h"
#include "toolkit/dir_scan.h"
#include "toolkit/file_spec.h"
#include "toolkit/modifiers.h"
#include "toolkit/run_step.h"
#include "vlst/help_text.h"

namespace vlst {

// A filter on one attribute: every entry, only entries that have it, or
// only entries that do not.
enum class attribute_filter { any, with, without };

// What the Command Modifiers chose; one instance, owned by the run.
struct listing_settings {
    bool show_size = false;
    bool show_allocated = false;
    bool show_date = false;
    bool show_attributes = false;
    bool totals_only = false;
    bool grand_total_only = false;
    bool show_heading = true;
    bool show_foot = true;
    toolkit::sort_order order = toolkit::sort_order::by_name;
    attribute_filter dir_filter = attribute_filter::any;
    attribute_filter archive_filter = attribute_filter::any;
    attribute_filter readonly_filter = attribute_filter::any;
    bool system_only = false;
    bool hidden_only = false;
    toolkit::date_window window;
    std::int32_t columns = 0;
    bool columns_given = false;
    toolkit::debug_report debug = toolkit::debug_report::none;  // "/debug"
    // "--long-names": each entry's long name after the usual columns, one
    // entry a line.
    bool long_names = false;
};

// The codes of vlst's Command Modifiers.
enum class modifier : std::int16_t {
    help = 1,
    date = 2,
    size = 3,
    total = 4,
    grandtotal = 5,
    since = 6,
    before = 7,
    columns = 8,
    directories = 9,
    nodirectories = 10,
    pause = 11,
    nopause = 12,
    heading = 13,
    noheading = 14,
    foot = 15,
    nofoot = 16,
    attributes = 17,
    full = 18,
    allocated = 19,
    version = 20,
    archive = 21,    // also "/modified"
    noarchive = 22,  // also "/unmodified"
    readonly = 23,
    noreadonly = 24,
    bydate = 25,
    bysize = 26,
    debug = 27,
    all = 28,
    question = 29,
    system = 32,
    hidden = 33,
};

// The codes of vlst's own options in Unix form (besides --help and
// --version, which every tool answers alike).
enum class unix_option {
    long_names = 1,  // "--long-names"
};

// vlst's own options in Unix form: one row each, as --help describes them
// and the completion offers them.
std::span<const dos::shell_option_help> own_shell_options();

// Sets what the options in Unix form that were given ask for.
void apply_shell_options(const dos::shell_options_read& given, listing_settings& settings);

// The modifier table of vlst and the keywords of "/debug".
extern const toolkit::modifier_row vlst_modifiers[];
extern const toolkit::modifier_row debug_keywords[];

// The help topic a modifier asks for (with "-HELP").
topic topic_of(modifier code);

// What the modifier loop found besides the settings.
struct command_line {
    int errors = 0;
    int file_specs = 0;
    int recognised = 0;  // rows of the modifier table read
    bool help_requested = false;
    topic_set help_topics;
    toolkit::file_spec spec;  // filled by the file-spec, if one was given
};

// Reads the whole command line into settings and cl. Prints every fault
// where it is found and counts it in cl.errors. The file-spec is parsed as
// soon as it is met, with the report mode "/debug" set before it; the run
// ends where the file-spec or a "/debug" report ends it (see
// toolkit::parse_file_spec and toolkit::get_date_modifier).
toolkit::run_step read_command_line(int argc, char** argv, listing_settings& settings, command_line& cl);

}  // namespace vlst
