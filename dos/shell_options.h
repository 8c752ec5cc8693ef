// The two options every tool takes in a Unix shell, ahead of its own DOS
// command line: "--help" and "--version".
#pragma once

#include <string_view>

namespace dos {

enum class shell_option { none, help, version };

// "--help" or "--version" as any argument, letter case ignored; when both
// are given, --help wins. Nothing else on the command line is then read.
shell_option find_shell_option(int argc, char** argv);

// Takes every argument that is option (a GNU-style option of one tool, such
// as "--long-names"; letter case ignored) out of argv, so that the tool's
// DOS command line never sees it; argc shrinks to match. Returns whether
// one was there.
bool take_shell_option(int& argc, char** argv, std::string_view option);

// Answers the option found on the command line and ends the program: --help
// runs print_help, --version prints "<name> <version>" on a line of its own;
// the status is 0, or failed after a write error on standard output
// (reported on standard error by end_program). Returns when neither option
// is given.
void answer_shell_option(int argc, char** argv, const char* name, const char* version, void (*print_help)(),
                         int failed = 2);

}  // namespace dos
