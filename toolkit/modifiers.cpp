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
#include "toolkit/ascii_case.h"
#include "toolkit/messages.h"
#include "toolkit/pager.h"

namespace toolkit {

const modifier_row empty_table[] = {{"", 0}};

namespace {

unsigned char fold_lower(char c) { return static_cast<unsigned char>(lower_ascii(c)); }

// True when word is a prefix of name, A-Z folded to a-z on both sides.
bool is_prefix_of(const std::string& word, const char* name) {
    std::size_t name_length = std::strlen(name);
    if (word.size() > name_length) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (fold_lower(word[i]) != fold_lower(name[i])) return false;
    }
    return true;
}

// Case-insensitive order of two names (A-Z folded, unsigned bytes).
bool name_less(const char* a, const char* b) {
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
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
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
    if (args.first_call || args.arg_index < 1 || args.arg_index >= args.argc) return {};
    const char* argument = args.argv[args.arg_index];
    if (args.arg_cursor > std::strlen(argument)) return {};
    return argument + args.arg_cursor;
}

std::string current_argument(const argument_reader& args) {
    if (args.first_call || args.arg_index < 1 || args.arg_index >= args.argc) return {};
    return args.argv[args.arg_index];
}

int get_modifier(argument_reader& args, const modifier_row* table, std::string& word, int& has_value) {
    word.clear();
    has_value = 0;

    if (args.first_call) {
        args.first_call = false;
        if (args.argc < 2) {
            args.arg_index = args.argc < 1 ? 1 : args.argc;
            return MOD_END;
        }
        args.arg_index = 1;
        args.arg_cursor = 0;
    }
    if (args.arg_index >= args.argc) return MOD_END;

    // At the end of the current argument: step to the next one (at most one).
    if (args.argv[args.arg_index][args.arg_cursor] == '\0') {
        ++args.arg_index;
        if (args.arg_index >= args.argc) return MOD_END;
        args.arg_cursor = 0;
    }

    const char* argument = args.argv[args.arg_index];
    const char* text = argument + args.arg_cursor;

    if (text[0] == '=') {
        // A value: it starts after the "=", and its first character stays in
        // the word whatever it is.
        ++args.arg_cursor;
        text = argument + args.arg_cursor;
        if (text[0] == '\0' || text[0] == '/') {
            word = text;
            return MOD_NO_VALUE;
        }
    }

    // From the second character on the word ends before "/" or "=".
    std::size_t length = 0;
    if (text[0] != '\0') {
        length = 1;
        while (text[length] != '\0' && text[length] != '/' && text[length] != '=') ++length;
    }
    word.assign(text, length);
    if (text[length] == '=') has_value = 1;
    args.arg_cursor += length;

    std::vector<int> candidates;
    for (int row = 0; table[row].name[0] != '\0'; ++row) {
        if (is_prefix_of(word, table[row].name)) candidates.push_back(row);
    }

    if (candidates.empty()) {
        if (!word.empty() && word[0] == '/') {
            report_error("\nUnknown Command Modifier \"%s\"\n",
                         dos::shown(word, dos::text_source::host).c_str());
            return MOD_ERROR;
        }
        return MOD_WORD;
    }
    if (candidates.size() > 1) {
        report_error("\nAmbiguous Command Modifier \"%s\"\n", dos::shown(word, dos::text_source::host).c_str());
        std::stable_sort(candidates.begin(), candidates.end(),
                         [table](int a, int b) { return name_less(table[a].name, table[b].name); });
        for (int row : candidates) report_error("        %s\n", table[row].name);
        return MOD_ERROR;
    }
    return table[candidates.front()].code;
}

int get_number_list(argument_reader& args, int has_value, const char* display, int quiet,
                    int min_count, int max_count, std::int32_t* values, std::string& word) {
    word.clear();
    bool error = false;
    int count = 0;

    if (has_value) {
        int value_has_value = 0;
        int result = get_modifier(args, empty_table, word, value_has_value);
        if (result < 0) {
            error = true;
        } else {
            std::size_t pos = 0;
            for (;;) {
                std::int32_t number = read_wrapping_number(word, pos);
                if (count < max_count) {
                    values[count++] = number;
                } else {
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
    if (quiet) return -1;

    std::string message;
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
    return -1;
}

int get_keyword_value(argument_reader& args, int has_value, const char* display,
                      const modifier_row* keywords) {
    if (has_value) {
        std::string value;
        int value_has_value = 0;
        int result = get_modifier(args, keywords, value, value_has_value);
        if (result > 0) return result;
    }
    report_error("\nLegal options for Command Modifier \"%s\" are\n", display);
    for (int row = 0; keywords[row].name[0] != '\0'; ++row) report_error("    %s\n", keywords[row].name);
    return 0;
}

}  // namespace toolkit
