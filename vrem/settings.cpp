// Reading vrem's command line: the Command Modifier table, the values of
// "/verify", "/list", "/secure", "/patterns", "/since" and "/before", the
// file-spec, and the checks made once the whole line has been read.
#include "vrem/settings.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include "dos/dos.h"
#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "toolkit/date_time.h"
#include "toolkit/file_spec.h"
#include "toolkit/messages.h"
#include "toolkit/pager.h"
#include "vrem/help_text.h"

namespace vrem {

namespace {

// Reads "/secure"'s optional count. Returns true when an error is to be
// counted.
bool read_secure_value(toolkit::argument_reader& args, bool has_value, delete_settings& settings) {
    // The single slot takes at most one number; the text read back into word is parsed again below
    // so the check can see the count as written.
    std::int32_t values[1] = {0};
    std::string word;
    const std::optional<int> count =
        toolkit::get_number_list(args, has_value, "/secure=", settings.help_requested, 0, values, word);
    if (!count) return true;
    // When no number was read, the overwrite still runs, with a single pass.
    if (*count == 0) {
        settings.secure_passes = 1;
        return false;
    }
    // The count is checked as written, not as it wrapped into 32 bits, so a
    // count too large to hold is refused rather than taken as another one.
    std::vector<long long> written = read_number_texts(word);
    // Example: "/secure=4294967299" would wrap in 32 bits to 3, but read_number_texts gives
    // 4294967299, which the upper bound below refuses.
    long long passes = written.empty() ? values[0] : written.front();
    if (passes < 1) {
        toolkit::report_error("\nFor /secure_flag=n, n must be > 1.\n");
        return true;
    }
    if (passes > MAX_SECURE_PASSES) {
        toolkit::report_error("\nFor /secure_flag=n, n must be %d or less.\n", MAX_SECURE_PASSES);
        return true;
    }
    // The narrowing cast cannot lose anything here: passes is between 1 and MAX_SECURE_PASSES.
    settings.secure_passes = static_cast<int>(passes);
    return false;
}

// Reads "/patterns"' list. A later "/patterns" replaces the list of an
// earlier one, so the bytes held and their count always agree. Returns true
// when an error is to be counted.
bool read_patterns_value(toolkit::argument_reader& args, bool has_value, delete_settings& settings) {
    std::int32_t values[MAX_PATTERNS] = {};
    std::string word;
    const std::optional<int> count =
        toolkit::get_number_list(args, has_value, "/patterns=", settings.help_requested, 1, values, word);
    // Unlike "/secure", "/patterns" with no number at all is a fault.
    if (!count || *count < 1) return true;
    std::vector<long long> written = read_number_texts(word);
    // The count is reset before the loop and raised only after each byte is stored, so the count
    // never runs past the bytes held. A value refused partway leaves the earlier bytes counted,
    // but the error then ends the run.
    settings.pattern_count = 0;
    for (int i = 0; i < *count; ++i) {
        // Each value is checked as written where the text gave one. Example: "/patterns=0,300"
        // stores 0, then refuses 300.
        long long value = i < static_cast<int>(written.size()) ? written[i] : values[i];
        if (value < 0 || value > 255) {
            toolkit::report_error("\nFor /patterns=n1,n2..., n must be 0 - 255\n");
            return true;
        }
        settings.patterns[i] = static_cast<std::uint8_t>(value);
        ++settings.pattern_count;
    }
    return false;
}

// Reads the keyword value of "/verify" or "/list" (the keywords' codes are
// the levels); without a value the level is "directories". Returns true
// when an error is to be counted.
template <class Level>
bool read_level_value(toolkit::argument_reader& args, bool has_value, const char* display,
                      const toolkit::modifier_row* keywords, Level& level) {
    // A bare "/verify" or "/list" means the "directories" level of either enum.
    if (!has_value) {
        level = Level::directories;
        return false;
    }
    const std::optional<std::int16_t> code = toolkit::get_keyword_value(args, has_value, display, keywords);
    if (!code) return true;
    // The keyword's code is the enum value itself. Example: "/verify=disabled" gives code 3, which
    // is verify_level::disabled.
    level = static_cast<Level>(*code);
    return false;
}

// On Linux "/" also separates path names, so a Command Modifier written
// against the file-spec ("data/r") is far more likely a host path than a
// request to delete read-only files too. It is refused, with the two ways to
// say what was meant. Returns true when the file-spec word had one glued to
// it.
bool refuse_glued_modifier(toolkit::argument_reader& args, const std::string& word) {
    const auto shown = [](const std::string& text) { return dos::shown(text, dos::text_source::host); };
    const std::string rest = toolkit::rest_of_argument(args);
    // Only a word with text after it that starts with "/" counts as glued; "data" alone or
    // "data.txt" passes.
    if (rest.empty() || rest.front() != '/') return false;
    const std::string argument = toolkit::current_argument(args);
    // What was glued on is not read as modifiers of its own; a word that
    // reads as a Unix path gets its hint once the argument is left.
    args.arg_cursor += rest.size();
    toolkit::note_refusal(args);
    if (rest == "/") {
        // A "/" at the end starts no modifier: on Linux it marks a directory.
        toolkit::report_error("\n\"%s\": a \"/\" is written against the file-spec \"%s\", "
                              "and no Command Modifier follows it.\n",
                              shown(argument).c_str(), shown(word).c_str());
        return true;
    }
    // The hint turns every "/" of the whole argument into "\". Example: "data/r" gives 'data\r',
    // alongside the spaced form "data /r".
    std::string as_path = argument;
    for (char& c : as_path)
        if (c == '/') c = '\\';
    toolkit::report_error("\n\"%s\": the Command Modifier \"%s\" is written against the file-spec \"%s\".\n"
                          "A Command Modifier must be set apart by a blank:  %s %s\n"
                          "and paths take \"\\\":  '%s'\n",
                          shown(argument).c_str(), shown(rest).c_str(), shown(word).c_str(), shown(word).c_str(),
                          shown(rest).c_str(), shown(as_path).c_str());
    return true;
}

// Each row pairs an option's text with its unix_option code and its help text; apply_shell_options
// reads the same codes back.
constexpr dos::shell_option_help own_options[] = {
    {"--long-names", static_cast<int>(unix_option::long_names),
     "Selects by long names as well (the host name on a host\n"
     "drive, the long name on a disk image) and says them."},
    {"--dry-run", static_cast<int>(unix_option::dry_run),
     "Decides everything as a run would, asks nothing and\n"
     "changes nothing: lists each file it would delete and\n"
     "each directory it would remove, and counts them."},
    {"--one-file-system", static_cast<int>(unix_option::one_file_system),
     "Enters no directory on another file system than the\n"
     "one the walk starts in (a mount point): says so."},
};

}  // namespace

std::span<const dos::shell_option_help> own_shell_options() { return own_options; }

// Each flag is assigned whether or not its option was given, so an option not given clears any
// earlier value.
void apply_shell_options(const dos::shell_options_read& given, delete_settings& settings) {
    settings.long_names = given.has(unix_option::long_names);
    settings.dry_run = given.has(unix_option::dry_run);
    settings.one_file_system = given.has(unix_option::one_file_system);
}

// This overrides any "/verify" or "/list" from the command line, so it only has its effect when
// called after the line has been read.
void rehearse(delete_settings& settings) {
    if (!settings.dry_run) return;
    settings.verify = verify_level::disabled;
    settings.list = list_level::all;
}

// The row with the empty name and code 0 ends the table. Each code is a modifier value, turned
// back into a modifier in read_delete_command_line.
const toolkit::modifier_row modifier_table[] = {
    {"-HELP", toolkit::row_code(modifier::help)},
    {"/verify", toolkit::row_code(modifier::verify)},
    {"/secure", toolkit::row_code(modifier::secure)},
    {"/?", toolkit::row_code(modifier::question)},
    {"/since", toolkit::row_code(modifier::since)},
    {"/before", toolkit::row_code(modifier::before)},
    {"/patterns", toolkit::row_code(modifier::patterns)},
    {"/directories", toolkit::row_code(modifier::directories)},
    {"/nodirectories", toolkit::row_code(modifier::nodirectories)},
    {"/pause", toolkit::row_code(modifier::pause)},
    {"/nopause", toolkit::row_code(modifier::nopause)},
    {"/list", toolkit::row_code(modifier::list)},
    {"-VERSION", toolkit::row_code(modifier::version)},
    {"/modified", toolkit::row_code(modifier::modified)},
    {"/unmodified", toolkit::row_code(modifier::unmodified)},
    {"/readonly", toolkit::row_code(modifier::readonly)},
    {"/noreadonly", toolkit::row_code(modifier::noreadonly)},
    {"-ALL", toolkit::row_code(modifier::all)},
    {"/system", toolkit::row_code(modifier::system)},
    {"/hidden", toolkit::row_code(modifier::hidden)},
    {"", 0},
};

// Also ended by an empty row. The codes are verify_level values, so read_level_value can cast them
// straight back.
const toolkit::modifier_row verify_keywords[] = {
    {"all", toolkit::row_code(verify_level::all)},
    {"directories", toolkit::row_code(verify_level::directories)},
    {"disabled", toolkit::row_code(verify_level::disabled)},
    {"", 0},
};

// "/list" has no "disabled" keyword: with no "/list" at all the level stays list_level::none.
const toolkit::modifier_row list_keywords[] = {
    {"all", toolkit::row_code(list_level::all)},
    {"directories", toolkit::row_code(list_level::directories)},
    {"", 0},
};

// Paired modifiers such as "/pause" and "/nopause" share one topic, so help asked for either
// prints the same text.
topic topic_of(modifier code) {
    switch (code) {
    case modifier::help: return topic::usage;
    case modifier::verify: return topic::verify;
    case modifier::secure: return topic::secure;
    case modifier::question: return topic::usage;
    case modifier::since: return topic::since;
    case modifier::before: return topic::before;
    case modifier::patterns: return topic::patterns;
    case modifier::directories: return topic::directories;
    case modifier::nodirectories: return topic::directories;
    case modifier::pause: return topic::pause;
    case modifier::nopause: return topic::pause;
    case modifier::list: return topic::list;
    case modifier::version: return topic::version;
    case modifier::modified: return topic::modified;
    case modifier::unmodified: return topic::modified;
    case modifier::readonly: return topic::readonly;
    case modifier::noreadonly: return topic::readonly;
    case modifier::all: return topic::all;
    case modifier::system: return topic::system;
    case modifier::hidden: return topic::hidden;
    }
    // Reached only for a code outside the enum's listed values.
    return topic::usage;
}

// Example: " 1, +2,300" gives 1, 2 and 300. Empty text gives a single 0, and "3x,4" gives 3 and 4,
// because anything between an item's digits and the next comma is skipped.
std::vector<long long> read_number_texts(const std::string& text) {
    std::vector<long long> numbers;
    constexpr long long limit = std::numeric_limits<long long>::max();
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            negative = text[at] == '-';
            ++at;
        }
        long long value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            int digit = text[at] - '0';
            // The value is clamped to the maximum before it could overflow. If value*10+digit
            // would pass the maximum, the value stays at the maximum; "99999999999999999999" gives
            // 9223372036854775807.
            value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
            ++at;
        }
        // A clamped negative is only the negated maximum, never the type's lowest value, so the
        // negation cannot overflow.
        numbers.push_back(negative ? -value : value);
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return numbers;
}

toolkit::run_step read_delete_command_line(int argc, char** argv, delete_settings& settings,
                                           file_request& request) {
    toolkit::argument_reader args(argc, argv);
    // Faults are counted rather than returned at once, so every fault on the line is reported
    // before the run ends.
    int errors = 0;
    // The number of modifiers matched, used below to decide whether usage help is shown.
    int recognised = 0;
    std::string word;

    for (;;) {
        const toolkit::modifier_reading reading = toolkit::get_modifier(args, modifier_table, word);
        if (reading.kind == toolkit::word_kind::end) break;
        if (reading.kind == toolkit::word_kind::no_value) continue;
        if (reading.kind == toolkit::word_kind::error) {
            ++errors;
            toolkit::drop_value(args, reading.has_value, modifier_table);
            continue;
        }
        if (reading.kind == toolkit::word_kind::word) {
            if (!request.given) {
                request.given = true;
                if (refuse_glued_modifier(args, word)) {
                    ++errors;
                    continue;
                }
                // With "--long-names" the word is parsed as written; otherwise it goes through
                // dos::typed_path first.
                const toolkit::run_step parsed =
                    settings.long_names
                        ? toolkit::parse_file_spec(word, true, toolkit::debug_report::none, request.spec, true)
                        : toolkit::parse_file_spec(dos::typed_path(word), true, toolkit::debug_report::none,
                                                   request.spec);
                // A file-spec that ends the run returns at once, without reading the rest of the
                // line.
                if (parsed.ends_run()) {
                    // A directory not found may be a Unix path ("../dir" at
                    // a drive's root).
                    toolkit::note_refusal(args);
                    toolkit::say_refusal_hint(args);
                    return parsed;
                }
            } else {
                toolkit::report_error("\nMore than one file name specified:  \"%s\".\n",
                                      dos::shown(word, dos::text_source::host).c_str());
                toolkit::note_refusal(args);
                ++errors;
            }
            continue;
        }

        ++recognised;
        const auto code = static_cast<modifier>(reading.code);
        // A topic is marked for every modifier, but the topics are printed only when help was
        // asked for.
        settings.help_topics.mark(topic_of(code));
        switch (code) {
        case modifier::help:
        case modifier::question:
        case modifier::version:
        case modifier::all:
            settings.help_requested = true;
            break;
        case modifier::verify:
            if (read_level_value(args, reading.has_value, "verify=", verify_keywords, settings.verify)) ++errors;
            break;
        case modifier::secure:
            if (read_secure_value(args, reading.has_value, settings)) ++errors;
            break;
        case modifier::since:
        case modifier::before: {
            // The bound is written into settings.window. A faulty date is counted like any other
            // fault, but a step that ends the run returns at once.
            const toolkit::date_reading date = toolkit::read_window_bound(
                args, settings.help_requested,
                code == modifier::since ? toolkit::date_kind::since : toolkit::date_kind::before,
                toolkit::debug_report::none, settings.window);
            if (date.faulty) ++errors;
            if (date.step.ends_run()) return date.step;
            break;
        }
        case modifier::patterns:
            if (read_patterns_value(args, reading.has_value, settings)) ++errors;
            break;
        case modifier::directories:
            settings.remove_directories = true;
            break;
        case modifier::nodirectories:
            settings.remove_directories = false;
            break;
        case modifier::pause:
            // Paging is switched globally while the line is read, so the last of "/pause" and
            // "/nopause" wins.
            toolkit::set_paging(true);
            break;
        case modifier::nopause:
            toolkit::set_paging(false);
            break;
        case modifier::list:
            if (read_level_value(args, reading.has_value, "list=", list_keywords, settings.list)) ++errors;
            break;
        case modifier::modified:
            // Like the other paired modifiers, the later one of "/modified" and "/unmodified"
            // overrides the earlier.
            settings.archive = archive_rule::only_set;
            break;
        case modifier::unmodified:
            settings.archive = archive_rule::only_clear;
            break;
        case modifier::readonly:
            settings.include_readonly = true;
            break;
        case modifier::noreadonly:
            settings.include_readonly = false;
            break;
        case modifier::system:
            settings.include_system = true;
            break;
        case modifier::hidden:
            settings.include_hidden = true;
            break;
        }
    }

    // Help comes before the fault count, so a line asking for help ends with status 0 even if it
    // had faults.
    if (settings.help_requested) {
        // Usage is kept only when the help request is the one modifier matched. Example: "-HELP
        // /secure" counts 2, so only the "/secure" topic is printed.
        if (settings.help_topics.marked(topic::usage) && recognised != 1) settings.help_topics.clear(topic::usage);
        toolkit::print_help_topics(help_text, settings.help_topics.flags());
        return toolkit::run_step::end_with(0);
    }
    if (errors > 0) return toolkit::run_step::end_with(1);
    if (!request.given) {
        toolkit::report_error("\nNo file specified.\n");
        return toolkit::run_step::end_with(1);
    }
    // The check applies only when passes were set by "/secure". Example: "/secure=2
    // /patterns=1,2,3" is refused, and so is "/secure /patterns=1,2", because a bare "/secure"
    // means one pass.
    if (settings.secure_passes > 0 && settings.pattern_count > settings.secure_passes) {
        toolkit::report_error("\nMore patterns specified than security overwrites.\n");
        return toolkit::run_step::end_with(1);
    }
    // Patterns without "/secure" give one pass per pattern. Example: "/patterns=0,255" gives 2
    // passes.
    if (settings.secure_passes == 0 && settings.pattern_count > 0)
        settings.secure_passes = settings.pattern_count;
    return toolkit::run_step::go_on();
}

}  // namespace vrem
