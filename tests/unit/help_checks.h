// The checks every tool's built-in help passes: its topics cover its pieces
// in order, its pieces fit the screen, each topic opens with the forms of
// its Command Modifiers, the usage screen names every topic, and each row of
// the tool's modifier table asks for the topic of its form. The texts the
// topics open with are pinned byte for byte by each tool's table of them.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "toolkit/help_topics.h"
#include "toolkit/modifiers.h"

namespace help_checks {

// The text of topic t: its pieces joined.
inline std::string topic_text(const toolkit::help_table& help, std::size_t t) {
    std::string text;
    for (int i = help.topic_first[t]; i <= help.topic_last[t]; ++i) text += help.pieces[static_cast<std::size_t>(i)];
    return text;
}

// Whether text names word: word stands in it with no letter right after it.
inline bool names(const std::string& text, const std::string& word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t after = at + word.size();
        if (after == text.size() || std::isalpha(static_cast<unsigned char>(text[after])) == 0) return true;
    }
    return false;
}

// The form a topic opens with ("/before" of "\n/before=date/time\n\n").
inline std::string opening_form(const std::string& topic) {
    const std::size_t start = topic.find_first_not_of('\n');
    const std::size_t end = topic.find_first_of("=[ \n", start);
    return topic.substr(start, end - start);
}

// Topic 0 ("-ALL") is one empty piece; every topic is a run of pieces that
// begins where the one before it ended, and the last ends with the last piece.
inline void expect_topics_cover_every_piece(const toolkit::help_table& help) {
    ASSERT_FALSE(help.topic_first.empty());
    ASSERT_EQ(help.topic_first.size(), help.topic_last.size());
    EXPECT_EQ(help.topic_first[0], 0);
    EXPECT_EQ(help.topic_last[0], 0);
    EXPECT_STREQ(help.pieces[0], "");
    for (std::size_t t = 1; t < help.topic_first.size(); ++t) {
        EXPECT_EQ(help.topic_first[t], help.topic_last[t - 1] + 1) << "topic " << t;
        EXPECT_LE(help.topic_first[t], help.topic_last[t]) << "topic " << t;
    }
    EXPECT_EQ(static_cast<std::size_t>(help.topic_last.back()) + 1, help.pieces.size());
}

// No piece holds a "%" (the pieces go through a formatted print) and every
// screen line fits the 80-column console without wrapping.
inline void expect_pieces_fit_the_screen(const toolkit::help_table& help) {
    for (std::size_t i = 0; i < help.pieces.size(); ++i) {
        ASSERT_NE(help.pieces[i], nullptr) << "piece " << i;
        const std::string piece = help.pieces[i];
        EXPECT_EQ(piece.find('%'), std::string::npos) << "piece " << i;
        EXPECT_LE(piece.size(), 90u) << "piece " << i;
        for (std::size_t start = 0; start <= piece.size();) {
            std::size_t end = piece.find('\n', start);
            if (end == std::string::npos) end = piece.size();
            EXPECT_LE(end - start, 79u) << "piece " << i;
            start = end + 1;
        }
    }
}

// Every topic after the usage screen opens with its forms on lines of their
// own ("/archive", "/noarchive", "      =path"), then an empty line; its
// prose is indented.
inline void expect_topics_open_with_their_forms(const toolkit::help_table& help) {
    for (std::size_t t = 2; t < help.topic_first.size(); ++t) {
        const std::string text = topic_text(help, t);
        ASSERT_EQ(text.rfind("\n/", 0) == 0 || text.rfind("\n-", 0) == 0, true) << "topic " << t;
        // The forms end at the first line of blanks alone.
        std::size_t body = 1;
        while (body < text.size()) {
            const std::size_t end = text.find('\n', body);
            if (end == std::string::npos) break;
            if (text.find_first_not_of(' ', body) >= end) break;
            body = end + 1;
        }
        const std::size_t prose = text.find('\n', body);
        ASSERT_NE(prose, std::string::npos) << "topic " << t;
        for (std::size_t start = 1; start < body;) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            const std::size_t mark = line.find_first_not_of(' ');
            EXPECT_TRUE(mark != std::string::npos && (line[mark] == '/' || line[mark] == '-' ||
                                                     line[mark] == '=' || line[mark] == '['))
                << "topic " << t << ": " << line;
            start = end + 1;
        }
        for (std::size_t start = prose + 1; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            if (line.find_first_not_of(' ') != std::string::npos) {
                EXPECT_EQ(line.compare(0, 4, "    "), 0) << "topic " << t << ": " << line;
            }
            start = end + 1;
        }
    }
}

// The usage screen (topic usage) names the form every other topic opens
// with, so that each topic can be found from it.
inline void expect_usage_names_every_topic(const toolkit::help_table& help, std::size_t usage) {
    const std::string screen = topic_text(help, usage);
    for (std::size_t t = 0; t < help.topic_first.size(); ++t) {
        if (t == 0 || t == usage) continue;
        const std::string form = opening_form(topic_text(help, t));
        EXPECT_TRUE(names(screen, form)) << "topic " << t << " (" << form << ")";
    }
}

// The lines a topic opens with, up to its first empty line: its forms.
inline std::string opening_lines(const std::string& topic) {
    const std::size_t end = topic.find("\n\n", 1);
    return topic.substr(0, end);
}

// Each row of table asks for a topic (topic_of(code)): "-HELP" and "-ALL"
// for ones the usage screen names, a modifier for the topic that opens
// with its form, the form it turns off ("/noX": "/X") or the form of a row
// of the same code ("/modified" of "/archive"). "/?", the DOS form of
// "-HELP", stands for it.
template <class Code, class TopicOf>
void expect_rows_named_by_their_topics(const toolkit::help_table& help, const toolkit::modifier_row* table,
                                       TopicOf topic_of, std::size_t usage) {
    int rows = 0;
    for (const toolkit::modifier_row* row = table; row->name[0] != '\0'; ++row, ++rows) {
        EXPECT_GT(row->code, 0) << row->name;
        const auto topic = static_cast<std::size_t>(topic_of(static_cast<Code>(row->code)));
        ASSERT_LT(topic, help.topic_first.size()) << row->name;
        if (std::strcmp(row->name, "/?") == 0) {
            EXPECT_EQ(topic, usage);
            continue;
        }
        if (topic == 0 || topic == usage) {
            EXPECT_TRUE(names(topic_text(help, usage), row->name)) << row->name << " on the usage screen";
            continue;
        }
        const std::string forms = opening_lines(topic_text(help, topic));
        bool named = false;
        for (const toolkit::modifier_row* same = table; same->name[0] != '\0'; ++same) {
            if (same->code != row->code) continue;
            const std::string name = same->name;
            named = named || names(forms, name) || (name.rfind("/no", 0) == 0 && names(forms, "/" + name.substr(3)));
        }
        EXPECT_TRUE(named) << row->name << " in the forms of topic " << topic << ": " << forms;
    }
    EXPECT_GT(rows, 0);
}

// A topic and the exact text of its first piece; for a topic of a single
// piece (whole_piece false), the exact text that piece opens with.
struct first_piece {
    std::size_t topic;
    const char* text;
    bool whole_piece = true;
};

// Each topic after "-ALL" opens with exactly the piece pinned for it, and
// every such topic has one pinned: a blank lost or a word changed in a
// topic's opening fails here, not only a change of its shape.
inline void expect_first_pieces(const toolkit::help_table& help, std::initializer_list<first_piece> pinned) {
    std::vector<int> seen(help.topic_first.size(), 0);
    for (const first_piece& row : pinned) {
        ASSERT_LT(row.topic, help.topic_first.size()) << "topic " << row.topic;
        ++seen[row.topic];
        const std::size_t first = static_cast<std::size_t>(help.topic_first[row.topic]);
        ASSERT_LT(first, help.pieces.size()) << "topic " << row.topic;
        const std::string piece = help.pieces[first];
        if (row.whole_piece) {
            EXPECT_EQ(piece, std::string(row.text)) << "topic " << row.topic;
        } else {
            EXPECT_EQ(help.topic_first[row.topic], help.topic_last[row.topic]) << "topic " << row.topic;
            EXPECT_EQ(piece.substr(0, std::strlen(row.text)), std::string(row.text)) << "topic " << row.topic;
        }
    }
    for (std::size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t], 1) << "topic " << t << " pinned once";
}

// The pieces of topic t are exactly want, in order.
inline void expect_topic_pieces(const toolkit::help_table& help, std::size_t t,
                                std::initializer_list<const char*> want) {
    ASSERT_LT(t, help.topic_first.size());
    std::vector<std::string> got;
    for (int i = help.topic_first[t]; i <= help.topic_last[t]; ++i) {
        got.emplace_back(help.pieces[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end())) << "topic " << t;
}

// No name of table is a prefix of another (letters compared without regard
// to case), so that each can be written in full without being ambiguous.
inline void expect_no_name_is_a_prefix_of_another(const toolkit::modifier_row* table) {
    const auto fold = [](const char* text) {
        std::string out = text;
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    for (const toolkit::modifier_row* a = table; a->name[0] != '\0'; ++a)
        for (const toolkit::modifier_row* b = table; b->name[0] != '\0'; ++b)
            if (a != b) {
                EXPECT_NE(fold(b->name).rfind(fold(a->name), 0), 0u) << a->name << " / " << b->name;
            }
}

}  // namespace help_checks
