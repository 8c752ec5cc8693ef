// The options every tool takes in a Unix shell, ahead of its own DOS
// command line: a word that begins with "--" is a long option. "--help",
// "--version" and the tool's own (a row of its table each, such as
// "--long-names") work anywhere on the line; any other is refused; "--"
// ends them. Also the block of --help that describes them, and the hint
// for a word that reads as a Unix path where a DOS file-spec belongs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

enum class shell_option { none, help, version };

// One option in Unix form: the option, the code its tool knows it by (above
// 0; 0 for --help and --version, which every tool answers alike) and its
// description for --help, whose lines after the first --help indents.
struct shell_option_help {
    const char* option;       // "--long-names"
    int code;                 // the tool's own code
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

// What the long options of a command line asked for.
struct shell_options_read {
    shell_option answer = shell_option::none;  // --help wins over --version
    std::vector<int> given;                    // the codes of the tool's own options given
    std::vector<std::string> unknown;          // long options no row names, as typed

    bool has(int code) const;
    template <class Code>
    bool has(Code code) const {
        return has(static_cast<int>(code));
    }
};

// Reads the long options out of argv: every word before the first "--"
// that begins with "--" (letter case ignored), and that "--" itself, are
// taken out, so that the tool's DOS command line reads the other words in
// their order; argc shrinks to match. A word after "--" is never an option
// ("vrem -- --X" names the file --X). own: the tool's own options.
shell_options_read take_shell_options(int& argc, char** argv, std::span<const shell_option_help> own);

// Answers what take_shell_options read, before anything else is done: --help
// runs print_help, --version prints "<name> <version>" on a line of its
// own; otherwise each unknown option is refused ("unknown option --json"),
// then one line names --help, on standard error. Returns the status the
// program then ends with (0 after help or version, 1 after a refusal), or
// nothing when the run goes on.
[[nodiscard]] std::optional<int> answer_shell_options(const shell_options_read& read, const char* name,
                                                      const char* version, void (*print_help)());

// Whether word (an argument as typed) reads as a Unix path: it holds no "="
// (that gives a Command Modifier its value), and it begins with "./" or
// "../", or with "/" and its first name is an existing host path ("/tmp",
// "/home/me/*.txt"), or with a name followed by "/" ("src/*.c", "data/"),
// a name that holds nothing of a DOS file-spec (wildcard, drive, backslash,
// "...").
bool reads_as_unix_path(std::string_view word);

// For a word that reads as a Unix path, one line (with its line end) that
// says how to write it as a DOS file-spec: the drive and path it is on the
// mapped drive that holds it (the host drive of longest root), or, where no
// drive holds it, how to map one. "" for any other word. Relative words are
// taken from the shell's working directory. The start-up drive table must
// be loaded (start).
std::string unix_path_hint(std::string_view word);

}  // namespace dos
