// Reading vrem's command line: the Command Modifier table, the values of
// "/verify", "/list", "/secure", "/patterns", "/since" and "/before", the
// file-spec, and the checks made once the whole line has been read.
#include "vrem/settings.h"

#include <cstdint>
#include <cstdio>
#include <limits>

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

constexpr std::int16_t CODE_HELP = 1;
constexpr std::int16_t CODE_VERIFY = 2;
constexpr std::int16_t CODE_SECURE = 3;
constexpr std::int16_t CODE_QUESTION = 4;
constexpr std::int16_t CODE_SINCE = 6;
constexpr std::int16_t CODE_BEFORE = 7;
constexpr std::int16_t CODE_PATTERNS = 8;
constexpr std::int16_t CODE_DIRECTORIES = 9;
constexpr std::int16_t CODE_NODIRECTORIES = 10;
constexpr std::int16_t CODE_PAUSE = 11;
constexpr std::int16_t CODE_NOPAUSE = 12;
constexpr std::int16_t CODE_LIST = 13;
constexpr std::int16_t CODE_VERSION = 20;
constexpr std::int16_t CODE_MODIFIED = 21;
constexpr std::int16_t CODE_UNMODIFIED = 22;
constexpr std::int16_t CODE_READONLY = 23;
constexpr std::int16_t CODE_NOREADONLY = 24;
constexpr std::int16_t CODE_ALL = 28;
constexpr std::int16_t CODE_SYSTEM = 32;
constexpr std::int16_t CODE_HIDDEN = 33;

// Reads "/secure"'s optional count. Returns 1 when an error is to be counted.
int read_secure_value(toolkit::argument_reader& args, int has_value, delete_settings& settings) {
    std::int32_t values[1] = {0};
    std::string word;
    int count = toolkit::get_number_list(args, has_value, "/secure=", settings.help_requested,
                                         0, 1, values, word);
    if (count < 0) return 1;
    if (count == 0) {
        settings.secure_passes = 1;
        return 0;
    }
    // The count is checked as written, not as it wrapped into 32 bits, so a
    // count too large to hold is refused rather than taken as another one.
    std::vector<long long> written = read_number_texts(word);
    long long passes = written.empty() ? values[0] : written.front();
    if (passes < 1) {
        toolkit::report_error("\nFor /secure_flag=n, n must be > 1.\n");
        return 1;
    }
    if (passes > MAX_SECURE_PASSES) {
        toolkit::report_error("\nFor /secure_flag=n, n must be %d or less.\n", MAX_SECURE_PASSES);
        return 1;
    }
    settings.secure_passes = static_cast<int>(passes);
    return 0;
}

// Reads "/patterns"' list. A later "/patterns" replaces the list of an
// earlier one, so the bytes held and their count always agree. Returns 1
// when an error is to be counted.
int read_patterns_value(toolkit::argument_reader& args, int has_value, delete_settings& settings) {
    std::int32_t values[MAX_PATTERNS] = {};
    std::string word;
    int count = toolkit::get_number_list(args, has_value, "/patterns=",
                                         settings.help_requested, 1, MAX_PATTERNS, values, word);
    if (count < 1) return 1;
    std::vector<long long> written = read_number_texts(word);
    settings.pattern_count = 0;
    for (int i = 0; i < count; ++i) {
        long long value = i < static_cast<int>(written.size()) ? written[i] : values[i];
        if (value < 0 || value > 255) {
            toolkit::report_error("\nFor /patterns=n1,n2..., n must be 0 - 255\n");
            return 1;
        }
        settings.patterns[i] = static_cast<std::uint8_t>(value);
        ++settings.pattern_count;
    }
    return 0;
}

// Reads the keyword value of "/verify" or "/list"; without a value the level
// is the directories level. Returns 1 when an error is to be counted.
// Without a value the level is "directories" (both modifiers' value 2).
template <class Level>
int read_level_value(toolkit::argument_reader& args, int has_value, const char* display,
                     const toolkit::modifier_row* keywords, Level& level) {
    if (!has_value) {
        level = Level::directories;
        return 0;
    }
    int code = toolkit::get_keyword_value(args, has_value, display, keywords);
    if (code == 0) return 1;
    level = static_cast<Level>(code);
    return 0;
}

// On Linux "/" also separates path names, so a Command Modifier written
// against the file-spec ("data/r") is far more likely a host path than a
// request to delete read-only files too. It is refused, with the two ways to
// say what was meant. Returns 1 when the file-spec word had one glued to it.
int refuse_glued_modifier(toolkit::argument_reader& args, const std::string& word) {
    const auto shown = [](const std::string& text) { return dos::shown(text, dos::text_source::host); };
    const std::string rest = toolkit::rest_of_argument(args);
    if (rest.empty() || rest.front() != '/') return 0;
    const std::string argument = toolkit::current_argument(args);
    std::string as_path = argument;
    for (char& c : as_path)
        if (c == '/') c = '\\';
    toolkit::report_error("\n\"%s\": the Command Modifier \"%s\" is written against the file-spec \"%s\".\n"
                          "A Command Modifier must be set apart by a blank:  %s %s\n"
                          "and paths take \"\\\":  '%s'\n",
                          shown(argument).c_str(), shown(rest).c_str(), shown(word).c_str(), shown(word).c_str(),
                          shown(rest).c_str(), shown(as_path).c_str());
    // What was glued on is not read as modifiers of its own.
    args.arg_cursor += rest.size();
    return 1;
}

}  // namespace

const toolkit::modifier_row modifier_table[] = {
    {"-HELP", CODE_HELP},
    {"/verify", CODE_VERIFY},
    {"/secure", CODE_SECURE},
    {"/?", CODE_QUESTION},
    {"/since", CODE_SINCE},
    {"/before", CODE_BEFORE},
    {"/patterns", CODE_PATTERNS},
    {"/directories", CODE_DIRECTORIES},
    {"/nodirectories", CODE_NODIRECTORIES},
    {"/pause", CODE_PAUSE},
    {"/nopause", CODE_NOPAUSE},
    {"/list", CODE_LIST},
    {"-VERSION", CODE_VERSION},
    {"/modified", CODE_MODIFIED},
    {"/unmodified", CODE_UNMODIFIED},
    {"/readonly", CODE_READONLY},
    {"/noreadonly", CODE_NOREADONLY},
    {"-ALL", CODE_ALL},
    {"/system", CODE_SYSTEM},
    {"/hidden", CODE_HIDDEN},
    {"", 0},
};

const toolkit::modifier_row verify_keywords[] = {
    {"all", 1},
    {"directories", 2},
    {"disabled", 3},
    {"", 0},
};

const toolkit::modifier_row list_keywords[] = {
    {"all", 1},
    {"directories", 2},
    {"", 0},
};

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
            value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
            ++at;
        }
        numbers.push_back(negative ? -value : value);
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return numbers;
}

command_line_result read_delete_command_line(int argc, char** argv, delete_settings& settings,
                                             file_request& request) {
    toolkit::argument_reader args(argc, argv);
    int errors = 0;
    int recognised = 0;
    std::string word;
    int has_value = 0;

    for (;;) {
        int result = toolkit::get_modifier(args, modifier_table, word, has_value);
        if (result == toolkit::MOD_END) break;
        if (result == toolkit::MOD_NO_VALUE) continue;
        if (result == toolkit::MOD_ERROR) {
            ++errors;
            if (has_value) {
                std::string skipped;
                int ignored = 0;
                toolkit::get_modifier(args, modifier_table, skipped, ignored);
            }
            continue;
        }
        if (result == toolkit::MOD_WORD) {
            if (!request.given) {
                request.given = true;
                if (refuse_glued_modifier(args, word) != 0) {
                    ++errors;
                    continue;
                }
                if (settings.long_names)
                    toolkit::parse_file_spec(word, true, toolkit::debug_report::none, request.spec, true);
                else
                    toolkit::parse_file_spec(dos::typed_path(word), true, toolkit::debug_report::none, request.spec);
            } else {
                toolkit::report_error("\nMore than one file name specified:  \"%s\".\n",
                                      dos::shown(word, dos::text_source::host).c_str());
                ++errors;
            }
            continue;
        }

        ++recognised;
        switch (result) {
        case CODE_HELP:
        case CODE_QUESTION:
            settings.help_requested = true;
            settings.help_topics[TOPIC_USAGE] = 1;
            break;
        case CODE_VERIFY:
            settings.help_topics[TOPIC_VERIFY] = 1;
            errors += read_level_value(args, has_value, "verify=", verify_keywords,
                                       settings.verify);
            break;
        case CODE_SECURE:
            settings.help_topics[TOPIC_SECURE] = 1;
            errors += read_secure_value(args, has_value, settings);
            break;
        case CODE_SINCE:
            settings.help_topics[TOPIC_SINCE] = 1;
            settings.window.since_given = 1;
            if (toolkit::get_date_modifier(args, settings.help_requested, toolkit::KIND_SINCE,
                                           toolkit::debug_report::none, settings.window.since_time) != 0)
                ++errors;
            break;
        case CODE_BEFORE:
            settings.help_topics[TOPIC_BEFORE] = 1;
            settings.window.before_given = 1;
            if (toolkit::get_date_modifier(args, settings.help_requested, toolkit::KIND_BEFORE,
                                           toolkit::debug_report::none, settings.window.before_time) != 0)
                ++errors;
            break;
        case CODE_PATTERNS:
            settings.help_topics[TOPIC_PATTERNS] = 1;
            errors += read_patterns_value(args, has_value, settings);
            break;
        case CODE_DIRECTORIES:
            settings.help_topics[TOPIC_DIRECTORIES] = 1;
            settings.remove_directories = true;
            break;
        case CODE_NODIRECTORIES:
            settings.help_topics[TOPIC_DIRECTORIES] = 1;
            settings.remove_directories = false;
            break;
        case CODE_PAUSE:
            settings.help_topics[TOPIC_PAUSE] = 1;
            toolkit::set_paging(true);
            break;
        case CODE_NOPAUSE:
            settings.help_topics[TOPIC_PAUSE] = 1;
            toolkit::set_paging(false);
            break;
        case CODE_LIST:
            settings.help_topics[TOPIC_LIST] = 1;
            errors += read_level_value(args, has_value, "list=", list_keywords,
                                       settings.list);
            break;
        case CODE_VERSION:
            settings.help_requested = true;
            settings.help_topics[TOPIC_VERSION] = 1;
            break;
        case CODE_MODIFIED:
            settings.help_topics[TOPIC_MODIFIED] = 1;
            settings.archive = archive_rule::only_set;
            break;
        case CODE_UNMODIFIED:
            settings.help_topics[TOPIC_MODIFIED] = 1;
            settings.archive = archive_rule::only_clear;
            break;
        case CODE_READONLY:
            settings.help_topics[TOPIC_READONLY] = 1;
            settings.include_readonly = true;
            break;
        case CODE_NOREADONLY:
            settings.help_topics[TOPIC_READONLY] = 1;
            settings.include_readonly = false;
            break;
        case CODE_ALL:
            settings.help_requested = true;
            settings.help_topics[TOPIC_ALL] = 1;
            break;
        case CODE_SYSTEM:
            settings.help_topics[TOPIC_SYSTEM] = 1;
            settings.include_system = true;
            break;
        case CODE_HIDDEN:
            settings.help_topics[TOPIC_HIDDEN] = 1;
            settings.include_hidden = true;
            break;
        default:
            break;
        }
    }

    if (settings.help_requested) {
        if (settings.help_topics[TOPIC_USAGE] && recognised != 1)
            settings.help_topics[TOPIC_USAGE] = 0;
        toolkit::print_help_topics(help, settings.help_topics.data());
        return command_line_result::help_printed;
    }
    if (errors > 0) return command_line_result::refused;
    if (!request.given) {
        toolkit::report_error("\nNo file specified.\n");
        return command_line_result::refused;
    }
    if (settings.secure_passes > 0 && settings.pattern_count > settings.secure_passes) {
        toolkit::report_error("\nMore patterns specified than security overwrites.\n");
        return command_line_result::refused;
    }
    if (settings.secure_passes == 0 && settings.pattern_count > 0)
        settings.secure_passes = settings.pattern_count;
    return command_line_result::ok;
}

void parse_delete_command_line(int argc, char** argv, delete_settings& settings, file_request& request) {
    const command_line_result result = read_delete_command_line(argc, argv, settings, request);
    if (result == command_line_result::help_printed) dos::end_program(0);
    if (result == command_line_result::refused) dos::end_program(1);
}

}  // namespace vrem
