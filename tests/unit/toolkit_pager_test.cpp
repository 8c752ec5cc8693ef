// Paged output: screen-line counting on the terminal's size, the "-- More --"
// pause (on standard error, only where it can be seen and answered), and
// formatting without length limits.
#include <gtest/gtest.h>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/capture_output.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "toolkit/pager.h"

namespace {

std::deque<int> keys;
int keys_read = 0;
// The screen lines completed when each key was asked for: where the prompts
// stood in the output.
std::vector<long> prompted_after;

int scripted_key() {
    ++keys_read;
    prompted_after.push_back(toolkit::current_pager_position().line_count);
    if (keys.empty()) return dos::KEY_END_OF_INPUT;
    int key = keys.front();
    keys.pop_front();
    return key;
}

// The consoles a test runs on: each probe after the first gives the next
// entry (the last one stays).
std::vector<toolkit::pager_console> consoles;
std::size_t probes = 0;

toolkit::pager_console scripted_console() {
    const std::size_t index = probes < consoles.size() ? probes : consoles.size() - 1;
    ++probes;
    return consoles[index];
}

const toolkit::pager_console terminal_80x25{true, 25, 80};

const std::string prompt = "-- More --\r          \r";

// What a piece of code writes to standard output and to standard error.
struct streams {
    std::string out;
    std::string err;
};

streams capture_both(const std::function<void()>& action) {
    std::fflush(stdout);
    std::fflush(stderr);
    testing::internal::CaptureStderr();
    streams result;
    result.out = capture(action);
    std::fflush(stderr);
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

class PagerTest : public testing::Test {
protected:
    void SetUp() override {
        toolkit::reset_pager();
        keys.clear();
        keys_read = 0;
        prompted_after.clear();
        consoles = {terminal_80x25};
        probes = 0;
        toolkit::set_key_source(scripted_key);
        toolkit::set_console_probe(scripted_console);
    }
    void TearDown() override {
        toolkit::set_key_source(nullptr);
        toolkit::set_console_probe(nullptr);
        toolkit::reset_pager();
    }
};

struct counting_case {
    const char* title;
    std::string text;
    long lines;
    int column;
    bool line_ended;
};

TEST_F(PagerTest, CountsScreenLines) {
    const std::vector<counting_case> cases = {
        {"200 characters wrap twice", std::string(200, 'x'), 2, 41, false},
        {"79 characters and a newline", std::string(79, 'x') + "\n", 1, 1, true},
        {"80 characters and a newline", std::string(80, 'x') + "\n", 2, 1, true},
        {"exactly 80 characters", std::string(80, 'x'), 1, 1, true},
        {"tab in column 1", "\t", 0, 9, false},
        {"tab in column 8", "1234567\t", 0, 9, false},
        {"tab in column 9", "12345678\t", 0, 17, false},
        {"tab reaching column 80", std::string(75, 'x') + "\tz", 1, 2, false},
        {"several lines in one text", "a\nb\n\nc", 3, 2, false},
        {"UTF-8 characters take one column each", repeat("\xc3\x84", 79) + "\n", 1, 1, true},
        {"a UTF-8 character in column 80 wraps", repeat("\xc3\x84", 81), 1, 2, false},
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
    const std::string page = repeat("line\n", 24);
    keys = {'x'};
    const streams first = capture_both([&] { toolkit::paged_print(page); });
    EXPECT_EQ(first.out, page);  // a page that ends the output: no prompt
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(keys_read, 0);

    const streams second = capture_both([&] { toolkit::paged_print("next\n"); });
    EXPECT_EQ(second.out, "next\n");  // the prompt never enters the output
    EXPECT_EQ(second.err, prompt);
    EXPECT_EQ(prompted_after, std::vector<long>{24});
}

TEST_F(PagerTest, PromptsAfterEveryPageOfOneText) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += std::to_string(i) + "\n";
    const streams output = capture_both([&] { toolkit::paged_print(text); });
    EXPECT_EQ(output.out, text);
    EXPECT_EQ(output.err, prompt + prompt);
    EXPECT_EQ(prompted_after, (std::vector<long>{24, 48}));  // end of input answers both
}

TEST_F(PagerTest, PageIsTheScreenLessOneRow) {
    struct page_case {
        const char* title;
        toolkit::pager_console console;
        std::vector<long> prompts;
    };
    const std::vector<page_case> cases = {
        {"80x50 pages at 49 lines", {true, 50, 80}, {49, 98}},
        {"an unknown size is 25 rows", {true, 0, 0}, {24, 48, 72, 96}},
        {"a short window", {true, 11, 80}, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {"one row still shows one line a page", {true, 1, 80}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        toolkit::reset_pager();
        consoles = {c.console};
        probes = 0;
        toolkit::set_console_probe(scripted_console);
        prompted_after.clear();
        const std::string text = repeat("l\n", 100);
        const streams output = capture_both([&] { toolkit::paged_print(text); });
        EXPECT_EQ(output.out, text);
        if (c.console.rows == 1) {
            EXPECT_EQ(prompted_after.size(), 99u);
        } else {
            EXPECT_EQ(prompted_after, c.prompts);
        }
    }
}

TEST_F(PagerTest, WrappedLinesCountTowardsThePage) {
    // 12 lines of 80 characters and a newline fill 24 screen lines.
    const std::string text = repeat(std::string(80, 'w') + "\n", 12);
    const streams output = capture_both([&] {
        toolkit::paged_print(text);
        toolkit::paged_print("x");
    });
    EXPECT_EQ(output.out, text + "x");
    EXPECT_EQ(prompted_after, std::vector<long>{24});
}

TEST_F(PagerTest, LinesWrapAtTheTerminalsColumns) {
    // In 50 columns a line of 60 characters takes two screen lines, so the
    // 24-line page is full after 12 of them and the heading is still seen.
    consoles = {{true, 25, 50}};
    const std::string heading = "\nDirectory C:\\\n\n";
    const std::string line = std::string(60, 'w') + "\n";
    const streams output = capture_both([&] { toolkit::paged_print(heading + repeat(line, 20)); });
    EXPECT_EQ(output.out, heading + repeat(line, 20));
    // 3 heading lines and 10 long lines make 23 screen lines; the prompt
    // stands after the first screen line of the 11th.
    ASSERT_FALSE(prompted_after.empty());
    EXPECT_EQ(prompted_after[0], 23 + 1);
    EXPECT_EQ(toolkit::current_pager_position().line_count, 3 + 40);
}

TEST_F(PagerTest, SizeIsAskedAgainAfterEachPause) {
    // The window shrinks to 11 rows while the first prompt waits.
    consoles = {terminal_80x25, {true, 11, 80}};
    const streams output = capture_both([&] { toolkit::paged_print(repeat("l\n", 50)); });
    EXPECT_EQ(prompted_after, (std::vector<long>{24, 34, 44}));
    EXPECT_EQ(output.err, repeat(prompt, 3));
}

TEST_F(PagerTest, NoPauseWhereNobodyCanAnswer) {
    // Output to a file or pipe, or no keyboard: the text alone, no key read.
    consoles = {{false, 25, 80}};
    const std::string text = repeat("line\n", 60) + std::string(200, 'x');
    const streams output = capture_both([&] { toolkit::paged_print(text); });
    EXPECT_EQ(output.out, text);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(keys_read, 0);
    EXPECT_EQ(toolkit::current_pager_position().line_count, 0);
}

TEST_F(PagerTest, ExtendedKeySecondCodeIsSwallowed) {
    std::string text;
    for (int i = 0; i < 49; ++i) text += "l\n";
    keys = {0, 0x48, 0xE0, 0x50, 'q'};
    capture_both([&] { toolkit::paged_print(text); });
    // Two prompts, each eating an extended key whole; 'q' is left unread.
    EXPECT_EQ(keys_read, 4);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.front(), 'q');
}

TEST_F(PagerTest, ContinuedLineAfterAFullPageDoesNotPromptAgain) {
    std::string page;
    for (int i = 0; i < 24; ++i) page += "line\n";
    const streams output = capture_both([&] {
        toolkit::paged_print(page);
        toolkit::paged_print("abc");  // prompts: a full page precedes it
        toolkit::paged_print("def");  // continues the line
        toolkit::paged_print("\n");
    });
    EXPECT_EQ(output.out, page + "abcdef\n");
    EXPECT_EQ(output.err, prompt);
    EXPECT_EQ(prompted_after, std::vector<long>{24});
    EXPECT_EQ(toolkit::current_pager_position().line_count, 25);
}

TEST_F(PagerTest, PagingOffCountsNothing) {
    toolkit::set_paging(false);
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
    toolkit::set_paging(false);
    std::string output = capture([&] { toolkit::paged_printf("%d files, %s\n", 1234, long_path.c_str()); });
    EXPECT_EQ(output, "1234 files, " + long_path + "\n");
}

}  // namespace
