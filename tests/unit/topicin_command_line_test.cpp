// Splitting of the installer's raw argument text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "topicin/command_line.h"

namespace {

// One row of the splitting table: the raw text that follows the program name, and the arguments it
// must yield, in order.
struct split_case {
    const char* tail;
    std::vector<std::string> args;
};

// Takes the same path a caller takes: the raw text is normalised once, then arguments 1 through
// count_arguments are fetched one by one. The result therefore checks both the count and each
// piece.
std::vector<std::string> split(const std::string& tail) {
    const std::string line = topicin::normalise_arguments(tail);
    std::vector<std::string> out;
    for (int n = 1; n <= topicin::count_arguments(line); ++n) out.push_back(topicin::argument_of(line, n));
    return out;
}

TEST(TopicinCommandLine, SplitsLikeTheInstaller) {
    // The rows pin down the exact splitting. A slash starts a new argument even with no blank
    // before it, so "x/y" gives "x" and "/y". Quotes group blanks and slashes and are dropped. A
    // "" standing alone is an empty argument, but "" inside other text adds nothing. An unclosed
    // quote runs to the end of the text.
    const split_case cases[] = {
        {"", {}},
        {"   ", {}},
        {"new.hlp", {"new.hlp"}},
        {"new.hlp/q+/w-", {"new.hlp", "/q+", "/w-"}},
        {"a  /b", {"a", "/b"}},
        {"  a b  ", {"a", "b"}},
        {"new /q", {"new", "/q"}},
        {"x/y", {"x", "/y"}},
        {"a/", {"a", "/"}},
        {"\"my dir/x.hlp\" /q", {"my dir/x.hlp", "/q"}},
        {"\"C:\\MY DIR\\NEW.HLP\" C:\\DOS", {"C:\\MY DIR\\NEW.HLP", "C:\\DOS"}},
        {"a \"\" b", {"a", "", "b"}},
        {"a\"\"b", {"ab"}},
        {"\"abc def", {"abc def"}},
        {"x \"ab", {"x", "ab"}},
        {"\"a\"bc d", {"a", "c"}},
        {"a \"", {"a"}},
        {"\"", {}},
        {"new\"a b\"", {"new", "a b"}},
        {"\"a\"\"b\"", {"a", "b"}},
    };
    for (const split_case& c : cases) {
        // The tail is printed with any failure, so a failing row names its own input.
        EXPECT_EQ(split(c.tail), c.args) << "tail [" << c.tail << "]";
    }
}

// A blank is put before each slash, and runs of blanks shrink to one. Leading and trailing blanks
// go. Quoted text keeps its quotes. A lone "" is removed but both blanks around it stay.
TEST(TopicinCommandLine, NormalisedText) {
    EXPECT_EQ(topicin::normalise_arguments("new.hlp/q+/w-"), "new.hlp /q+ /w-");
    EXPECT_EQ(topicin::normalise_arguments("  a    b "), "a b");
    EXPECT_EQ(topicin::normalise_arguments("a \"\" b"), "a  b");
    EXPECT_EQ(topicin::normalise_arguments("\"x/y z\"/q"), "\"x/y z\" /q");
    EXPECT_EQ(topicin::normalise_arguments("\"a\"bc d"), "\"a\"bc d");
}

// Index 0, indices past arg_count and negative indices all give an empty string rather than
// failing.
TEST(TopicinCommandLine, ArgumentsOfTheRun) {
    const topicin::command_line args("new.hlp/b- C:");
    EXPECT_EQ(args.arg_count(), 3);
    EXPECT_EQ(args.get_arg(0), "");
    EXPECT_EQ(args.get_arg(1), "new.hlp");
    EXPECT_EQ(args.get_arg(2), "/b-");
    EXPECT_EQ(args.get_arg(3), "C:");
    EXPECT_EQ(args.get_arg(4), "");
    EXPECT_EQ(args.get_arg(-1), "");
}

// The name is 3 + 200 + 8 = 211 characters, so this checks that nothing cuts an argument at a
// fixed length.
TEST(TopicinCommandLine, LongTextIsNotCut) {
    const std::string name = "C:\\" + std::string(200, 'A') + "\\NEW.HLP";
    EXPECT_EQ(split(name + " /q"), (std::vector<std::string>{name, "/q"}));
}

}  // namespace
