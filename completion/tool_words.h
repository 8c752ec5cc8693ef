// What a shell completes for each tool, taken from the tools' own tables:
// the Command Modifiers (vrem, vlst) or options (topicin), the values some
// of them take after "=", the options in Unix form, and the arguments that
// are file-specs.
#pragma once

#include <string>
#include <vector>

namespace completion {

// Whether a modifier takes a value after "=".
enum class value_form { none, optional, required };

struct modifier_words {
    std::string name;                 // as the tool's table spells it: "/since", "-HELP"
    value_form form = value_form::none;
    std::vector<std::string> values;  // the keywords it takes after "=" (none for numbers)
};

// What the arguments that are not modifiers name, in order; the last kind
// stands for every later argument too.
enum class argument_kind { file_spec, directory };

struct tool_words {
    std::string tool;
    std::vector<modifier_words> modifiers;
    std::vector<std::string> unix_options;  // "--long-names", "--help", ...
    // Whether a modifier may be written against the file-spec ("*.*/size");
    // vrem refuses that (on Linux "data/r" reads as a path).
    bool modifiers_against_file_spec = true;
    std::vector<argument_kind> arguments;
};

// The three tools, in the order vrem, vlst, topicin; false (and why in
// error) when a value rule names a modifier that a tool's table lacks.
[[nodiscard]] bool all_tools(std::vector<tool_words>& tools, std::string& error);

}  // namespace completion
