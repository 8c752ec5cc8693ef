// vrem's tables and value readers: the help pieces, the modifier table and
// the reading of number values as written.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "toolkit/file_spec.h"
#include "vrem/confirm.h"
#include "vrem/help_text.h"
#include "vrem/settings.h"
#include "vrem/walk.h"

namespace {

std::string fold(const char* text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

TEST(VremHelp, PiecesFollowTheTextRules) {
    for (int i = 0; i < vrem::HELP_PIECE_COUNT; ++i) {
        const char* piece = vrem::help_lines[i];
        ASSERT_NE(piece, nullptr) << i;
        EXPECT_EQ(std::strchr(piece, '%'), nullptr) << "piece " << i;
        EXPECT_LE(std::strlen(piece), 90u) << "piece " << i;
        // Every screen line fits the 80-column console without wrapping.
        std::string text = piece;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            EXPECT_LE(end - start, 79u) << "piece " << i;
            start = end + 1;
        }
    }
}

TEST(VremHelp, TopicsAreConsecutiveRunsCoveringEveryPiece) {
    EXPECT_EQ(vrem::help.topic_count, vrem::TOPIC_COUNT);
    EXPECT_EQ(vrem::topic_first[0], 0);
    EXPECT_EQ(vrem::topic_last[0], 0);
    EXPECT_STREQ(vrem::help_lines[0], "");
    for (int t = 1; t < vrem::TOPIC_COUNT; ++t) {
        EXPECT_EQ(vrem::topic_first[t], vrem::topic_last[t - 1] + 1) << "topic " << t;
        EXPECT_LE(vrem::topic_first[t], vrem::topic_last[t]) << "topic " << t;
    }
    EXPECT_EQ(vrem::topic_last[vrem::TOPIC_COUNT - 1], vrem::HELP_PIECE_COUNT - 1);
}

TEST(VremHelp, FirstPiecesAreTheFixedOpenings) {
    struct opening {
        int topic;
        const char* text;
    };
    const opening openings[] = {
        {1, "\nvrem:    Delete files and directories found in one or more directories.\n\nusage:\n"},
        {2, "\n/before=date/time\n\n"},
        {3, "\n/directories    (d)\n/nodirectories\n\n"},
        {4, "\n/hidden\n\n    Delete hidden files along with all others meeting deletion criteria.\n\n"},
        {5, "\n/list[=all]\n     [=directories]   (d)\n\n"},
        {6, "\n/modified\n/unmodified\n\n"},
        {7, "\n/patterns=m[,n,o...]\n\n"},
        {8, "\n/pause   (d)\n/nopause\n\n    Pause the output at the bottom of each page (25 lines) until\n"},
        {9, "\n/readonly\n\n    Delete readonly files along with all others meeting deletion criteria.\n\n"},
        {10, "\n/secure[=n]\n\n    Overwrite deleted disk sectors with random data or patterns one or\n"},
        {11, "\n/since=date/time\n\n    Delete only those files whose creation/modification date/time\n"},
        {12, "\n/system\n\n    Delete system files along with all others meeting deletion criteria.\n\n"},
        {13, "\n/verify[=all]\n       [=directories]    (d)\n       [=disabled]\n\n"},
        {14, "\n-VERSION\n\n    This is Version 1.1 of the VREM command, is\n\n"},
    };
    for (const opening& o : openings)
        EXPECT_STREQ(vrem::help_lines[vrem::topic_first[o.topic]], o.text) << "topic " << o.topic;
}

TEST(VremHelp, UsageScreenIsTheSevenFixedPieces) {
    const char* const usage[] = {
        "\nvrem:    Delete files and directories found in one or more directories.\n\nusage:\n",
        "    vrem  file-spec  [/Command_Modifiers...]\n\nfile-spec:\n",
        "    A wildcarded, recursive file specification.\n\nCommand Modifiers:\n",
        "/before    /directories  /hidden  /list    /modified    /patterns  /pause\n",
        "/readonly  /secure       /since   /system  /unmodified  /verify\n\n",
        "Help for Command Modifiers:\n        vrem  -HELP  [/Command_Modifiers...]\n\n",
        "Other Help Topics:\n    -ALL    -HELP    -VERSION\n\n",
    };
    ASSERT_EQ(vrem::topic_last[1] - vrem::topic_first[1] + 1, 7);
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(vrem::help_lines[vrem::topic_first[1] + i], usage[i]);
}

TEST(VremHelp, ProseIsIndentedAndParagraphsEndInAnEmptyLine) {
    for (int t = 2; t < vrem::TOPIC_COUNT; ++t) {
        std::string text;
        for (int i = vrem::topic_first[t]; i <= vrem::topic_last[t]; ++i) text += vrem::help_lines[i];
        EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "topic " << t;
        // After the heading lines (up to the first empty line) every line is
        // empty or indented by at least four blanks.
        std::size_t body = text.find("\n\n", 1);
        ASSERT_NE(body, std::string::npos) << "topic " << t;
        std::size_t start = body + 2;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            if (!line.empty()) {
                EXPECT_EQ(line.compare(0, 4, "    "), 0) << "topic " << t << ": " << line;
            }
            start = end + 1;
        }
    }
}

TEST(VremModifiers, NoNameIsAPrefixOfAnotherAndCodesAreAboveZero) {
    std::vector<std::string> names;
    const toolkit::modifier_row* row = vrem::modifier_table;
    for (; row->name[0] != '\0'; ++row) {
        EXPECT_GT(row->code, 0) << row->name;
        names.push_back(fold(row->name));
    }
    EXPECT_EQ(row->code, 0);
    EXPECT_EQ(names.size(), 20u);
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = 0; j < names.size(); ++j)
            if (i != j) {
                EXPECT_NE(names[j].rfind(names[i], 0), 0u) << names[i] << " / " << names[j];
            }
}

TEST(VremModifiers, SharedCodesMatchTheListingTool) {
    struct shared {
        const char* name;
        int code;
    };
    const shared rows[] = {{"-HELP", 1},        {"/since", 6},     {"/before", 7},
                           {"/directories", 9}, {"/nodirectories", 10}, {"/pause", 11},
                           {"/nopause", 12},    {"-VERSION", 20},  {"/modified", 21},
                           {"/unmodified", 22}, {"/readonly", 23}, {"/noreadonly", 24},
                           {"-ALL", 28},        {"/system", 32},   {"/hidden", 33},
                           {"/?", 4},           {"/verify", 2},    {"/secure", 3},
                           {"/patterns", 8},    {"/list", 13}};
    for (const shared& s : rows) {
        const toolkit::modifier_row* row = vrem::modifier_table;
        while (row->name[0] != '\0' && std::strcmp(row->name, s.name) != 0) ++row;
        ASSERT_NE(row->name[0], '\0') << s.name;
        EXPECT_EQ(row->code, s.code) << s.name;
    }
}

TEST(VremNumbers, ValuesAreReadAsWrittenWithoutWrapping) {
    constexpr long long big = std::numeric_limits<long long>::max();
    struct row {
        const char* text;
        std::vector<long long> want;
    };
    const row rows[] = {
        {"3", {3}},
        {"1,2,300", {1, 2, 300}},
        {"1,,2", {1, 0, 2}},
        {"a", {0}},
        {" \t+7x,-2", {7, -2}},
        {"65537", {65537}},
        {"4294967297", {4294967297LL}},
        {"99999999999999999999999", {big}},
        {"-99999999999999999999999", {-big}},
        {"", {0}},
    };
    for (const row& r : rows) EXPECT_EQ(vrem::read_number_texts(r.text), r.want) << r.text;
}

TEST(VremWalk, FullFileNameAddsOneBackslash) {
    EXPECT_EQ(vrem::full_file_name("C:\\", "A.TXT"), "C:\\A.TXT");
    EXPECT_EQ(vrem::full_file_name("C:\\TEMP", "README."), "C:\\TEMP\\README.");
    std::string deep = "C:";
    for (int i = 0; i < 30; ++i) deep += "\\DIRECTRY.EXT";
    EXPECT_EQ(vrem::full_file_name(deep, "FILE.TXT"), deep + "\\FILE.TXT");
}

TEST(VremScope, ScopeTextJoinsDirectoryRecursionAndPattern) {
    struct row {
        const char* dir;
        int recursive;
        std::vector<std::string> pattern;
        const char* want;
    };
    const row rows[] = {
        {"C:\\", 1, {"*", ".", "*"}, "C:\\...*.*"},
        {"C:\\TEMP", 1, {"*", ".TXT"}, "C:\\TEMP...*.TXT"},
        {"C:\\TEMP", 0, {"A.TXT"}, "C:\\TEMP\\A.TXT"},
        {"C:\\", 0, {"TE", "?", "P."}, "C:\\TE?P."},
        {"C:\\TEMP", 0, {"."}, "C:\\TEMP\\*.*"},
    };
    for (const row& r : rows) {
        toolkit::file_spec spec;
        spec.dir_path = r.dir;
        spec.recursive = r.recursive != 0;
        spec.pattern.pieces = r.pattern;
        // A lone dot becomes the three pieces of "*.*", so the walk takes every file.
        vrem::widen_single_dot(spec.pattern);
        EXPECT_EQ(vrem::build_scope_text(spec), r.want) << r.want;
        if (r.pattern.size() == 1 && r.pattern[0] == ".") {
            EXPECT_EQ(spec.pattern.pieces, (std::vector<std::string>{"*", ".", "*"}));
        }
    }
}

}  // namespace
