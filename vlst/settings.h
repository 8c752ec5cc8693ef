// The listing settings of vlst and the reading of its command line.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/date_time.h"
#include "toolkit/dir_scan.h"
#include "toolkit/file_spec.h"
#include "toolkit/modifiers.h"
#include "vlst/help_text.h"

namespace vlst {

// What the Command Modifiers chose; one instance for the run.
struct listing_settings {
    int show_size = 0;
    int show_allocated = 0;
    int show_date = 0;
    int show_attributes = 0;
    int totals_only = 0;
    int grand_total_only = 0;
    int show_heading = 1;
    int show_foot = 1;
    int sort_order = toolkit::SORT_BY_NAME;
    int dir_filter = 0;       // 1 only directories, -1 no directories
    int archive_filter = 0;   // 1 only set, -1 only clear
    int readonly_filter = 0;  // 1 only set, -1 only clear
    int system_only = 0;
    int hidden_only = 0;
    toolkit::date_window window;
    std::int32_t columns = 0;
    int columns_given = 0;
};

extern listing_settings settings;

// The modifier table of vlst and the keywords of "/debug".
extern const toolkit::modifier_row vlst_modifiers[];
extern const toolkit::modifier_row debug_keywords[];

// The help topic a modifier code marks, or -1 for a code not in the table.
int topic_of_code(int code);

// What the modifier loop found besides the settings.
struct command_line {
    int errors = 0;
    int file_specs = 0;
    int recognised = 0;  // results of get_modifier above 0
    int help_requested = 0;
    int help_topics[HELP_TOPIC_COUNT] = {};
    toolkit::file_spec spec;  // filled by the file-spec, if one was given
};

// Reads the whole command line into settings and cl. Prints every fault
// where it is found and counts it in cl.errors. The file-spec is parsed as
// soon as it is met (which may end the program, as parse_file_spec does).
void read_command_line(int argc, char** argv, command_line& cl);

}  // namespace vlst
