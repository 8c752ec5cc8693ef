// Command Modifier reader: one word at a time from the argument vector, with
// one reading position shared by every caller so that a value reader
// consumes the value right after its modifier.
#include "toolkit/modifiers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/base/shown_text.h"
#include "dos/base/ascii_case.h"
#include "dos/shell_options.h"
#include "toolkit/messages.h"
#include "toolkit/pager.h"

namespace toolkit {

// Holds only the end row, so no word can match a row. Every word not starting with "/" comes back
// as a plain word; a "/" word is reported as unknown.
const modifier_row empty_table[] = {{"", 0}};

namespace {

unsigned char fold_lower(char c) { return static_cast<unsigned char>(dos::lower_ascii(c)); }

// True when word is a prefix of name, A-Z folded to a-z on both sides.
bool is_prefix_of(const std::string& word, const char* name) {
    // An empty word is a prefix of every name, so an empty argument answers to every row. That is
    // ambiguous with two or more rows, or the one row when there is only one.
    std::size_t name_length = std::strlen(name);
    if (word.size() > name_length) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (fold_lower(word[i]) != fold_lower(name[i])) return false;
    }
    return true;
}

// Case-insensitive order of two names (A-Z folded, unsigned bytes).
bool name_less(const char* a, const char* b) {
    // When both names reach their terminator together they are equal and false is returned. A name
    // that is a prefix of the other sorts first, because 0 is below any other byte.
    for (;; ++a, ++b) {
        unsigned char ca = fold_lower(*a);
        unsigned char cb = fold_lower(*b);
        if (ca != cb) return ca < cb;
        if (ca == 0) return false;
    }
}

// Reads a signed decimal number the way atoi does (blanks and tabs skipped,
// optional sign, digits up to the first other character), wrapping like a
// 32-bit register on overflow.
std::int32_t read_wrapping_number(const std::string& text, std::size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    // The sign is read before any digits. With no digits, the result is 0 and pos stays after the
    // sign.
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // The value is built in unsigned 32 bits so that overflow wraps modulo 2^32: "4294967297"
    // reads as 1. Negation is 0u - value, so "-5" gives 4294967291, which casts to -5.
    std::uint32_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10u + static_cast<std::uint32_t>(text[pos] - '0');
        ++pos;
    }
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::string rest_of_argument(const argument_reader& args) {
    // Before the first read, or once the index is past the last argument, there is no current
    // argument and the result is empty.
    if (args.first_call || args.arg_index < 1 || args.arg_index >= args.argc) return {};
    const char* argument = args.argv[args.arg_index];
    if (args.arg_cursor > std::strlen(argument)) return {};
    return argument + args.arg_cursor;
}

std::string current_argument(const argument_reader& args) {
    if (args.first_call || args.arg_index < 1 || args.arg_index >= args.argc) return {};
    return args.argv[args.arg_index];
}

void note_refusal(argument_reader& args) {
    if (!args.first_call && args.arg_index >= 1 && args.arg_index < args.argc) args.refused_argument = args.arg_index;
}

// The note is cleared before the check, so a hint is said at most once for each refusal. An empty
// hint means the argument does not read as a Unix path and nothing is said.
void say_refusal_hint(argument_reader& args) {
    const int refused = args.refused_argument;
    args.refused_argument = 0;
    if (refused < 1 || refused >= args.argc) return;
    const std::string hint = dos::unix_path_hint(args.argv[refused]);
    if (!hint.empty()) report_error("%s", hint.c_str());
}

modifier_reading get_modifier(argument_reader& args, const modifier_row* table, std::string& word) {
    word.clear();
    modifier_reading reading;

    if (args.first_call) {
        args.first_call = false;
        // With no argument after the program name, arg_index is put at argc (at least 1), so this
        // and every later call return end.
        if (args.argc < 2) {
            args.arg_index = args.argc < 1 ? 1 : args.argc;
            return reading;
        }
        args.arg_index = 1;
        args.arg_cursor = 0;
    }
    if (args.arg_index >= args.argc) {
        // A hint still pending for the last argument is said here, the first time the reader finds
        // nothing left.
        say_refusal_hint(args);
        return reading;
    }

    // At the end of the current argument: step to the next one (at most one).
    if (args.argv[args.arg_index][args.arg_cursor] == '\0') {
        // A hint noted for the argument just finished is said before leaving it. Only one step is
        // taken, so an empty next argument gives an empty word rather than being skipped.
        say_refusal_hint(args);
        ++args.arg_index;
        if (args.arg_index >= args.argc) return reading;
        args.arg_cursor = 0;
    }

    const char* argument = args.argv[args.arg_index];
    const char* text = argument + args.arg_cursor;

    if (text[0] == '=') {
        // A value: it starts after the "=", and its first character stays in
        // the word whatever it is.
        ++args.arg_cursor;
        text = argument + args.arg_cursor;
        // The cursor is left on the "/", so "/size=/r" gives no_value with word "/r", and the next
        // call reads "/r" again as a modifier.
        if (text[0] == '\0' || text[0] == '/') {
            word = text;
            reading.kind = word_kind::no_value;
            return reading;
        }
    }

    // From the second character on the word ends before "/" or "=".
    std::size_t length = 0;
    // The first character is always taken, so a word may begin with "/". "/a/b" reads as "/a" and
    // then "/b".
    if (text[0] != '\0') {
        length = 1;
        while (text[length] != '\0' && text[length] != '/' && text[length] != '=') ++length;
    }
    word.assign(text, length);
    // The cursor stops on the "=", so the next call starts reading the value.
    reading.has_value = text[length] == '=';
    args.arg_cursor += length;

    std::vector<int> candidates;
    // A full name also counts as a prefix, so "/list" against rows "/list" and "/listall" is
    // ambiguous.
    for (int row = 0; table[row].name[0] != '\0'; ++row) {
        if (is_prefix_of(word, table[row].name)) candidates.push_back(row);
    }

    // Only an unmatched word starting with "/" is an error. Others, such as file-specs and values,
    // come back as plain words for the caller.
    if (candidates.empty()) {
        if (!word.empty() && word[0] == '/') {
            report_error("\nUnknown Command Modifier \"%s\"\n",
                         dos::shown(word, dos::text_source::host).c_str());
            note_refusal(args);
            reading.kind = word_kind::error;
            return reading;
        }
        reading.kind = word_kind::word;
        return reading;
    }
    if (candidates.size() > 1) {
        report_error("\nAmbiguous Command Modifier \"%s\"\n", dos::shown(word, dos::text_source::host).c_str());
        // The stable sort keeps table order for names equal but for case.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [table](int a, int b) { return name_less(table[a].name, table[b].name); });
        for (int row : candidates) report_error("        %s\n", table[row].name);
        note_refusal(args);
        reading.kind = word_kind::error;
        return reading;
    }
    reading.kind = word_kind::row;
    reading.code = table[candidates.front()].code;
    return reading;
}

void drop_value(argument_reader& args, bool has_value, const modifier_row* table) {
    if (!has_value) return;
    std::string dropped;
    (void)get_modifier(args, table, dropped);
}

std::optional<int> get_number_list(argument_reader& args, bool has_value, const char* display, bool quiet,
                                   int min_count, std::span<std::int32_t> values, std::string& word) {
    word.clear();
    bool error = false;
    int count = 0;
    const auto max_count = static_cast<int>(values.size());

    if (has_value) {
        // The value is read against empty_table: end, no_value or a "/" word all count as errors
        // here.
        const modifier_reading value = get_modifier(args, empty_table, word);
        if (value.kind != word_kind::word) {
            error = true;
        } else {
            std::size_t pos = 0;
            for (;;) {
                // Each comma piece is read like atoi. "3x,,4" stores 3, 0 and 4.
                std::int32_t number = read_wrapping_number(word, pos);
                if (count < max_count) {
                    values[static_cast<std::size_t>(count++)] = number;
                } else {
                    // Numbers beyond values.size() are still read, only to make the list an error.
                    error = true;
                }
                // Text after the digits up to the next "," is ignored.
                std::size_t comma = word.find(',', pos);
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
            if (count < min_count) error = true;
        }
    } else if (min_count > 0) {
        error = true;
    }

    if (!error) return count;
    if (quiet) return std::nullopt;

    std::string message;
    // With display "/size=" and one slot this says Expecting "/size=n". With three slots the
    // letters run "m,n,o".
    if (max_count == 1) {
        message = format_text("\nExpecting \"%sn\", ", display);
    } else {
        message = format_text("\nExpecting \"%s", display);
        char letter = 'm';
        for (int i = 0; i < max_count - 1; ++i, ++letter) message += format_text("%c,", letter);
        message += format_text("%c\", ", letter);
    }
    message += format_text(" not \"%s%s\".\n", display, dos::shown(word, dos::text_source::host).c_str());
    write_to_console(message);
    return std::nullopt;
}

std::optional<std::int16_t> get_keyword_value(argument_reader& args, bool has_value, const char* display,
                                              const modifier_row* keywords) {
    if (has_value) {
        std::string value;
        const modifier_reading keyword = get_modifier(args, keywords, value);
        // Any other reading (end, a plain word, no_value, or an unknown or ambiguous word after
        // its own message) falls through to the list of legal keywords.
        if (keyword.kind == word_kind::row) return keyword.code;
    }
    report_error("\nLegal options for Command Modifier \"%s\" are\n", display);
    for (int row = 0; keywords[row].name[0] != '\0'; ++row) report_error("    %s\n", keywords[row].name);
    return std::nullopt;
}

}  // namespace toolkit
