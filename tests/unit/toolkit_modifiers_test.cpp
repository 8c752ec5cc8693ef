// Command Modifier reader: words, abbreviations, values, number lists and
// keyword values, with their messages.
#include <gtest/gtest.h>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/capture_output.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "toolkit/modifiers.h"
#include "toolkit/pager.h"

namespace {

using toolkit::word_kind;

// Rows deliberately out of alphabetical order, one in upper case, so that
// the ambiguity listing shows its own sort.
const toolkit::modifier_row tool_table[] = {
    {"-HELP", 1},   {"/verify", 2}, {"/SYSTEM", 32}, {"/since", 6},    {"/secure", 3},
    {"/?", 4},      {"/list", 5},   {"/before", 7},  {"/patterns", 8}, {"/columns", 9},
    {"", 0},
};

// An empty name with code 0 ends this table, as it ends tool_table; "directories" and "disabled"
// share the prefix "di" so that an ambiguous keyword can be tested.
const toolkit::modifier_row verify_keywords[] = {
    {"all", 1}, {"directories", 2}, {"disabled", 3}, {"", 0},
};

// An argument vector that owns its texts.
class arguments {
public:
    // "tool" becomes argv[0], so argc counts it, and a null pointer closes the vector as in a real
    // argv; the reader is built only after the pointers exist.
    explicit arguments(std::vector<std::string> words) : texts_(std::move(words)) {
        texts_.insert(texts_.begin(), "tool");
        // Each pointer refers into a string held by texts_, which is never resized afterwards, so
        // the pointers stay valid.
        for (auto& t : texts_) pointers_.push_back(t.data());
        pointers_.push_back(nullptr);
        reader_ = toolkit::argument_reader(static_cast<int>(texts_.size()), pointers_.data());
    }
    // A copy's pointers would still refer to the strings of the object it was copied from, so
    // copying is not allowed.
    arguments(const arguments&) = delete;
    arguments& operator=(const arguments&) = delete;
    // The reader over these words, at its start.
    toolkit::argument_reader& reader() { return reader_; }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
    // Starts as an empty reader and is replaced in the constructor body; texts_ and pointers_ are
    // declared first, so they are built before that happens.
    toolkit::argument_reader reader_{0, nullptr};
};

// The pager counts lines only where it could pause: these tests run as on
// an 80x25 terminal.
toolkit::pager_console terminal_80x25() { return {true, 25, 80}; }

// Each test starts from a fresh pager on an 80x25 console with paging off; tests about the pager's
// line count switch paging back on.
class ModifierTest : public testing::Test {
protected:
    void SetUp() override {
        toolkit::reset_pager();
        toolkit::set_console_probe(terminal_80x25);
        toolkit::set_paging(false);
    }
    // Clears the probe so that later suites do not see the test console.
    void TearDown() override { toolkit::set_console_probe(nullptr); }
};

// One word as get_modifier read it; code 0 for anything but a row.
struct step {
    word_kind kind;
    int code;
    std::string word;
    bool has_value;
    // The defaulted comparison checks all four fields, which lets EXPECT_EQ compare whole vectors
    // of steps.
    bool operator==(const step&) const = default;
};

// Lets gtest print a step that differs; kind is cast to int because the enum class has no stream
// operator.
std::ostream& operator<<(std::ostream& out, const step& s) {
    return out << "{kind " << static_cast<int>(s.kind) << ", code " << s.code << ", \"" << s.word << "\", "
               << (s.has_value ? "value" : "no value") << "}";
}

// The steps of each kind, for the tables below.
step row(int code, const std::string& word, bool has_value = false) {
    // Only a matched row carries a code; the other helpers below use code 0.
    return {word_kind::row, code, word, has_value};
}
step plain(const std::string& word, bool has_value = false) { return {word_kind::word, 0, word, has_value}; }
step refused(const std::string& word) { return {word_kind::error, 0, word, false}; }
step no_value(const std::string& word) { return {word_kind::no_value, 0, word, false}; }

struct sequence_case {
    const char* title;
    std::vector<std::string> args;
    std::vector<step> steps;  // the end follows
    // Everything written to standard output and standard error together while the words are read.
    std::string output;
};

TEST_F(ModifierTest, ReadsWordsAbbreviationsAndValues) {
    const std::vector<sequence_case> cases = {
        {"modifiers against a file-spec",
         {"*.*/since=today/list"},
         {plain("*.*"), row(6, "/since", true), plain("today"), row(5, "/list")},
         ""},
        {"abbreviations in any case stay as typed",
         {"/V", "/Ver", "/VERIFY", "/sy", "/Se"},
         {row(2, "/V"), row(2, "/Ver"), row(2, "/VERIFY"), row(32, "/sy"), row(3, "/Se")},
         ""},
        {"the leading character takes part", {"-h", "-xyz"}, {row(1, "-h"), plain("-xyz")}, ""},
        {"unknown slash word", {"/help"}, {refused("/help")}, "\nUnknown Command Modifier \"/help\"\n"},
        {"empty value", {"/since="}, {row(6, "/since", true), no_value("")}, ""},
        {"value that is a modifier",
         {"/secure=/list"},
         {row(3, "/secure", true), no_value("/list"), row(5, "/list")},
         ""},
        {"value as an argument of its own", {"/secure", "=3"}, {row(3, "/secure"), plain("3")}, ""},
        {"value keeps a leading equals sign", {"/secure==3"}, {row(3, "/secure", true), plain("=3")}, ""},
        {"value ending at an equals sign",
         {"/secure=a=b"},
         {row(3, "/secure", true), plain("a", true), plain("b")},
         ""},
        {"empty first argument is stepped over", {"", "x"}, {plain("x")}, ""},
        {"long words are never cut",
         {std::string(300, 'w') + "/list"},
         {plain(std::string(300, 'w')), row(5, "/list")},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        arguments args(c.args);
        std::vector<step> got;
        // Both streams are captured because error messages may go to standard error.
        std::string output = capture_both([&] {
            std::string word;
            // At most 20 reads, so a reader that never reports the end cannot hang the test.
            for (int guard = 0; guard < 20; ++guard) {
                const toolkit::modifier_reading reading = toolkit::get_modifier(args.reader(), tool_table, word);
                // The end is not recorded, which is why no steps list includes it.
                if (reading.kind == word_kind::end) break;
                got.push_back({reading.kind, reading.code, word, reading.has_value});
            }
        });
        EXPECT_EQ(got, c.steps);
        EXPECT_EQ(output, c.output);
    }
}

// With only argv[0], the first read reports the end and clears the word from "old" to "". A second
// read still reports the end.
TEST_F(ModifierTest, NoArgumentsEndsAtOnceAndStaysEnded) {
    arguments args({});
    std::string word = "old";
    const toolkit::modifier_reading first = toolkit::get_modifier(args.reader(), tool_table, word);
    EXPECT_EQ(first.kind, word_kind::end);
    EXPECT_EQ(word, "");
    EXPECT_FALSE(first.has_value);
    EXPECT_EQ(toolkit::get_modifier(args.reader(), tool_table, word).kind, word_kind::end);
}

// The candidates come out in case-insensitive order, /secure, /since, /SYSTEM, even though the
// table holds them the other way round; each is indented by eight spaces.
TEST_F(ModifierTest, AmbiguousWordListsCandidatesSortedOnStandardError) {
    toolkit::set_paging(true);
    arguments args({"/s"});
    std::string word;
    std::string output = capture_both(
        [&] { EXPECT_EQ(toolkit::get_modifier(args.reader(), tool_table, word).kind, word_kind::error); });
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
    std::string output = capture_both(
        [&] { EXPECT_EQ(toolkit::get_modifier(args.reader(), tool_table, word).kind, word_kind::error); });
    EXPECT_EQ(output, "\nUnknown Command Modifier \"/xyz\"\n");
    // The unknown word gives one message and counts no pager lines either.
    EXPECT_EQ(toolkit::current_pager_position().line_count, 0);
}

TEST_F(ModifierTest, EmptyArgumentAfterTheFirstIsAnEmptyWord) {
    arguments args({"a", "", "b"});
    std::string word;
    // Against empty_table every non-empty argument is a plain word.
    EXPECT_EQ(toolkit::get_modifier(args.reader(), toolkit::empty_table, word).kind, word_kind::word);
    EXPECT_EQ(word, "a");
    // Against a tool's table the empty word is a prefix of every name.
    std::string output = capture_both(
        [&] { EXPECT_EQ(toolkit::get_modifier(args.reader(), tool_table, word).kind, word_kind::error); });
    EXPECT_EQ(word, "");
    EXPECT_EQ(output,
              "\nAmbiguous Command Modifier \"\"\n"
              "        -HELP\n        /?\n        /before\n        /columns\n        /list\n"
              "        /patterns\n        /secure\n        /since\n        /SYSTEM\n        /verify\n");
    // The empty argument was used up by the read that failed, so the next read goes on to "b".
    EXPECT_EQ(toolkit::get_modifier(args.reader(), toolkit::empty_table, word).kind, word_kind::word);
    EXPECT_EQ(word, "b");
    EXPECT_EQ(toolkit::get_modifier(args.reader(), toolkit::empty_table, word).kind, word_kind::end);
}

// A lone "/" matches the nine names that start with a slash, but not -HELP.
TEST_F(ModifierTest, SlashAloneIsAmbiguousAmongEverySlashName) {
    arguments args({"/"});
    std::string word;
    std::string output = capture_both(
        [&] { EXPECT_EQ(toolkit::get_modifier(args.reader(), tool_table, word).kind, word_kind::error); });
    EXPECT_EQ(output,
              "\nAmbiguous Command Modifier \"/\"\n"
              "        /?\n        /before\n        /columns\n        /list\n        /patterns\n"
              "        /secure\n        /since\n        /SYSTEM\n        /verify\n");
}

struct number_case {
    const char* title;
    std::vector<std::string> args;  // the first word is the modifier
    const char* display;
    bool quiet;
    // At least min_count numbers must be given; max_count also sets the size of the value buffer.
    int min_count, max_count;
    // The number of values read, or nullopt when the value is refused.
    std::optional<int> result;
    std::vector<std::int32_t> values;
    std::string output;
    // The next word shows where the list stopped reading.
    std::string next_word;  // the word read after the list, "" at the end
};

TEST_F(ModifierTest, NumberLists) {
    // Numbers wrap modulo 2^32: 4294967297 is 2^32+1 and reads as 1, while 2147483648 is 2^31 and
    // reads as INT32_MIN. In the messages, one expected number is shown as "n" and more as m, n, o
    // and so on, as many letters as max_count. In the second "/secure" case the "=3" argument is
    // not taken as a value, and it is read afterwards as the word "3".
    const std::vector<number_case> cases = {
        {"empty numbers are zero", {"/patterns=1,,2"}, "/patterns=", false, 1, 10, 3, {1, 0, 2}, "", ""},
        {"a word reads as zero", {"/patterns=a"}, "/patterns=", false, 1, 10, 1, {0}, "", ""},
        {"signs, blanks and trailing text",
         {"/patterns= -5,+7,2x,\t9/list"},
         "/patterns=",
         false,
         1,
         10,
         4,
         {-5, 7, 2, 9},
         "",
         "/list"},
        {"numbers wrap at 32 bits",
         {"/patterns=4294967297,2147483648"},
         "/patterns=",
         false,
         1,
         10,
         2,
         {1, INT32_MIN},
         "",
         ""},
        {"value as the next argument", {"/secure", "=3"}, "/secure=", false, 0, 1, 0, {}, "", "3"},
        {"no value, none needed", {"/secure"}, "/secure=", false, 0, 1, 0, {}, "", ""},
        {"no value, one needed",
         {"/columns"},
         "/columns=",
         false,
         1,
         1,
         std::nullopt,
         {},
         "\nExpecting \"/columns=n\",  not \"/columns=\".\n",
         ""},
        {"too many numbers",
         {"/patterns=1,2,3,4,5,6,7,8,9,10,11"},
         "/patterns=",
         false,
         1,
         10,
         std::nullopt,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         "\nExpecting \"/patterns=m,n,o,p,q,r,s,t,u,v\",  not \"/patterns=1,2,3,4,5,6,7,8,9,10,11\".\n",
         ""},
        {"too few numbers",
         {"/patterns=4"},
         "/patterns=",
         false,
         2,
         3,
         std::nullopt,
         {4},
         "\nExpecting \"/patterns=m,n,o\",  not \"/patterns=4\".\n",
         ""},
        {"a modifier where the value should be",
         {"/secure=/list"},
         "/secure=",
         false,
         1,
         1,
         std::nullopt,
         {},
         "\nExpecting \"/secure=n\",  not \"/secure=/list\".\n",
         "/list"},
        {"quiet errors print nothing", {"/columns="}, "/columns=", true, 1, 1, std::nullopt, {}, "", ""},
        {"a long value is one number",
         {"/patterns=" + std::string(150, '7') + ",1"},
         "/patterns=",
         false,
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
        // The buffer is filled with 12345, so any slot the call leaves alone would show that
        // value.
        std::vector<std::int32_t> values(static_cast<std::size_t>(c.max_count), 12345);
        // The result starts as 0 rather than nullopt, so a nullopt can only have come from the
        // call.
        std::optional<int> result = 0;
        std::string output = capture_both([&] {
            const toolkit::modifier_reading modifier = toolkit::get_modifier(args.reader(), tool_table, word);
            // A failing ASSERT_EQ returns only from the lambda, skipping get_number_list, and the
            // checks below then report the difference.
            ASSERT_EQ(modifier.kind, word_kind::row);
            result = toolkit::get_number_list(args.reader(), modifier.has_value, c.display, c.quiet, c.min_count,
                                              values, word);
        });
        EXPECT_EQ(result, c.result);
        // Only the listed values are checked: in the long-value case the list is empty because the
        // wrapped value of 150 sevens is not asserted.
        for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(values[i], c.values[i]) << "value " << i;
        EXPECT_EQ(output, c.output);
        std::string next;
        (void)toolkit::get_modifier(args.reader(), tool_table, next);
        EXPECT_EQ(next, c.next_word);
    }
}

// The value of 150 letters appears whole in the message, so the error text is not truncated.
TEST_F(ModifierTest, ErrorMessageCarriesTheWholeValue) {
    const std::string value(150, 'z');
    arguments args({"/columns=" + value});
    std::string word;
    std::int32_t number = 0;
    std::string output = capture_both([&] {
        const toolkit::modifier_reading modifier = toolkit::get_modifier(args.reader(), tool_table, word);
        // Two numbers wanted, one given.
        std::int32_t two[2];
        EXPECT_EQ(toolkit::get_number_list(args.reader(), modifier.has_value, "/columns=", false, 2, two, word),
                  std::nullopt);
        number = two[0];
    });
    // The array two is never initialised, yet two[0] is expected to be 0: the letters were stored
    // as zero before the call failed on the count.
    EXPECT_EQ(number, 0);
    EXPECT_EQ(output, "\nExpecting \"/columns=m,n\",  not \"/columns=" + value + "\".\n");
}

TEST_F(ModifierTest, NumberListMessageGoesToStandardErrorPastThePager) {
    // Paging is on, so any line that went through the pager would be counted.
    toolkit::set_paging(true);
    arguments args({"/columns"});
    std::string word;
    std::int32_t value = 0;
    std::string listing;
    // capture() collects only standard output, so standard error is captured here separately.
    testing::internal::CaptureStderr();
    listing = capture([&] {
        const toolkit::modifier_reading modifier = toolkit::get_modifier(args.reader(), tool_table, word);
        // A span of one value gives a max_count of 1, so the message shows "n".
        EXPECT_EQ(toolkit::get_number_list(args.reader(), modifier.has_value, "/columns=", false, 1,
                                           std::span(&value, 1), word),
                  std::nullopt);
    });
    // Flushing first ensures that buffered error text is part of what is captured.
    std::fflush(stderr);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(listing, "");
    EXPECT_EQ(errors, "\nExpecting \"/columns=n\",  not \"/columns=\".\n");
    EXPECT_EQ(toolkit::current_pager_position().line_count, 0);
}

struct keyword_case {
    const char* title;
    std::vector<std::string> args;
    // The code of the chosen keyword row, or nullopt when none is chosen.
    std::optional<std::int16_t> result;
    std::string output;
    std::string next_word;
};

// After each failure the legal keywords are listed in table order, following any ambiguity
// listing; a value given as a separate argument such as "all" is not taken, and it stays as the
// next word.
TEST_F(ModifierTest, KeywordValues) {
    const std::string legal =
        "\nLegal options for Command Modifier \"/verify\" are\n    all\n    directories\n    disabled\n";
    const std::vector<keyword_case> cases = {
        {"full keyword", {"/verify=all"}, 1, "", ""},
        {"abbreviation in any case", {"/verify=DIS/list"}, 3, "", "/list"},
        {"no value", {"/verify", "all"}, std::nullopt, legal, "all"},
        {"empty value", {"/verify=/list"}, std::nullopt, legal, "/list"},
        {"unknown keyword", {"/verify=none"}, std::nullopt, legal, ""},
        {"ambiguous keyword",
         {"/verify=di"},
         std::nullopt,
         "\nAmbiguous Command Modifier \"di\"\n        directories\n        disabled\n" + legal,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        arguments args(c.args);
        std::string word;
        // -99 is a sentinel, so the result must come from the call.
        std::optional<std::int16_t> result = -99;
        std::string output = capture_both([&] {
            const toolkit::modifier_reading modifier = toolkit::get_modifier(args.reader(), tool_table, word);
            ASSERT_EQ(modifier.kind, word_kind::row);
            // Code 2 is the /verify row of tool_table.
            ASSERT_EQ(modifier.code, 2);
            result = toolkit::get_keyword_value(args.reader(), modifier.has_value, "/verify", verify_keywords);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(output, c.output);
        std::string next;
        (void)toolkit::get_modifier(args.reader(), tool_table, next);
        EXPECT_EQ(next, c.next_word);
    }
}

}  // namespace
