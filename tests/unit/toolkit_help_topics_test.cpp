// Help topics: the marked topics printed in order through the pager, "%%"
// as "%", and topic 0 standing for every topic.
#include <gtest/gtest.h>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/capture_output.h"

#include <string>

#include "toolkit/help_topics.h"
#include "toolkit/pager.h"

namespace {

// The enumerators are used as topic indices 0 to 4, so they must stay in the same order as the
// rows of first and last; index 0, all, stands for every topic.
enum class topic { all, usage, alpha, beta, version };
using topic_set = toolkit::topic_choice<topic, 5>;

TEST(HelpTopics, MarkedTopicsPrintInOrder) {
    const char* const lines[] = {"",      "usage\n", "more usage\n", "\n/alpha\n", "\n/beta  100%%\n",
                                 "tail\n", "\nversion\n"};
    const short first[] = {0, 1, 3, 4, 6};
    const short last[] = {0, 2, 3, 5, 6};
    const toolkit::help_table table{lines, first, last};
    toolkit::reset_pager();
    // Paging off keeps pauses and prompts out of the captured text.
    toolkit::set_paging(false);

    topic_set some;
    some.mark(topic::version);
    some.mark(topic::alpha);
    // Version is marked before alpha, yet alpha prints first: topics follow table order, not
    // marking order.
    EXPECT_EQ(capture([&] { toolkit::print_help_topics(table, some.flags()); }), "\n/alpha\n\nversion\n");

    topic_set beta;
    beta.mark(topic::beta);
    EXPECT_EQ(capture([&] { toolkit::print_help_topics(table, beta.flags()); }), "\n/beta  100%\ntail\n");

    topic_set all;
    all.mark(topic::all);
    // Alpha is marked as well as all, but it appears only once in the output.
    all.mark(topic::alpha);
    EXPECT_EQ(capture([&] { toolkit::print_help_topics(table, all.flags()); }),
              "usage\nmore usage\n\n/alpha\n\n/beta  100%\ntail\n\nversion\n");

    // A mark taken back prints nothing of its topic.
    topic_set none;
    none.mark(topic::usage);
    none.clear(topic::usage);
    EXPECT_FALSE(none.marked(topic::usage));
    EXPECT_EQ(capture([&] { toolkit::print_help_topics(table, none.flags()); }), "");
}

}  // namespace
