// Writes a tool's words as the bash function the engine reads them from:
// _vtools_words_<tool> sets, in its caller's locals, the arrays
//   modifiers  the Command Modifiers (or options) as the tool's table spells them
//   forms      per modifier: "" no value, "=?" an optional one, "=" a required one
//   values     per modifier: its keywords after "=", separated by blanks
//   options    the options in Unix form
//   arguments  what the arguments name in turn: file_spec or directory
// and against_file_spec (1 when a modifier may be written against the
// file-spec).
#include "completion/bash_script.h"

#include <string>
#include <string_view>

namespace completion {
namespace {

std::string form_text(value_form form) {
    switch (form) {
    case value_form::none: return "''";
    case value_form::optional: return "'=?'";
    case value_form::required: return "'='";
    }
    return "''";
}

std::string argument_text(argument_kind kind) {
    return kind == argument_kind::directory ? "directory" : "file_spec";
}

}  // namespace

std::string bash_quoted(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string bash_completion_file(const tool_words& words, std::string_view engine) {
    const std::string& tool = words.tool;
    std::string text;
    text += "# bash completion for " + tool + "                                -*- shell-script -*-\n";
    text += "# Made by the build from " + tool + "'s own tables; changes here are lost.\n\n";
    text += engine;
    text += "\n# " + tool + "'s words, from its tables.\n";
    text += "_vtools_words_" + tool + "() {\n";
    std::string modifiers, forms, values;
    for (const modifier_words& m : words.modifiers) {
        modifiers += " " + bash_quoted(m.name);
        forms += " " + form_text(m.form);
        std::string joined;
        for (const std::string& v : m.values) joined += (joined.empty() ? "" : " ") + v;
        values += " " + bash_quoted(joined);
    }
    text += "    modifiers=(" + modifiers.substr(modifiers.empty() ? 0 : 1) + ")\n";
    text += "    forms=(" + forms.substr(forms.empty() ? 0 : 1) + ")\n";
    text += "    values=(" + values.substr(values.empty() ? 0 : 1) + ")\n";
    std::string options;
    for (const std::string& o : words.unix_options) options += (options.empty() ? "" : " ") + bash_quoted(o);
    text += "    options=(" + options + ")\n";
    std::string arguments;
    for (argument_kind a : words.arguments) arguments += (arguments.empty() ? "" : " ") + argument_text(a);
    text += "    arguments=(" + arguments + ")\n";
    text += std::string("    against_file_spec=") + (words.modifiers_against_file_spec ? "1" : "0") + "\n";
    text += "}\n";
    text += "_vtools_complete_" + tool + "() { _vtools_complete " + tool + " \"$2\"; }\n";
    text += "complete -F _vtools_complete_" + tool + " " + tool + "\n";
    text += "\n# ex: filetype=sh\n";
    return text;
}

}  // namespace completion
