// "--help" and "--version": found anywhere on the command line, so that no
// tool ever reads either as a file-spec (vrem would offer to delete it).
#include "dos/shell_options.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "dos/dos.h"

namespace dos {
namespace {

bool same_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

constexpr shell_option_help common_options[] = {
    {"--help", "This screen."},
    {"--version", "The version."},
};

// The column where descriptions start: after the longest option of any tool.
constexpr std::size_t DESCRIPTION_COLUMN = 18;

void append_option(std::string& text, const shell_option_help& row) {
    std::string line = "    ";
    line += row.option;
    line.append(line.size() < DESCRIPTION_COLUMN ? DESCRIPTION_COLUMN - line.size() : 1, ' ');
    for (const char* c = row.description; *c != '\0'; ++c) {
        line += *c;
        if (*c == '\n') line.append(DESCRIPTION_COLUMN, ' ');
    }
    text += line + "\n";
}

}  // namespace

std::span<const shell_option_help> common_shell_options() { return common_options; }

std::string shell_options_help(std::string_view tool, std::span<const shell_option_help> own_options) {
    std::string text = "Options in Unix form, anywhere on the command line:\n";
    for (const auto& row : own_options) append_option(text, row);
    for (const auto& row : common_options) append_option(text, row);
    text += "\nDrive L: is the directory or disk image DOSDRIVE_<L> names; see man ";
    text += tool;
    text += ".\nIn a Unix shell, quote what holds a backslash: 'C:\\DOS'.\n\n";
    return text;
}

bool take_shell_option(int& argc, char** argv, std::string_view option) {
    bool found = false;
    int kept = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && same_ignoring_case(argv[i], option)) {
            found = true;
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (argc > 0) {
        argv[kept] = nullptr;
        argc = kept;
    }
    return found;
}

shell_option find_shell_option(int argc, char** argv) {
    shell_option found = shell_option::none;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        if (same_ignoring_case(argv[i], "--help")) return shell_option::help;
        if (same_ignoring_case(argv[i], "--version")) found = shell_option::version;
    }
    return found;
}

bool answer_shell_option(int argc, char** argv, const char* name, const char* version, void (*print_help)()) {
    const shell_option option = find_shell_option(argc, argv);
    if (option == shell_option::none) return false;
    if (option == shell_option::help) {
        print_help();
    } else {
        std::printf("%s %s\n", name, version);
    }
    return true;
}

}  // namespace dos
