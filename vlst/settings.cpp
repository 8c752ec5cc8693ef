// The modifier table of vlst and the modifier loop that fills the settings.
#include "vlst/settings.h"

#include <cstdio>

#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "toolkit/file_spec.h"
#include "toolkit/messages.h"
#include "toolkit/pager.h"

namespace vlst {

namespace {

// The codes of vlst's Command Modifiers.
constexpr std::int16_t CODE_HELP = 1;
constexpr std::int16_t CODE_DATE = 2;
constexpr std::int16_t CODE_SIZE = 3;
constexpr std::int16_t CODE_TOTAL = 4;
constexpr std::int16_t CODE_GRANDTOTAL = 5;
constexpr std::int16_t CODE_SINCE = 6;
constexpr std::int16_t CODE_BEFORE = 7;
constexpr std::int16_t CODE_COLUMNS = 8;
constexpr std::int16_t CODE_DIRECTORIES = 9;
constexpr std::int16_t CODE_NODIRECTORIES = 10;
constexpr std::int16_t CODE_PAUSE = 11;
constexpr std::int16_t CODE_NOPAUSE = 12;
constexpr std::int16_t CODE_HEADING = 13;
constexpr std::int16_t CODE_NOHEADING = 14;
constexpr std::int16_t CODE_FOOT = 15;
constexpr std::int16_t CODE_NOFOOT = 16;
constexpr std::int16_t CODE_ATTRIBUTES = 17;
constexpr std::int16_t CODE_FULL = 18;
constexpr std::int16_t CODE_ALLOCATED = 19;
constexpr std::int16_t CODE_VERSION = 20;
constexpr std::int16_t CODE_ARCHIVE = 21;    // also "/modified"
constexpr std::int16_t CODE_NOARCHIVE = 22;  // also "/unmodified"
constexpr std::int16_t CODE_READONLY = 23;
constexpr std::int16_t CODE_NOREADONLY = 24;
constexpr std::int16_t CODE_BYDATE = 25;
constexpr std::int16_t CODE_BYSIZE = 26;
constexpr std::int16_t CODE_DEBUG = 27;
constexpr std::int16_t CODE_ALL = 28;
constexpr std::int16_t CODE_QUESTION = 29;
constexpr std::int16_t CODE_SYSTEM = 32;
constexpr std::int16_t CODE_HIDDEN = 33;

// The keywords of "/debug".
constexpr std::int16_t KEYWORD_DATE = 1;
constexpr std::int16_t KEYWORD_PATH = 2;

}  // namespace

const toolkit::modifier_row vlst_modifiers[] = {
    {"-HELP", CODE_HELP},
    {"/date", CODE_DATE},
    {"/size", CODE_SIZE},
    {"/total", CODE_TOTAL},
    {"/grandtotal", CODE_GRANDTOTAL},
    {"/since", CODE_SINCE},
    {"/before", CODE_BEFORE},
    {"/columns", CODE_COLUMNS},
    {"/directories", CODE_DIRECTORIES},
    {"/nodirectories", CODE_NODIRECTORIES},
    {"/pause", CODE_PAUSE},
    {"/nopause", CODE_NOPAUSE},
    {"/heading", CODE_HEADING},
    {"/noheading", CODE_NOHEADING},
    {"/foot", CODE_FOOT},
    {"/nofoot", CODE_NOFOOT},
    {"/attributes", CODE_ATTRIBUTES},
    {"/full", CODE_FULL},
    {"/allocated", CODE_ALLOCATED},
    {"-VERSION", CODE_VERSION},
    {"/archive", CODE_ARCHIVE},
    {"/modified", CODE_ARCHIVE},
    {"/noarchive", CODE_NOARCHIVE},
    {"/unmodified", CODE_NOARCHIVE},
    {"/readonly", CODE_READONLY},
    {"/noreadonly", CODE_NOREADONLY},
    {"/bydate", CODE_BYDATE},
    {"/bysize", CODE_BYSIZE},
    {"/debug", CODE_DEBUG},
    {"-ALL", CODE_ALL},
    {"/?", CODE_QUESTION},
    {"/system", CODE_SYSTEM},
    {"/hidden", CODE_HIDDEN},
    {"", 0},
};

const toolkit::modifier_row debug_keywords[] = {{"date", KEYWORD_DATE}, {"path", KEYWORD_PATH}, {"", 0}};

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
void read_columns(toolkit::argument_reader& args, int has_value, listing_settings& settings, command_line& cl) {
    std::string word;
    settings.columns_given = true;
    int count = toolkit::get_number_list(args, has_value, "/columns=", cl.help_requested, 1, 1,
                                         &settings.columns, word);
    if (count < 0 && !cl.help_requested) ++cl.errors;
    if (settings.columns < 1) {
        toolkit::report_error("\nIn \"/columns=n\", n must be positive, not \"%s\".\n",
                              dos::shown(word, dos::text_source::host).c_str());
        ++cl.errors;
    }
}

// "/debug": a path report unless the value says "date".
void read_debug(toolkit::argument_reader& args, listing_settings& settings, command_line& cl) {
    settings.debug = toolkit::debug_report::path;
    std::string word;
    int has_value = 0;
    int result = toolkit::get_modifier(args, debug_keywords, word, has_value);
    bool bad = false;
    if (result == KEYWORD_DATE) {
        settings.debug = toolkit::debug_report::date;
    } else if (result == KEYWORD_PATH) {
        settings.debug = toolkit::debug_report::path;
    } else if (result == toolkit::MOD_WORD) {
        if (!cl.help_requested)
            toolkit::report_error("\n  /debug=%s", dos::shown(word, dos::text_source::host).c_str());
        bad = true;
    } else {
        bad = true;
    }
    if (bad && !cl.help_requested) {
        toolkit::report_error("\n  /debug string expects \"=date\"\n                        \"=path\"\n");
        ++cl.errors;
    }
}

void read_date(toolkit::argument_reader& args, int kind, listing_settings& settings, command_line& cl) {
    toolkit::calendar_time& target =
        kind == toolkit::KIND_SINCE ? settings.window.since_time : settings.window.before_time;
    if (kind == toolkit::KIND_SINCE)
        settings.window.since_given = 1;
    else
        settings.window.before_given = 1;
    if (toolkit::get_date_modifier(args, cl.help_requested, kind, settings.debug, target) != 0)
        ++cl.errors;
}

// Applies the effect of one recognised modifier.
void apply(int code, toolkit::argument_reader& args, int has_value, listing_settings& settings, command_line& cl) {
    switch (code) {
    case CODE_HELP: case CODE_VERSION: case CODE_ALL: case CODE_QUESTION: cl.help_requested = true; break;
    case CODE_DATE: settings.show_date = true; break;
    case CODE_SIZE: settings.show_size = true; break;
    case CODE_TOTAL: settings.totals_only = true; break;
    case CODE_GRANDTOTAL: settings.grand_total_only = true; break;
    case CODE_SINCE: read_date(args, toolkit::KIND_SINCE, settings, cl); break;
    case CODE_BEFORE: read_date(args, toolkit::KIND_BEFORE, settings, cl); break;
    case CODE_COLUMNS: read_columns(args, has_value, settings, cl); break;
    case CODE_DIRECTORIES: settings.dir_filter = attribute_filter::with; break;
    case CODE_NODIRECTORIES: settings.dir_filter = attribute_filter::without; break;
    case CODE_PAUSE: toolkit::set_paging(true); break;
    case CODE_NOPAUSE: toolkit::set_paging(false); break;
    case CODE_HEADING: settings.show_heading = true; break;
    case CODE_NOHEADING: settings.show_heading = false; break;
    case CODE_FOOT: settings.show_foot = true; break;
    case CODE_NOFOOT: settings.show_foot = false; break;
    case CODE_ATTRIBUTES: settings.show_attributes = true; break;
    case CODE_FULL:
        settings.show_date = true;
        settings.show_size = true;
        settings.show_allocated = true;
        settings.show_attributes = true;
        break;
    case CODE_ALLOCATED: settings.show_allocated = true; break;
    case CODE_ARCHIVE: settings.archive_filter = attribute_filter::with; break;
    case CODE_NOARCHIVE: settings.archive_filter = attribute_filter::without; break;
    case CODE_READONLY: settings.readonly_filter = attribute_filter::with; break;
    case CODE_NOREADONLY: settings.readonly_filter = attribute_filter::without; break;
    case CODE_BYDATE:
        settings.order = toolkit::sort_order::by_date;
        settings.show_date = true;
        break;
    case CODE_BYSIZE:
        settings.order = toolkit::sort_order::by_size;
        settings.show_size = true;
        break;
    case CODE_DEBUG: read_debug(args, settings, cl); break;
    case CODE_SYSTEM: settings.system_only = true; break;
    case CODE_HIDDEN: settings.hidden_only = true; break;
    default: break;
    }
}

}  // namespace

int topic_of_code(int code) {
    if (code < 0 || code >= static_cast<int>(sizeof code_topics / sizeof code_topics[0])) return -1;
    return code_topics[code];
}

void read_command_line(int argc, char** argv, listing_settings& settings, command_line& cl) {
    if (argc < 2) return;
    toolkit::argument_reader args(argc, argv);
    std::string word;
    int has_value = 0;
    for (;;) {
        int result = toolkit::get_modifier(args, vlst_modifiers, word, has_value);
        if (result == toolkit::MOD_END) break;
        if (result == toolkit::MOD_ERROR) {
            ++cl.errors;
            if (has_value) {
                // Drop the value of the modifier that was not recognised.
                std::string dropped;
                int dropped_has_value = 0;
                toolkit::get_modifier(args, vlst_modifiers, dropped, dropped_has_value);
            }
            continue;
        }
        if (result == toolkit::MOD_NO_VALUE) continue;
        if (result == toolkit::MOD_WORD) {
            if (cl.file_specs++ == 0) {
                if (settings.long_names)
                    toolkit::parse_file_spec(word, false, settings.debug, cl.spec, true);
                else
                    toolkit::parse_file_spec(dos::typed_path(word), false, settings.debug, cl.spec);
            } else {
                toolkit::report_error("\nMore than one file name specified:  \"%s\".\n",
                                      dos::shown(word, dos::text_source::host).c_str());
                ++cl.errors;
            }
            continue;
        }
        ++cl.recognised;
        int topic = topic_of_code(result);
        if (topic >= 0) cl.help_topics[topic] = 1;
        apply(result, args, has_value, settings, cl);
    }
}

}  // namespace vlst
