// Paged output: screen-line counting, the "-- More --" pause, formatting
// without length limits, and help topics.
#include <gtest/gtest.h>

#include "tests/unit/capture_output.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <string>

#include "dos/dos.h"
#include "toolkit/pager.h"

namespace {

std::deque<int> keys;
int keys_read = 0;

int scripted_key() {
    ++keys_read;
    if (keys.empty()) return dos::KEY_END_OF_INPUT;
    int key = keys.front();
    keys.pop_front();
    return key;
}

const std::string prompt = "-- More --\r          \r";

class PagerTest : public testing::Test {
protected:
    void SetUp() override {
        toolkit::reset_pager();
        keys.clear();
        keys_read = 0;
        toolkit::set_key_source(scripted_key);
    }
    void TearDown() override {
        toolkit::set_key_source(nullptr);
        toolkit::reset_pager();
    }
};

struct counting_case {
    const char* title;
    std::string text;
    long lines;
    int column;
    int line_ended;
};

TEST_F(PagerTest, CountsScreenLines) {
    const std::vector<counting_case> cases = {
        {"200 characters wrap twice", std::string(200, 'x'), 2, 41, 0},
        {"79 characters and a newline", std::string(79, 'x') + "\n", 1, 1, 1},
        {"80 characters and a newline", std::string(80, 'x') + "\n", 2, 1, 1},
        {"exactly 80 characters", std::string(80, 'x'), 1, 1, 1},
        {"tab in column 1", "\t", 0, 9, 0},
        {"tab in column 8", "1234567\t", 0, 9, 0},
        {"tab in column 9", "12345678\t", 0, 17, 0},
        {"tab reaching column 80", std::string(75, 'x') + "\tz", 1, 2, 0},
        {"several lines in one text", "a\nb\n\nc", 3, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        toolkit::reset_pager();
        std::string output = capture([&] { toolkit::paged_print(c.text); });
        EXPECT_EQ(output, c.text);
        auto position = toolkit::current_pager_position();
        EXPECT_EQ(position.line_count, c.lines);
        EXPECT_EQ(position.column, c.column);
        EXPECT_EQ(position.line_ended, c.line_ended);
    }
}

TEST_F(PagerTest, ColumnCarriesAcrossTexts) {
    capture([] {
        toolkit::paged_print(std::string(50, 'a'));
        toolkit::paged_print(std::string(50, 'b'));
    });
    auto position = toolkit::current_pager_position();
    EXPECT_EQ(position.line_count, 1);
    EXPECT_EQ(position.column, 21);
}

TEST_F(PagerTest, PromptsOnlyWhenMoreTextFollowsAFullPage) {
    std::string page;
    for (int i = 0; i < 24; ++i) page += "line\n";
    keys = {'x'};
    std::string first = capture([&] { toolkit::paged_print(page); });
    EXPECT_EQ(first, page);  // a page that ends the output: no prompt
    EXPECT_EQ(keys_read, 0);

    std::string second = capture([&] { toolkit::paged_print("next\n"); });
    EXPECT_EQ(second, prompt + "next\n");
    EXPECT_EQ(keys_read, 1);
}

TEST_F(PagerTest, PromptsAfterEvery24LinesOfOneText) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += std::to_string(i) + "\n";
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        if (i == 24 || i == 48) expected += prompt;
        expected += std::to_string(i) + "\n";
    }
    std::string output = capture([&] { toolkit::paged_print(text); });
    EXPECT_EQ(output, expected);
    EXPECT_EQ(keys_read, 2);  // end of input answers both prompts
}

TEST_F(PagerTest, WrappedLinesCountTowardsThePage) {
    // 12 lines of 80 characters and a newline fill 24 screen lines.
    std::string text;
    for (int i = 0; i < 12; ++i) text += std::string(80, 'w') + "\n";
    std::string output = capture([&] {
        toolkit::paged_print(text);
        toolkit::paged_print("x");
    });
    EXPECT_EQ(output, text + prompt + "x");
}

TEST_F(PagerTest, ExtendedKeySecondCodeIsSwallowed) {
    std::string text;
    for (int i = 0; i < 49; ++i) text += "l\n";
    keys = {0, 0x48, 0xE0, 0x50, 'q'};
    capture([&] { toolkit::paged_print(text); });
    // Two prompts, each eating an extended key whole; 'q' is left unread.
    EXPECT_EQ(keys_read, 4);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.front(), 'q');
}

TEST_F(PagerTest, ContinuedLineAfterAFullPageDoesNotPromptAgain) {
    std::string page;
    for (int i = 0; i < 24; ++i) page += "line\n";
    std::string output = capture([&] {
        toolkit::paged_print(page);
        toolkit::paged_print("abc");  // prompts: a full page precedes it
        toolkit::paged_print("def");  // continues the line
        toolkit::paged_print("\n");
    });
    EXPECT_EQ(output, page + prompt + "abcdef\n");
    EXPECT_EQ(keys_read, 1);
    EXPECT_EQ(toolkit::current_pager_position().line_count, 25);
}

TEST_F(PagerTest, PagingOffCountsNothing) {
    toolkit::paging = 0;
    std::string text;
    for (int i = 0; i < 60; ++i) text += "line\n";
    std::string output = capture([&] { toolkit::paged_print(text); });
    EXPECT_EQ(output, text);
    EXPECT_EQ(keys_read, 0);
    EXPECT_EQ(toolkit::current_pager_position().line_count, 0);
}

TEST_F(PagerTest, FormattingHasNoLengthLimit) {
    const std::string long_path = "C:\\" + std::string(500, 'D');
    EXPECT_EQ(toolkit::format_text("Unable to delete %s\n", long_path.c_str()),
              "Unable to delete " + long_path + "\n");
    EXPECT_EQ(toolkit::format_text("%s", ""), "");
    toolkit::paging = 0;
    std::string output = capture([&] { toolkit::paged_printf("%d files, %s\n", 1234, long_path.c_str()); });
    EXPECT_EQ(output, "1234 files, " + long_path + "\n");
}

TEST_F(PagerTest, HelpTopicsPrintMarkedTopicsInOrder) {
    const char* const lines[] = {"",      "usage\n", "more usage\n", "\n/alpha\n", "\n/beta  100%%\n",
                                 "tail\n", "\nversion\n"};
    const short first[] = {0, 1, 3, 4, 6};
    const short last[] = {0, 2, 3, 5, 6};
    const toolkit::help_table table{lines, first, last, 5};
    toolkit::paging = 0;

    const int some[] = {0, 0, 1, 0, 1};
    EXPECT_EQ(capture([&] { toolkit::print_help_topics(table, some); }), "\n/alpha\n\nversion\n");

    const int beta[] = {0, 0, 0, 1, 0};
    EXPECT_EQ(capture([&] { toolkit::print_help_topics(table, beta); }), "\n/beta  100%\ntail\n");

    const int all[] = {1, 0, 1, 0, 0};
    EXPECT_EQ(capture([&] { toolkit::print_help_topics(table, all); }),
              "usage\nmore usage\n\n/alpha\n\n/beta  100%\ntail\n\nversion\n");

    const int none[] = {0, 0, 0, 0, 0};
    EXPECT_EQ(capture([&] { toolkit::print_help_topics(table, none); }), "");
}

}  // namespace
