// The help tables of vlst: shape, limits and the texts users rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vlst/help_text.h"
#include "vlst/settings.h"

namespace {

// Whether a is a prefix of b, letters compared without regard to case.
bool is_prefix_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0'; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

TEST(VlstHelpText, TopicsAreConsecutiveRunsOfAllPieces) {
    EXPECT_EQ(vlst::topic_first[0], 0);
    for (int t = 0; t < vlst::HELP_TOPIC_COUNT; ++t) {
        EXPECT_LE(vlst::topic_first[t], vlst::topic_last[t]) << t;
        if (t > 0) {
            EXPECT_EQ(vlst::topic_first[t], vlst::topic_last[t - 1] + 1) << t;
        }
    }
    EXPECT_EQ(vlst::topic_last[vlst::HELP_TOPIC_COUNT - 1], vlst::HELP_PIECE_COUNT - 1);
    EXPECT_EQ(vlst::HELP_PIECE_COUNT, 109);
    EXPECT_STREQ(vlst::help_lines[0], "");
}

TEST(VlstHelpText, PiecesFitTheScreenAndHaveNoPercent) {
    for (int i = 0; i < vlst::HELP_PIECE_COUNT; ++i) {
        const std::string piece = vlst::help_lines[i];
        EXPECT_LE(piece.size(), 90u) << "piece " << i;
        EXPECT_EQ(piece.find('%'), std::string::npos) << "piece " << i;
        std::size_t start = 0;
        while (start <= piece.size()) {
            std::size_t end = piece.find('\n', start);
            if (end == std::string::npos) end = piece.size();
            EXPECT_LE(end - start, 79u) << "piece " << i;  // no line wraps on an 80-column screen
            start = end + 1;
        }
    }
}

TEST(VlstHelpText, OpeningsOfEveryTopic) {
    const char* openings[vlst::HELP_TOPIC_COUNT] = {
        "",
        "vlst:  List the names of and information about files found in one or more\n",
        "\n/allocated\n\n",
        "\n/archive\n/noarchive\n    \n",
        "\n/attributes\n\n",
        "\n/before=date/time\n\n",
        "\n/bydate\n\n",
        "\n/bysize\n\n",
        "\n/columns=n\n\n",
        "\n/date\n\n",
        "\n/debug=date\n      =path\n\n",
        "\n/directories\n/nodirectories\n\n",
        "\n/foot   (d)\n/nofoot\n\n",
        "\n/full\n\n",
        "\n/grandtotal\n\n",
        "\n/heading    (d)\n/noheading\n\n",
        "\n/hidden\n\n",
        "\n/modified\n\n",
        "\n/pause   (d)\n/nopause\n\n",
        "\n/readonly\n/noreadonly\n\n",
        "\n/since=date/time\n\n",
        "\n/size\n\n",
        "\n/system\n\n",
        "\n/total\n\n",
        "\n-VERSION\n\n    This is Version 1.1 of the VLST command, is\n\n",
    };
    for (int t = 0; t < vlst::HELP_TOPIC_COUNT; ++t) {
        const char* first = vlst::help_lines[vlst::topic_first[t]];
        EXPECT_EQ(std::strncmp(first, openings[t], std::strlen(openings[t])), 0) << "topic " << t;
        // A topic of several pieces has its opening as a piece of its own.
        if (vlst::topic_first[t] != vlst::topic_last[t]) {
            EXPECT_STREQ(first, openings[t]) << t;
        } else if (t > 1) {
            EXPECT_GT(std::strlen(first), std::strlen(openings[t])) << "topic " << t;
        }
    }
}

TEST(VlstHelpText, SinceTopicStatesTheYears) {
    std::string topic;
    for (int i = vlst::topic_first[20]; i <= vlst::topic_last[20]; ++i) topic += vlst::help_lines[i];
    EXPECT_NE(topic.find("1980 through 2099"), std::string::npos);
    for (const char* example : {"/since=16 ", "5:30", "6-Dec", "12-6", "5-April-1990,8:15", "6-7-89,11"})
        EXPECT_NE(topic.find(example), std::string::npos) << example;
}

TEST(VlstHelpText, VersionEndsWithoutNewline) {
    const std::string last = vlst::help_lines[vlst::HELP_PIECE_COUNT - 1];
    ASSERT_FALSE(last.empty());
    EXPECT_NE(last.back(), '\n');
}

TEST(VlstHelpText, EveryModifierMarksATopicAndNoNameIsAPrefixOfAnother) {
    int rows = 0;
    for (const toolkit::modifier_row* r = vlst::vlst_modifiers; r->name[0] != '\0'; ++r) {
        ++rows;
        EXPECT_GT(r->code, 0) << r->name;
        int topic = vlst::topic_of_code(r->code);
        EXPECT_GE(topic, 0) << r->name;
        EXPECT_LT(topic, vlst::HELP_TOPIC_COUNT) << r->name;
        for (const toolkit::modifier_row* o = vlst::vlst_modifiers; o->name[0] != '\0'; ++o) {
            if (o == r) continue;
            EXPECT_FALSE(is_prefix_ignoring_case(r->name, o->name))
                << r->name << " is a prefix of " << o->name;
        }
    }
    EXPECT_EQ(rows, 33);
    EXPECT_EQ(vlst::topic_of_code(21), 3);  // "/modified" shows the topic of "/archive"
    EXPECT_EQ(vlst::topic_of_code(30), -1);
}

}  // namespace
