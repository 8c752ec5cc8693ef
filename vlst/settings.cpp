// The modifier table of vlst and the modifier loop that fills the settings.
#include "vlst/settings.h"

#include <cstdio>

#include "toolkit/file_spec.h"
#include "toolkit/pager.h"

namespace vlst {

listing_settings settings;

const toolkit::modifier_row vlst_modifiers[] = {
    {"-HELP", 1},        {"/date", 2},        {"/size", 3},         {"/total", 4},
    {"/grandtotal", 5},  {"/since", 6},       {"/before", 7},       {"/columns", 8},
    {"/directories", 9}, {"/nodirectories", 10}, {"/pause", 11},    {"/nopause", 12},
    {"/heading", 13},    {"/noheading", 14},  {"/foot", 15},        {"/nofoot", 16},
    {"/attributes", 17}, {"/full", 18},       {"/allocated", 19},   {"-VERSION", 20},
    {"/archive", 21},    {"/modified", 21},   {"/noarchive", 22},   {"/unmodified", 22},
    {"/readonly", 23},   {"/noreadonly", 24}, {"/bydate", 25},      {"/bysize", 26},
    {"/debug", 27},      {"-ALL", 28},        {"/?", 29},           {"/system", 32},
    {"/hidden", 33},     {"", 0},
};

const toolkit::modifier_row debug_keywords[] = {{"date", 1}, {"path", 2}, {"", 0}};

namespace {

// Help topic of each modifier code 0-33; -1 where no modifier has the code.
constexpr int code_topics[34] = {
    -1,  // 0 unused
    1,   // -HELP
    9,   // /date
    21,  // /size
    23,  // /total
    14,  // /grandtotal
    20,  // /since
    5,   // /before
    8,   // /columns
    11,  // /directories
    11,  // /nodirectories
    18,  // /pause
    18,  // /nopause
    15,  // /heading
    15,  // /noheading
    12,  // /foot
    12,  // /nofoot
    4,   // /attributes
    13,  // /full
    2,   // /allocated
    24,  // -VERSION
    3,   // /archive, /modified
    3,   // /noarchive, /unmodified
    19,  // /readonly
    19,  // /noreadonly
    6,   // /bydate
    7,   // /bysize
    10,  // /debug
    0,   // -ALL
    1,   // /?
    -1,  // 30 unused
    -1,  // 31 unused
    22,  // /system
    16,  // /hidden
};

// "/columns": one positive number.
void read_columns(int argc, char** argv, int has_value, command_line& cl) {
    std::string word;
    settings.columns_given = 1;
    int count = toolkit::get_number_list(argc, argv, has_value, "/columns=", cl.help_requested, 1, 1,
                                         &settings.columns, word);
    if (count < 0 && !cl.help_requested) ++cl.errors;
    if (settings.columns < 1) {
        std::printf("\nIn \"/columns=n\", n must be positive, not \"%s\".\n", word.c_str());
        ++cl.errors;
    }
}

// "/debug": a path report unless the value says "date".
void read_debug(int argc, char** argv, command_line& cl) {
    toolkit::debug_mode = toolkit::DEBUG_PATH;
    std::string word;
    int has_value = 0;
    int result = toolkit::get_modifier(argc, argv, debug_keywords, word, has_value);
    int bad = 0;
    if (result == 1) {
        toolkit::debug_mode = toolkit::DEBUG_DATE;
    } else if (result == 2) {
        toolkit::debug_mode = toolkit::DEBUG_PATH;
    } else if (result == toolkit::MOD_WORD) {
        if (!cl.help_requested) std::printf("\n  /debug=%s", word.c_str());
        bad = 1;
    } else {
        bad = 1;
    }
    if (bad && !cl.help_requested) {
        std::printf("\n  /debug string expects \"=date\"\n                        \"=path\"\n");
        ++cl.errors;
    }
}

void read_date(int argc, char** argv, int kind, command_line& cl) {
    toolkit::calendar_time& target =
        kind == toolkit::KIND_SINCE ? settings.window.since_time : settings.window.before_time;
    if (kind == toolkit::KIND_SINCE)
        settings.window.since_given = 1;
    else
        settings.window.before_given = 1;
    if (toolkit::get_date_modifier(argc, argv, cl.help_requested, kind, target) != 0) ++cl.errors;
}

// Applies the effect of one recognised modifier.
void apply(int code, int argc, char** argv, int has_value, command_line& cl) {
    switch (code) {
    case 1: case 20: case 28: case 29: cl.help_requested = 1; break;
    case 2: settings.show_date = 1; break;
    case 3: settings.show_size = 1; break;
    case 4: settings.totals_only = 1; break;
    case 5: settings.grand_total_only = 1; break;
    case 6: read_date(argc, argv, toolkit::KIND_SINCE, cl); break;
    case 7: read_date(argc, argv, toolkit::KIND_BEFORE, cl); break;
    case 8: read_columns(argc, argv, has_value, cl); break;
    case 9: settings.dir_filter = 1; break;
    case 10: settings.dir_filter = -1; break;
    case 11: toolkit::paging = 2; break;
    case 12: toolkit::paging = 0; break;
    case 13: settings.show_heading = 1; break;
    case 14: settings.show_heading = 0; break;
    case 15: settings.show_foot = 1; break;
    case 16: settings.show_foot = 0; break;
    case 17: settings.show_attributes = 1; break;
    case 18:
        settings.show_date = 1;
        settings.show_size = 1;
        settings.show_allocated = 1;
        settings.show_attributes = 1;
        break;
    case 19: settings.show_allocated = 1; break;
    case 21: settings.archive_filter = 1; break;
    case 22: settings.archive_filter = -1; break;
    case 23: settings.readonly_filter = 1; break;
    case 24: settings.readonly_filter = -1; break;
    case 25:
        settings.sort_order = toolkit::SORT_BY_DATE;
        settings.show_date = 1;
        break;
    case 26:
        settings.sort_order = toolkit::SORT_BY_SIZE;
        settings.show_size = 1;
        break;
    case 27: read_debug(argc, argv, cl); break;
    case 32: settings.system_only = 1; break;
    case 33: settings.hidden_only = 1; break;
    default: break;
    }
}

}  // namespace

int topic_of_code(int code) {
    if (code < 0 || code >= static_cast<int>(sizeof code_topics / sizeof code_topics[0])) return -1;
    return code_topics[code];
}

void read_command_line(int argc, char** argv, command_line& cl) {
    if (argc < 2) return;
    std::string word;
    int has_value = 0;
    for (;;) {
        int result = toolkit::get_modifier(argc, argv, vlst_modifiers, word, has_value);
        if (result == toolkit::MOD_END) break;
        if (result == toolkit::MOD_ERROR) {
            ++cl.errors;
            if (has_value) {
                // Drop the value of the modifier that was not recognised.
                std::string dropped;
                int dropped_has_value = 0;
                toolkit::get_modifier(argc, argv, vlst_modifiers, dropped, dropped_has_value);
            }
            continue;
        }
        if (result == toolkit::MOD_NO_VALUE) continue;
        if (result == toolkit::MOD_WORD) {
            if (cl.file_specs++ == 0) {
                toolkit::parse_file_spec(word, 0, cl.dir_path, cl.recursive);
            } else {
                std::printf("\nMore than one file name specified:  \"%s\".\n", word.c_str());
                ++cl.errors;
            }
            continue;
        }
        ++cl.recognised;
        int topic = topic_of_code(result);
        if (topic >= 0) cl.help_topics[topic] = 1;
        apply(result, argc, argv, has_value, cl);
    }
}

}  // namespace vlst
