// The modifier table of vlst and the modifier loop that fills the settings.
#include "vlst/settings.h"

#include <cstdio>
#include <optional>
#include <span>

#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "toolkit/file_spec.h"
#include "toolkit/messages.h"
#include "toolkit/pager.h"

namespace vlst {

namespace {

// The one option in Unix form that vlst adds; its code is the value of unix_option::long_names,
// the same value apply_shell_options tests with given.has, so the row and the enum must change
// together.
constexpr dos::shell_option_help own_options[] = {
    {"--long-names", static_cast<int>(unix_option::long_names),
     "Adds each entry's long name after the columns (the host\n"
     "name on a host drive, the long name on a disk image) and\n"
     "selects by long names as well."},
};

}  // namespace

// The span covers the whole array, so a row added to own_options is offered without any change
// here.
std::span<const dos::shell_option_help> own_shell_options() { return own_options; }

void apply_shell_options(const dos::shell_options_read& given, listing_settings& settings) {
    // Assigned rather than or-ed, so the flag is false whenever the option is absent; main calls
    // this before read_command_line, which lets the flag decide there how the file-spec word is
    // parsed.
    settings.long_names = given.has(unix_option::long_names);
}

// Each row pairs a word with the code that apply and topic_of switch on; "/modified" and
// "/unmodified" reuse the codes of "/archive" and "/noarchive", so each pair of spellings acts
// alike and asks for one help topic. The row with an empty word and code 0 closes the table.
const toolkit::modifier_row vlst_modifiers[] = {
    {"-HELP", toolkit::row_code(modifier::help)},
    {"/date", toolkit::row_code(modifier::date)},
    {"/size", toolkit::row_code(modifier::size)},
    {"/total", toolkit::row_code(modifier::total)},
    {"/grandtotal", toolkit::row_code(modifier::grandtotal)},
    {"/since", toolkit::row_code(modifier::since)},
    {"/before", toolkit::row_code(modifier::before)},
    {"/columns", toolkit::row_code(modifier::columns)},
    {"/directories", toolkit::row_code(modifier::directories)},
    {"/nodirectories", toolkit::row_code(modifier::nodirectories)},
    {"/pause", toolkit::row_code(modifier::pause)},
    {"/nopause", toolkit::row_code(modifier::nopause)},
    {"/heading", toolkit::row_code(modifier::heading)},
    {"/noheading", toolkit::row_code(modifier::noheading)},
    {"/foot", toolkit::row_code(modifier::foot)},
    {"/nofoot", toolkit::row_code(modifier::nofoot)},
    {"/attributes", toolkit::row_code(modifier::attributes)},
    {"/full", toolkit::row_code(modifier::full)},
    {"/allocated", toolkit::row_code(modifier::allocated)},
    {"-VERSION", toolkit::row_code(modifier::version)},
    {"/archive", toolkit::row_code(modifier::archive)},
    {"/modified", toolkit::row_code(modifier::archive)},
    {"/noarchive", toolkit::row_code(modifier::noarchive)},
    {"/unmodified", toolkit::row_code(modifier::noarchive)},
    {"/readonly", toolkit::row_code(modifier::readonly)},
    {"/noreadonly", toolkit::row_code(modifier::noreadonly)},
    {"/bydate", toolkit::row_code(modifier::bydate)},
    {"/bysize", toolkit::row_code(modifier::bysize)},
    {"/debug", toolkit::row_code(modifier::debug)},
    {"-ALL", toolkit::row_code(modifier::all)},
    {"/?", toolkit::row_code(modifier::question)},
    {"/system", toolkit::row_code(modifier::system)},
    {"/hidden", toolkit::row_code(modifier::hidden)},
    {"", 0},
};

// The row codes are the debug_report values themselves: read_debug casts a matched code straight
// back to toolkit::debug_report, so a keyword added here needs the code of the report it selects.
const toolkit::modifier_row debug_keywords[] = {{"date", toolkit::row_code(toolkit::debug_report::date)},
                                                {"path", toolkit::row_code(toolkit::debug_report::path)},
                                                {"", 0}};

// Paired modifiers such as /pause and /nopause share a topic, and "-HELP" and "/?" both ask for
// the usage screen.
topic topic_of(modifier code) {
    switch (code) {
    case modifier::help: return topic::usage;
    case modifier::date: return topic::date;
    case modifier::size: return topic::size;
    case modifier::total: return topic::total;
    case modifier::grandtotal: return topic::grandtotal;
    case modifier::since: return topic::since;
    case modifier::before: return topic::before;
    case modifier::columns: return topic::columns;
    case modifier::directories: return topic::directories;
    case modifier::nodirectories: return topic::directories;
    case modifier::pause: return topic::pause;
    case modifier::nopause: return topic::pause;
    case modifier::heading: return topic::heading;
    case modifier::noheading: return topic::heading;
    case modifier::foot: return topic::foot;
    case modifier::nofoot: return topic::foot;
    case modifier::attributes: return topic::attributes;
    case modifier::full: return topic::full;
    case modifier::allocated: return topic::allocated;
    case modifier::version: return topic::version;
    case modifier::archive: return topic::archive;
    case modifier::noarchive: return topic::archive;
    case modifier::readonly: return topic::readonly;
    case modifier::noreadonly: return topic::readonly;
    case modifier::bydate: return topic::bydate;
    case modifier::bysize: return topic::bysize;
    case modifier::debug: return topic::debug;
    case modifier::all: return topic::all;
    case modifier::question: return topic::usage;
    case modifier::system: return topic::system;
    case modifier::hidden: return topic::hidden;
    }
    // Reached only for a code that names no enumerator, which an enum class can still hold; it
    // falls back to the usage screen.
    return topic::usage;
}

namespace {

// "/columns": one positive number.
void read_columns(toolkit::argument_reader& args, bool has_value, listing_settings& settings, command_line& cl) {
    std::string word;
    // Set before the value is read, so it is true even when the value turns out faulty.
    settings.columns_given = true;
    // The span of one element lets the reader write at most one number directly into
    // settings.columns; word keeps the text read so the message below can quote it.
    const std::optional<int> count = toolkit::get_number_list(args, has_value, "/columns=", cl.help_requested, 1,
                                                              std::span(&settings.columns, 1), word);
    // When help was asked for earlier on the line, a missing or bad number is not counted.
    if (!count && !cl.help_requested) ++cl.errors;
    // Example: "/columns=0" leaves columns at 0, is reported with its text "0" and counted;
    // "/columns=4" passes.
    if (settings.columns < 1) {
        toolkit::report_error("\nIn \"/columns=n\", n must be positive, not \"%s\".\n",
                              dos::shown(word, dos::text_source::host).c_str());
        ++cl.errors;
    }
}

// "/debug": a path report unless the value says "date".
void read_debug(toolkit::argument_reader& args, listing_settings& settings, command_line& cl) {
    // Set before reading, so a matched keyword overrides it and every other case leaves a path
    // report selected.
    settings.debug = toolkit::debug_report::path;
    std::string word;
    const toolkit::modifier_reading reading = toolkit::get_modifier(args, debug_keywords, word);
    bool bad = false;
    // "/debug=date" matches a keyword row; "/debug=xyz" is a word that matches none and is quoted
    // before the list of accepted values; any other reading, such as a missing value, goes
    // straight to that list.
    if (reading.kind == toolkit::word_kind::row) {
        settings.debug = static_cast<toolkit::debug_report>(reading.code);
    } else if (reading.kind == toolkit::word_kind::word) {
        if (!cl.help_requested)
            toolkit::report_error("\n  /debug=%s", dos::shown(word, dos::text_source::host).c_str());
        bad = true;
    } else {
        bad = true;
    }
    // Only the help state reached so far on the line silences this: "-HELP /debug=x" reports
    // nothing, "/debug=x -HELP" reports and counts, though main prints the help before it looks at
    // the error count.
    if (bad && !cl.help_requested) {
        toolkit::report_error("\n  /debug string expects \"=date\"\n                        \"=path\"\n");
        ++cl.errors;
    }
}

// "/since" and "/before".
toolkit::run_step read_date(toolkit::argument_reader& args, toolkit::date_kind kind, listing_settings& settings,
                            command_line& cl) {
    // settings.debug is passed so a report asked for by an earlier "/debug" can end the run here;
    // the bound read is written into settings.window.
    const toolkit::date_reading reading =
        toolkit::read_window_bound(args, cl.help_requested, kind, settings.debug, settings.window);
    if (reading.faulty) ++cl.errors;
    // The reader's step is handed back unchanged, so read_command_line stops as soon as it ends
    // the run.
    return reading.step;
}

// Applies the effect of one recognised modifier.
toolkit::run_step apply(modifier code, toolkit::argument_reader& args, bool has_value, listing_settings& settings,
                        command_line& cl) {
    // Modifiers are applied in the order given, so the last of an opposing pair wins: "/heading
    // /noheading" leaves the heading off.
    switch (code) {
    case modifier::help:
    case modifier::version:
    case modifier::all:
    // These four only mark that help is wanted; which topics get printed was already recorded
    // through topic_of in read_command_line.
    case modifier::question: cl.help_requested = true; break;
    case modifier::date: settings.show_date = true; break;
    case modifier::size: settings.show_size = true; break;
    case modifier::total: settings.totals_only = true; break;
    case modifier::grandtotal: settings.grand_total_only = true; break;
    case modifier::since: return read_date(args, toolkit::date_kind::since, settings, cl);
    case modifier::before: return read_date(args, toolkit::date_kind::before, settings, cl);
    case modifier::columns: read_columns(args, has_value, settings, cl); break;
    case modifier::directories: settings.dir_filter = attribute_filter::with; break;
    case modifier::nodirectories: settings.dir_filter = attribute_filter::without; break;
    // Paging is switched in the pager itself, not kept in the settings.
    case modifier::pause: toolkit::set_paging(true); break;
    case modifier::nopause: toolkit::set_paging(false); break;
    case modifier::heading: settings.show_heading = true; break;
    case modifier::noheading: settings.show_heading = false; break;
    case modifier::foot: settings.show_foot = true; break;
    case modifier::nofoot: settings.show_foot = false; break;
    case modifier::attributes: settings.show_attributes = true; break;
    // "/full" turns on the date, size, allocated and attributes columns together.
    case modifier::full:
        settings.show_date = true;
        settings.show_size = true;
        settings.show_allocated = true;
        settings.show_attributes = true;
        break;
    case modifier::allocated: settings.show_allocated = true; break;
    case modifier::archive: settings.archive_filter = attribute_filter::with; break;
    case modifier::noarchive: settings.archive_filter = attribute_filter::without; break;
    case modifier::readonly: settings.readonly_filter = attribute_filter::with; break;
    case modifier::noreadonly: settings.readonly_filter = attribute_filter::without; break;
    // Sorting by date or by size also shows that column, so the order of the listing can be seen.
    case modifier::bydate:
        settings.order = toolkit::sort_order::by_date;
        settings.show_date = true;
        break;
    case modifier::bysize:
        settings.order = toolkit::sort_order::by_size;
        settings.show_size = true;
        break;
    case modifier::debug: read_debug(args, settings, cl); break;
    case modifier::system: settings.system_only = true; break;
    case modifier::hidden: settings.hidden_only = true; break;
    }
    // Every case that does not return has only changed settings or cl, so the loop goes on.
    return toolkit::run_step::go_on();
}

}  // namespace

toolkit::run_step read_command_line(int argc, char** argv, listing_settings& settings, command_line& cl) {
    // With no arguments the spec stays untouched and file_specs stays 0, so main falls back to
    // parsing "*.*".
    if (argc < 2) return toolkit::run_step::go_on();
    toolkit::argument_reader args(argc, argv);
    std::string word;
    for (;;) {
        const toolkit::modifier_reading reading = toolkit::get_modifier(args, vlst_modifiers, word);
        if (reading.kind == toolkit::word_kind::end) break;
        // A bad modifier is counted and its value, if it has one, dropped, so the value is not
        // taken for the file-spec.
        if (reading.kind == toolkit::word_kind::error) {
            ++cl.errors;
            toolkit::drop_value(args, reading.has_value, vlst_modifiers);
            continue;
        }
        if (reading.kind == toolkit::word_kind::no_value) continue;
        if (reading.kind == toolkit::word_kind::word) {
            // Only the first free word is the file-spec; the post-increment counts every word, so
            // a second one is refused below while the count stays above zero.
            if (cl.file_specs++ == 0) {
                // With --long-names the word is parsed as typed and flagged for long names;
                // otherwise it passes through dos::typed_path first. The report mode in
                // settings.debug is the one set by a /debug given earlier on the line.
                const toolkit::run_step parsed =
                    settings.long_names ? toolkit::parse_file_spec(word, false, settings.debug, cl.spec, true)
                                        : toolkit::parse_file_spec(dos::typed_path(word), false, settings.debug,
                                                                   cl.spec);
                if (parsed.ends_run()) {
                    // A directory not found may be a Unix path ("../dir" at
                    // a drive's root); a "/debug=path" report is no refusal.
                    if (settings.debug != toolkit::debug_report::path) {
                        toolkit::note_refusal(args);
                        toolkit::say_refusal_hint(args);
                    }
                    return parsed;
                }
            } else {
                // A second word is counted as an error but does not end the run, so the rest of
                // the line is still read and checked.
                toolkit::report_error("\nMore than one file name specified:  \"%s\".\n",
                                      dos::shown(word, dos::text_source::host).c_str());
                toolkit::note_refusal(args);
                ++cl.errors;
            }
            continue;
        }
        // Counts only table rows; main keeps the usage screen in the help only when exactly one
        // row was read: "-HELP" alone shows usage, while "-HELP /date" counts two and shows only
        // the /date topic.
        ++cl.recognised;
        const auto code = static_cast<modifier>(reading.code);
        // The topic is marked for every modifier, not only after "-HELP"; the marks matter only
        // when help_requested ends up set.
        cl.help_topics.mark(topic_of(code));
        if (const toolkit::run_step applied = apply(code, args, reading.has_value, settings, cl); applied.ends_run())
            return applied;
    }
    return toolkit::run_step::go_on();
}

}  // namespace vlst
