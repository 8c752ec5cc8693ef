// Keys, order and line layout of help topics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "topicin/help_merge.h"

namespace {

using topicin::help_topic;

TEST(TopicinMerge, LineKeys) {
    struct row {
        std::string line;
        std::string key;
    };
    const row rows[] = {
        {"APPEND   Allows programs to open data files", "APPEND"},
        {"append   lower case", "APPEND"},
        {"         continuation of a topic", ""},
        {"  short indent still continues", ""},
        {"", ""},
        {"@ comment line", "@ COMMEN"},
        {"LONGNAME1text", "LONGNAME"},
        {"ab", "AB"},
        {"AB      Xtext", "AB      "},  // column 9 belongs to the name, cut to 8
    };
    for (const row& r : rows) EXPECT_EQ(topicin::line_key(r.line), r.key) << r.line;
}

TEST(TopicinMerge, SortIgnoresCaseAndKeepsOrderOfEqualKeys) {
    std::vector<help_topic> topics = {
        {"zip", "1"}, {"ABC", "2"}, {"\xe9t\xe9", "3"}, {"ab", "4"}, {"abc", "5"}, {"AB ", "6"}, {"Zap", "7"},
    };
    topicin::sort_topics(topics);
    std::vector<std::string> order;
    for (const help_topic& t : topics) order.push_back(t.topic_text);
    // "AB" < "AB " < "ABC" (equal keys in file order) < "ZAP" < "ZIP" < bytes above 7Fh.
    EXPECT_EQ(order, (std::vector<std::string>{"4", "6", "2", "5", "7", "1", "3"}));
}

std::string join_pieces(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line.substr(9);
    return text;
}

TEST(TopicinMerge, TopicLayout) {
    EXPECT_EQ(topicin::topic_lines({"TREE", ""}), (std::vector<std::string>{"TREE     "}));
    const std::string seventy(70, 'x');
    EXPECT_EQ(topicin::topic_lines({"A", seventy}), (std::vector<std::string>{"A        " + seventy}));

    // Broken at the last blank within 70 characters; the line keeps the blank.
    const std::string words = std::string(65, 'a') + " bbbbbbbbbb cc";
    EXPECT_EQ(topicin::topic_lines({"W", words}),
              (std::vector<std::string>{"W        " + std::string(65, 'a') + " ", "         bbbbbbbbbb cc"}));

    // A hyphen breaks too, and stays at the end of its line.
    const std::string hyphen = std::string(60, 'a') + "-" + std::string(20, 'b');
    EXPECT_EQ(topicin::topic_lines({"H", hyphen}),
              (std::vector<std::string>{"H        " + std::string(60, 'a') + "-", "         " + std::string(20, 'b')}));

    // A blank exactly at position 70 ends the first line.
    const std::string at70 = std::string(69, 'a') + " " + std::string(5, 'b');
    EXPECT_EQ(topicin::topic_lines({"P", at70})[0], "P        " + std::string(69, 'a') + " ");

    // No blank or hyphen: broken after the 70th character.
    const std::string solid(150, 'z');
    EXPECT_EQ(topicin::topic_lines({"S", solid}),
              (std::vector<std::string>{"S        " + std::string(70, 'z'), "         " + std::string(70, 'z'),
                                        "         " + std::string(10, 'z')}));
}

TEST(TopicinMerge, LongTextsWrapWithinSeventyNineColumns) {
    std::string text;
    for (int i = 0; text.size() < 255; ++i) text += std::string(1 + i % 13, static_cast<char>('a' + i % 26)) + (i % 5 ? " " : "-");
    text.resize(255);
    const auto lines = topicin::topic_lines({"LONGNAME", text});
    EXPECT_GE(lines.size(), 4u);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 79u);
    EXPECT_EQ(lines[0].substr(0, 9), "LONGNAME ");
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(0, 9), std::string(9, ' '));
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const char last = lines[i].back();
        EXPECT_TRUE(last == ' ' || last == '-') << lines[i];
    }
    EXPECT_EQ(join_pieces(lines), text);
}

}  // namespace

namespace {

// A name line is taken as it stands (its first 8 characters); what stands
// after them, blanks aside, is warned about with the file and the line.
TEST(TopicinMerge, NameLineWarnings) {
    const std::string tail = "\n         A topic name has at most 8 characters; its text goes on the lines below it.\n";
    struct row {
        const char* line;
        std::string warning;  // "" for none
    };
    const row rows[] = {
        {"MYTOOL", ""},
        {"EIGHTCHR", ""},
        {"MYTOOL          ", ""},  // only blanks past the name
        {"MYTOOL  Does my things.",
         "Warning: C:\\NEW.HLP line 7: text after the topic name is ignored (\"MYTOOL  Does my things.\" is the topic "
         "\"MYTOOL  \")" + tail},
        {"verylongtopicname",
         "Warning: C:\\NEW.HLP line 7: text after the topic name is ignored (\"verylongtopicname\" is the topic "
         "\"verylong\")" + tail},
        {"NAME\x1B[2J more",
         "Warning: C:\\NEW.HLP line 7: text after the topic name is ignored (\"NAME_[2J more\" is the topic "
         "\"NAME_[2J\")" + tail},
    };
    for (const row& r : rows) {
        EXPECT_EQ(topicin::name_line_warning("C:\\NEW.HLP", 7, r.line), r.warning) << r.line;
    }
}

}  // namespace
