// The options every tool takes in a Unix shell, ahead of its own DOS
// command line: "--help" and "--version" (and any of the tool's own, such
// as vlst's "--long-names"), and the block of --help that describes them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace dos {

enum class shell_option { none, help, version };

// One option in Unix form as --help describes it: the option and its
// description, whose lines after the first are indented by --help.
struct shell_option_help {
    const char* option;       // "--long-names"
    const char* description;  // lines of at most 58 characters, "\n" between them
};

// "--help" and "--version", in the order --help lists them after a tool's
// own options in Unix form.
std::span<const shell_option_help> common_shell_options();

// The block --help adds to a tool's usage screen, the same for every tool:
// the options in Unix form (the tool's own first, then --help and
// --version), then where the drive mapping and the manual page are and how
// a Unix shell takes a backslash.
std::string shell_options_help(std::string_view tool, std::span<const shell_option_help> own_options);

// "--help" or "--version" as any argument, letter case ignored; when both
// are given, --help wins. Nothing else on the command line is then read.
shell_option find_shell_option(int argc, char** argv);

// Takes every argument that is option (a GNU-style option of one tool, such
// as "--long-names"; letter case ignored) out of argv, so that the tool's
// DOS command line never sees it; argc shrinks to match. Returns whether
// one was there.
bool take_shell_option(int& argc, char** argv, std::string_view option);

// Answers the option found on the command line: --help runs print_help,
// --version prints "<name> <version>" on a line of its own. Returns whether
// one was answered; the caller then ends the program (with status 0, unless
// standard output could not be written).
[[nodiscard]] bool answer_shell_option(int argc, char** argv, const char* name, const char* version,
                                       void (*print_help)());

}  // namespace dos
