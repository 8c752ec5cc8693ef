// vrem's tables and value readers: the help pieces, the modifier table and
// the reading of number values as written.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/help_checks.h"
#include "toolkit/file_spec.h"
#include "vrem/confirm.h"
#include "vrem/help_text.h"
#include "vrem/settings.h"
#include "vrem/walk.h"

namespace {

// The usage topic's index in the size_t form that the help_checks calls take for a topic number.
const std::size_t USAGE = static_cast<std::size_t>(vrem::topic::usage);

TEST(VremHelp, TopicsCoverEveryPieceInOrder) {
    // topic_first must hold exactly one entry for each of the TOPIC_COUNT topics before the
    // coverage check can be trusted.
    EXPECT_EQ(vrem::help_text.topic_first.size(), vrem::TOPIC_COUNT);
    help_checks::expect_topics_cover_every_piece(vrem::help_text);
}

TEST(VremHelp, PiecesFitTheScreen) { help_checks::expect_pieces_fit_the_screen(vrem::help_text); }

TEST(VremHelp, TopicsOpenWithTheirFormsAndEndInAnEmptyLine) {
    help_checks::expect_topics_open_with_their_forms(vrem::help_text);
    // Topic 0 is left out of this check; every other topic's text must end in two newlines, so its
    // last line is empty.
    for (std::size_t t = 1; t < vrem::TOPIC_COUNT; ++t) {
        const std::string text = help_checks::topic_text(vrem::help_text, t);
        EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "topic " << t;
    }
}

TEST(VremHelp, UsageNamesEveryTopic) { help_checks::expect_usage_names_every_topic(vrem::help_text, USAGE); }

// Each topic opens with exactly its first piece: the forms, their blanks
// and "(d)" marks, and for some topics the first line of prose.
TEST(VremHelp, TopicsOpenWithTheirExactFirstPieces) {
    // Turns a vrem::topic into the index that expect_first_pieces pairs with each expected text.
    const auto at = [](auto t) { return static_cast<std::size_t>(t); };
    help_checks::expect_first_pieces(vrem::help_text, {
        {at(vrem::topic::usage), "\nvrem:    Delete files and directories found in one or more directories.\n\nusage:\n"},
        {at(vrem::topic::before), "\n/before=date/time\n\n"},
        {at(vrem::topic::directories), "\n/directories    (d)\n/nodirectories\n\n"},
        {at(vrem::topic::hidden), "\n/hidden\n\n    Delete hidden files along with all others meeting deletion criteria.\n\n"},
        {at(vrem::topic::list), "\n/list[=all]\n     [=directories]   (d)\n\n"},
        {at(vrem::topic::modified), "\n/modified\n/unmodified\n\n"},
        {at(vrem::topic::patterns), "\n/patterns=m[,n,o...]\n\n"},
        {at(vrem::topic::pause), "\n/pause   (d)\n/nopause\n\n    Pause the output at the bottom of each page (25 lines) until\n"},
        {at(vrem::topic::readonly), "\n/readonly\n\n    Delete readonly files along with all others meeting deletion criteria.\n\n"},
        {at(vrem::topic::secure), "\n/secure[=n]\n\n    Overwrite deleted disk sectors with random data or patterns one or\n"},
        {at(vrem::topic::since), "\n/since=date/time\n\n    Delete only those files whose creation/modification date/time\n"},
        {at(vrem::topic::system), "\n/system\n\n    Delete system files along with all others meeting deletion criteria.\n\n"},
        {at(vrem::topic::verify), "\n/verify[=all]\n       [=directories]    (d)\n       [=disabled]\n\n"},
        {at(vrem::topic::version), "\n-VERSION\n\n    This is Version 1.1 of the VREM command, is\n\n"},
    });
}

// The usage screen is exactly these pieces.
TEST(VremHelp, UsageScreenIsExact) {
    help_checks::expect_topic_pieces(vrem::help_text, USAGE,
                                     {
            "\nvrem:    Delete files and directories found in one or more directories.\n\nusage:\n",
            "    vrem  file-spec  [/Command_Modifiers...]\n\nfile-spec:\n",
            "    A wildcarded, recursive file specification.\n\nCommand Modifiers:\n",
            "/before    /directories  /hidden  /list    /modified    /patterns  /pause\n",
            "/readonly  /secure       /since   /system  /unmodified  /verify\n\n",
            "Help for Command Modifiers:\n        vrem  -HELP  [/Command_Modifiers...]\n\n",
            "Other Help Topics:\n    -ALL    -HELP    -VERSION\n\n",
                                     });
}

TEST(VremModifiers, EveryModifierAsksForATopicThatNamesIt) {
    // Each row of modifier_table is checked against the topic that topic_of gives for it, with
    // USAGE passed as well.
    help_checks::expect_rows_named_by_their_topics<vrem::modifier>(vrem::help_text, vrem::modifier_table,
                                                                   vrem::topic_of, USAGE);
    // No modifier name may be the start of another, so a name can never be read as a different
    // modifier.
    help_checks::expect_no_name_is_a_prefix_of_another(vrem::modifier_table);
}

TEST(VremNumbers, ValuesAreReadAsWrittenWithoutWrapping) {
    constexpr long long big = std::numeric_limits<long long>::max();
    struct row {
        const char* text;
        std::vector<long long> want;
    };
    // Each text reads as its comma-separated values, for example: an empty field gives 0 ("1,,2"
    // is 1, 0, 2); leading blanks and "+" are skipped and anything after the digits is dropped
    // ("+7x" is 7); values past 32 bits are kept whole; values beyond long long stop at the
    // largest value, or at its negation for a "-" value; and "" still gives one 0.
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

TEST(VremScope, ScopeTextJoinsDirectoryRecursionAndPattern) {
    struct row {
        const char* dir;
        int recursive;
        std::vector<std::string> pattern;
        const char* want;
    };
    // A recursive spec puts "..." straight after the directory ("C:\\TEMP" and "*.TXT" give
    // "C:\\TEMP...*.TXT"). A non-recursive one adds "\\" only when the directory lacks one ("C:\\"
    // and "TE?P." give "C:\\TE?P."). The pieces are joined as they stand.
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
        // Only the lone-dot row also checks the pieces themselves after widening.
        if (r.pattern.size() == 1 && r.pattern[0] == ".") {
            EXPECT_EQ(spec.pattern.pieces, (std::vector<std::string>{"*", ".", "*"}));
        }
    }
}

}  // namespace

namespace {

// The size in the line that names the partition a drive works in: whole
// KiB, MiB, then GiB with one decimal, each rounded down at its boundary.
TEST(VremPartitionNote, SizesAtTheirUnitBoundaries) {
    struct row {
        std::uint64_t bytes;
        const char* text;
    };
    constexpr std::uint64_t MiB = 1024 * 1024;
    // Worked boundaries: 1023 bytes is 0 KiB, and one byte under 1 MiB is 1023 KiB. The largest
    // value is 2^64 - 1 bytes, just under 2^34 GiB = 17179869184 GiB, so it shows as 17179869183.9
    // rather than rounding up.
    const row rows[] = {
        {0, "0 KiB"},
        {1023, "0 KiB"},
        {MiB - 1, "1023 KiB"},
        {MiB, "1 MiB"},
        {100 * MiB, "100 MiB"},
        {1024 * MiB - 1, "1023 MiB"},
        {1024 * MiB, "1.0 GiB"},
        {1536 * MiB, "1.5 GiB"},
        {2000ull * 1024 * MiB - 1, "1999.9 GiB"},
        {std::numeric_limits<std::uint64_t>::max(), "17179869183.9 GiB"},
    };
    // size_text must give exactly this text for each row; the byte count is printed on failure.
    for (const row& r : rows) EXPECT_EQ(vrem::size_text(r.bytes), r.text) << r.bytes;
}

// The drive letter appears twice, in "Drive X:" and in DOSDRIVE_X_PARTITION. The size part comes
// out as "100 MiB", the same text as the size_text row for 100 MiB.
TEST(VremPartitionNote, NamesThePartitionAndTheVariable) {
    dos::partition_choice chosen;
    chosen.number = 1;
    chosen.count = 3;
    chosen.type = "EFI system partition";
    chosen.bytes = 100 * 1024 * 1024;
    // Number, count and type are copied into the text as given, followed by the size in
    // parentheses and a second line naming the variable.
    EXPECT_EQ(vrem::chosen_partition_lines('X', chosen),
              "\nDrive X: is partition 1 of 3 on its disk (EFI system partition, 100 MiB).\n"
              "DOSDRIVE_X_PARTITION=N names another.\n");
}

}  // namespace
