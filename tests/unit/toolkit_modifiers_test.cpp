// Command Modifier reader: words, abbreviations, values, number lists and
// keyword values, with their messages.
#include <gtest/gtest.h>

#include "tests/unit/capture_output.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/modifiers.h"
#include "toolkit/pager.h"

namespace {

using toolkit::MOD_END;
using toolkit::MOD_ERROR;
using toolkit::MOD_NO_VALUE;
using toolkit::MOD_WORD;

// Rows deliberately out of alphabetical order, one in upper case, so that
// the ambiguity listing shows its own sort.
const toolkit::modifier_row tool_table[] = {
    {"-HELP", 1},   {"/verify", 2}, {"/SYSTEM", 32}, {"/since", 6},    {"/secure", 3},
    {"/?", 4},      {"/list", 5},   {"/before", 7},  {"/patterns", 8}, {"/columns", 9},
    {"", 0},
};

const toolkit::modifier_row verify_keywords[] = {
    {"all", 1}, {"directories", 2}, {"disabled", 3}, {"", 0},
};

// An argument vector that owns its texts.
class arguments {
public:
    explicit arguments(std::vector<std::string> words) : texts_(std::move(words)) {
        texts_.insert(texts_.begin(), "tool");
        for (auto& t : texts_) pointers_.push_back(t.data());
        pointers_.push_back(nullptr);
        reader_ = toolkit::argument_reader(static_cast<int>(texts_.size()), pointers_.data());
    }
    arguments(const arguments&) = delete;
    arguments& operator=(const arguments&) = delete;
    // The reader over these words, at its start.
    toolkit::argument_reader& reader() { return reader_; }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
    toolkit::argument_reader reader_{0, nullptr};
};

// The pager counts lines only where it could pause: these tests run as on
// an 80x25 terminal.
toolkit::pager_console terminal_80x25() { return {true, 25, 80}; }

class ModifierTest : public testing::Test {
protected:
    void SetUp() override {
        toolkit::reset_pager();
        toolkit::set_console_probe(terminal_80x25);
        toolkit::set_paging(false);
    }
    void TearDown() override { toolkit::set_console_probe(nullptr); }
};

struct step {
    int result;
    std::string word;
    int has_value;
};

struct sequence_case {
    const char* title;
    std::vector<std::string> args;
    std::vector<step> steps;  // MOD_END follows
    std::string output;
};

TEST_F(ModifierTest, ReadsWordsAbbreviationsAndValues) {
    const std::vector<sequence_case> cases = {
        {"modifiers against a file-spec",
         {"*.*/since=today/list"},
         {{MOD_WORD, "*.*", 0}, {6, "/since", 1}, {MOD_WORD, "today", 0}, {5, "/list", 0}},
         ""},
        {"abbreviations in any case stay as typed",
         {"/V", "/Ver", "/VERIFY", "/sy", "/Se"},
         {{2, "/V", 0}, {2, "/Ver", 0}, {2, "/VERIFY", 0}, {32, "/sy", 0}, {3, "/Se", 0}},
         ""},
        {"the leading character takes part", {"-h", "-xyz"}, {{1, "-h", 0}, {MOD_WORD, "-xyz", 0}}, ""},
        {"unknown slash word",
         {"/help"},
         {{MOD_ERROR, "/help", 0}},
         "\nUnknown Command Modifier \"/help\"\n"},
        {"empty value", {"/since="}, {{6, "/since", 1}, {MOD_NO_VALUE, "", 0}}, ""},
        {"value that is a modifier",
         {"/secure=/list"},
         {{3, "/secure", 1}, {MOD_NO_VALUE, "/list", 0}, {5, "/list", 0}},
         ""},
        {"value as an argument of its own", {"/secure", "=3"}, {{3, "/secure", 0}, {MOD_WORD, "3", 0}}, ""},
        {"value keeps a leading equals sign", {"/secure==3"}, {{3, "/secure", 1}, {MOD_WORD, "=3", 0}}, ""},
        {"value ending at an equals sign",
         {"/secure=a=b"},
         {{3, "/secure", 1}, {MOD_WORD, "a", 1}, {MOD_WORD, "b", 0}},
         ""},
        {"empty first argument is stepped over", {"", "x"}, {{MOD_WORD, "x", 0}}, ""},
        {"long words are never cut",
         {std::string(300, 'w') + "/list"},
         {{MOD_WORD, std::string(300, 'w'), 0}, {5, "/list", 0}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        arguments args(c.args);
        std::vector<step> got;
        std::string output = capture_both([&] {
            std::string word;
            int has_value = 0;
            for (int guard = 0; guard < 20; ++guard) {
                int result = toolkit::get_modifier(args.reader(), tool_table, word, has_value);
                if (result == MOD_END) break;
                got.push_back({result, word, has_value});
            }
        });
        ASSERT_EQ(got.size(), c.steps.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].result, c.steps[i].result) << "step " << i;
            EXPECT_EQ(got[i].word, c.steps[i].word) << "step " << i;
            EXPECT_EQ(got[i].has_value, c.steps[i].has_value) << "step " << i;
        }
        EXPECT_EQ(output, c.output);
    }
}

TEST_F(ModifierTest, NoArgumentsEndsAtOnceAndStaysEnded) {
    arguments args({});
    std::string word = "old";
    int has_value = 1;
    EXPECT_EQ(toolkit::get_modifier(args.reader(), tool_table, word, has_value), MOD_END);
    EXPECT_EQ(word, "");
    EXPECT_EQ(has_value, 0);
    EXPECT_EQ(toolkit::get_modifier(args.reader(), tool_table, word, has_value), MOD_END);
}

TEST_F(ModifierTest, AmbiguousWordListsCandidatesSortedOnStandardError) {
    toolkit::set_paging(true);
    arguments args({"/s"});
    std::string word;
    int has_value = 0;
    std::string output = capture_both([&] {
        EXPECT_EQ(toolkit::get_modifier(args.reader(), tool_table, word, has_value), MOD_ERROR);
    });
    EXPECT_EQ(output,
              "\nAmbiguous Command Modifier \"/s\"\n"
              "        /secure\n"
              "        /since\n"
              "        /SYSTEM\n");
    // A fault's message goes to standard error, past the pager of the listing.
    EXPECT_EQ(toolkit::current_pager_position().line_count, 0);
}

TEST_F(ModifierTest, UnknownWordIsWrittenDirectly) {
    toolkit::set_paging(true);
    arguments args({"/xyz"});
    std::string word;
    int has_value = 0;
    std::string output = capture_both([&] {
        EXPECT_EQ(toolkit::get_modifier(args.reader(), tool_table, word, has_value), MOD_ERROR);
    });
    EXPECT_EQ(output, "\nUnknown Command Modifier \"/xyz\"\n");
    EXPECT_EQ(toolkit::current_pager_position().line_count, 0);
}

TEST_F(ModifierTest, EmptyArgumentAfterTheFirstIsAnEmptyWord) {
    arguments args({"a", "", "b"});
    std::string word;
    int has_value = 0;
    EXPECT_EQ(toolkit::get_modifier(args.reader(), toolkit::empty_table, word, has_value), MOD_WORD);
    EXPECT_EQ(word, "a");
    // Against a tool's table the empty word is a prefix of every name.
    std::string output = capture_both([&] {
        EXPECT_EQ(toolkit::get_modifier(args.reader(), tool_table, word, has_value), MOD_ERROR);
    });
    EXPECT_EQ(word, "");
    EXPECT_EQ(output,
              "\nAmbiguous Command Modifier \"\"\n"
              "        -HELP\n        /?\n        /before\n        /columns\n        /list\n"
              "        /patterns\n        /secure\n        /since\n        /SYSTEM\n        /verify\n");
    EXPECT_EQ(toolkit::get_modifier(args.reader(), toolkit::empty_table, word, has_value), MOD_WORD);
    EXPECT_EQ(word, "b");
    EXPECT_EQ(toolkit::get_modifier(args.reader(), toolkit::empty_table, word, has_value), MOD_END);
}

TEST_F(ModifierTest, SlashAloneIsAmbiguousAmongEverySlashName) {
    arguments args({"/"});
    std::string word;
    int has_value = 0;
    std::string output = capture_both([&] {
        EXPECT_EQ(toolkit::get_modifier(args.reader(), tool_table, word, has_value), MOD_ERROR);
    });
    EXPECT_EQ(output,
              "\nAmbiguous Command Modifier \"/\"\n"
              "        /?\n        /before\n        /columns\n        /list\n        /patterns\n"
              "        /secure\n        /since\n        /SYSTEM\n        /verify\n");
}

struct number_case {
    const char* title;
    std::vector<std::string> args;  // the first word is the modifier
    const char* display;
    int quiet, min_count, max_count;
    int result;
    std::vector<std::int32_t> values;
    std::string output;
    std::string next_word;  // the word read after the list, "" for MOD_END
};

TEST_F(ModifierTest, NumberLists) {
    const std::vector<number_case> cases = {
        {"empty numbers are zero", {"/patterns=1,,2"}, "/patterns=", 0, 1, 10, 3, {1, 0, 2}, "", ""},
        {"a word reads as zero", {"/patterns=a"}, "/patterns=", 0, 1, 10, 1, {0}, "", ""},
        {"signs, blanks and trailing text",
         {"/patterns= -5,+7,2x,\t9/list"},
         "/patterns=",
         0,
         1,
         10,
         4,
         {-5, 7, 2, 9},
         "",
         "/list"},
        {"numbers wrap at 32 bits",
         {"/patterns=4294967297,2147483648"},
         "/patterns=",
         0,
         1,
         10,
         2,
         {1, INT32_MIN},
         "",
         ""},
        {"value as the next argument", {"/secure", "=3"}, "/secure=", 0, 0, 1, 0, {}, "", "3"},
        {"no value, none needed", {"/secure"}, "/secure=", 0, 0, 1, 0, {}, "", ""},
        {"no value, one needed",
         {"/columns"},
         "/columns=",
         0,
         1,
         1,
         -1,
         {},
         "\nExpecting \"/columns=n\",  not \"/columns=\".\n",
         ""},
        {"too many numbers",
         {"/patterns=1,2,3,4,5,6,7,8,9,10,11"},
         "/patterns=",
         0,
         1,
         10,
         -1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         "\nExpecting \"/patterns=m,n,o,p,q,r,s,t,u,v\",  not \"/patterns=1,2,3,4,5,6,7,8,9,10,11\".\n",
         ""},
        {"too few numbers",
         {"/patterns=4"},
         "/patterns=",
         0,
         2,
         3,
         -1,
         {4},
         "\nExpecting \"/patterns=m,n,o\",  not \"/patterns=4\".\n",
         ""},
        {"a modifier where the value should be",
         {"/secure=/list"},
         "/secure=",
         0,
         1,
         1,
         -1,
         {},
         "\nExpecting \"/secure=n\",  not \"/secure=/list\".\n",
         "/list"},
        {"quiet errors print nothing", {"/columns="}, "/columns=", 1, 1, 1, -1, {}, "", ""},
        {"a long value is one number",
         {"/patterns=" + std::string(150, '7') + ",1"},
         "/patterns=",
         0,
         1,
         2,
         2,
         {},
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        arguments args(c.args);
        std::string word;
        int has_value = 0;
        std::vector<std::int32_t> values(static_cast<std::size_t>(c.max_count), 12345);
        int result = 0;
        std::string output = capture_both([&] {
            ASSERT_GT(toolkit::get_modifier(args.reader(), tool_table, word, has_value), -1);
            result = toolkit::get_number_list(args.reader(), has_value, c.display, c.quiet,
                                              c.min_count, c.max_count, values.data(), word);
        });
        EXPECT_EQ(result, c.result);
        for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(values[i], c.values[i]) << "value " << i;
        EXPECT_EQ(output, c.output);
        std::string next;
        toolkit::get_modifier(args.reader(), tool_table, next, has_value);
        EXPECT_EQ(next, c.next_word);
    }
}

TEST_F(ModifierTest, ErrorMessageCarriesTheWholeValue) {
    const std::string value(150, 'z');
    arguments args({"/columns=" + value});
    std::string word;
    int has_value = 0;
    std::int32_t number = 0;
    std::string output = capture_both([&] {
        toolkit::get_modifier(args.reader(), tool_table, word, has_value);
        // Two numbers wanted, one given.
        std::int32_t two[2];
        EXPECT_EQ(toolkit::get_number_list(args.reader(), has_value, "/columns=", 0, 2, 2, two, word), -1);
        number = two[0];
    });
    EXPECT_EQ(number, 0);
    EXPECT_EQ(output, "\nExpecting \"/columns=m,n\",  not \"/columns=" + value + "\".\n");
}

TEST_F(ModifierTest, NumberListMessageGoesToStandardErrorPastThePager) {
    toolkit::set_paging(true);
    arguments args({"/columns"});
    std::string word;
    int has_value = 0;
    std::int32_t value = 0;
    std::string listing;
    testing::internal::CaptureStderr();
    listing = capture([&] {
        toolkit::get_modifier(args.reader(), tool_table, word, has_value);
        toolkit::get_number_list(args.reader(), has_value, "/columns=", 0, 1, 1, &value, word);
    });
    std::fflush(stderr);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(listing, "");
    EXPECT_EQ(errors, "\nExpecting \"/columns=n\",  not \"/columns=\".\n");
    EXPECT_EQ(toolkit::current_pager_position().line_count, 0);
}

struct keyword_case {
    const char* title;
    std::vector<std::string> args;
    int result;
    std::string output;
    std::string next_word;
};

TEST_F(ModifierTest, KeywordValues) {
    const std::string legal =
        "\nLegal options for Command Modifier \"/verify\" are\n    all\n    directories\n    disabled\n";
    const std::vector<keyword_case> cases = {
        {"full keyword", {"/verify=all"}, 1, "", ""},
        {"abbreviation in any case", {"/verify=DIS/list"}, 3, "", "/list"},
        {"no value", {"/verify", "all"}, 0, legal, "all"},
        {"empty value", {"/verify=/list"}, 0, legal, "/list"},
        {"unknown keyword", {"/verify=none"}, 0, legal, ""},
        {"ambiguous keyword",
         {"/verify=di"},
         0,
         "\nAmbiguous Command Modifier \"di\"\n        directories\n        disabled\n" + legal,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        arguments args(c.args);
        std::string word;
        int has_value = 0;
        int result = -99;
        std::string output = capture_both([&] {
            ASSERT_EQ(toolkit::get_modifier(args.reader(), tool_table, word, has_value), 2);
            result = toolkit::get_keyword_value(args.reader(), has_value, "/verify", verify_keywords);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(output, c.output);
        std::string next;
        toolkit::get_modifier(args.reader(), tool_table, next, has_value);
        EXPECT_EQ(next, c.next_word);
    }
}

}  // namespace
