// The two options every tool takes in a Unix shell, ahead of its own DOS
// command line: "--help" and "--version".
#pragma once

namespace dos {

enum class shell_option { none, help, version };

// "--help" or "--version" as any argument, letter case ignored; when both
// are given, --help wins. Nothing else on the command line is then read.
shell_option find_shell_option(int argc, char** argv);

// Answers the option found on the command line: --help runs print_help,
// --version prints "<name> <version>" on a line of its own. Returns the exit
// status (0, or 2 after a write error on standard output, which is reported
// on standard error), or -1 when the command line holds neither option.
int answer_shell_option(int argc, char** argv, const char* name, const char* version, void (*print_help)());

}  // namespace dos
