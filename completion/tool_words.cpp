// The completion words of each tool, read from the tables its command line
// is read with, so that a modifier or keyword added to a tool reaches the
// completion with the next build.
#include "completion/tool_words.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/shell_options.h"
#include "toolkit/modifiers.h"
#include "topicin/options.h"
#include "vlst/settings.h"
#include "vrem/settings.h"

namespace completion {
namespace {

// The keywords toolkit's date reader takes for "/since=" and "/before="
// besides dates; the end-to-end completion test runs both tools with each.
const std::vector<std::string> date_words = {"today", "yesterday"};

// A modifier of a table that takes a value, and where its keywords come
// from (none: it takes numbers).
struct value_rule {
    const char* modifier;
    value_form form;
    const toolkit::modifier_row* keywords;
    const std::vector<std::string>* words;
};

std::vector<std::string> keywords_of(const toolkit::modifier_row* table) {
    std::vector<std::string> words;
    for (int row = 0; table[row].name[0] != '\0'; ++row) words.emplace_back(table[row].name);
    return words;
}

// The table's modifiers in its order, each with the value the rules give
// it. A rule that names no modifier of the table is a fault of this file:
// error says which, and the build stops.
[[nodiscard]] bool modifiers_of(std::string_view tool, const toolkit::modifier_row* table,
                                std::span<const value_rule> rules, std::vector<modifier_words>& modifiers,
                                std::string& error) {
    for (int row = 0; table[row].name[0] != '\0'; ++row) modifiers.push_back({table[row].name, value_form::none, {}});
    for (const value_rule& rule : rules) {
        bool found = false;
        for (modifier_words& m : modifiers) {
            if (m.name != rule.modifier) continue;
            found = true;
            m.form = rule.form;
            if (rule.keywords != nullptr) m.values = keywords_of(rule.keywords);
            if (rule.words != nullptr) m.values = *rule.words;
        }
        if (!found) {
            error = std::string(tool) + ": no modifier " + rule.modifier + " in its table";
            return false;
        }
    }
    return true;
}

std::vector<std::string> unix_options(std::span<const dos::shell_option_help> own) {
    std::vector<std::string> options;
    for (const auto& row : own) options.emplace_back(row.option);
    for (const auto& row : dos::common_shell_options()) options.emplace_back(row.option);
    return options;
}

[[nodiscard]] bool vrem_words(tool_words& words, std::string& error) {
    const value_rule rules[] = {
        {"/verify", value_form::optional, vrem::verify_keywords, nullptr},
        {"/list", value_form::optional, vrem::list_keywords, nullptr},
        {"/secure", value_form::optional, nullptr, nullptr},
        {"/patterns", value_form::required, nullptr, nullptr},
        {"/since", value_form::required, nullptr, &date_words},
        {"/before", value_form::required, nullptr, &date_words},
    };
    words.tool = "vrem";
    words.unix_options = unix_options(vrem::own_shell_options());
    words.modifiers_against_file_spec = false;
    words.arguments = {argument_kind::file_spec};
    return modifiers_of(words.tool, vrem::modifier_table, rules, words.modifiers, error);
}

[[nodiscard]] bool vlst_words(tool_words& words, std::string& error) {
    const value_rule rules[] = {
        {"/columns", value_form::required, nullptr, nullptr},
        {"/debug", value_form::required, vlst::debug_keywords, nullptr},
        {"/since", value_form::required, nullptr, &date_words},
        {"/before", value_form::required, nullptr, &date_words},
    };
    words.tool = "vlst";
    words.unix_options = unix_options(vlst::own_shell_options());
    words.arguments = {argument_kind::file_spec};
    return modifiers_of(words.tool, vlst::vlst_modifiers, rules, words.modifiers, error);
}

// topicin's options as its usage screen lists them ("/B-"); the new help
// file, then the directory of DOSHELP.HLP.
tool_words topicin_words() {
    tool_words words;
    words.tool = "topicin";
    for (const topicin::option_help& option : topicin::option_table()) words.modifiers.push_back({option.form, value_form::none, {}});
    words.unix_options = unix_options({});
    words.arguments = {argument_kind::file_spec, argument_kind::directory};
    return words;
}

}  // namespace

bool all_tools(std::vector<tool_words>& tools, std::string& error) {
    tools.assign(2, {});
    if (!vrem_words(tools[0], error) || !vlst_words(tools[1], error)) return false;
    tools.push_back(topicin_words());
    return true;
}

}  // namespace completion
