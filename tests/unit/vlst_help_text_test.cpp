// The help of vlst: its shape, and that it agrees with the modifier table
// and with what the date reader accepts.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/help_checks.h"
#include "toolkit/date_time.h"
#include "vlst/help_text.h"
#include "vlst/settings.h"

namespace {

// Index of the usage topic, passed to the shared checks that treat the usage screen apart from the
// modifier topics.
const std::size_t USAGE = static_cast<std::size_t>(vlst::topic::usage);

TEST(VlstHelpText, TopicsCoverEveryPieceInOrder) {
    // topic_first holds exactly one starting piece for each topic, and the shared check then
    // confirms the pieces run in topic order without gaps.
    EXPECT_EQ(vlst::help_text.topic_first.size(), vlst::TOPIC_COUNT);
    help_checks::expect_topics_cover_every_piece(vlst::help_text);
}

TEST(VlstHelpText, PiecesFitTheScreen) { help_checks::expect_pieces_fit_the_screen(vlst::help_text); }

TEST(VlstHelpText, TopicsOpenWithTheirForms) { help_checks::expect_topics_open_with_their_forms(vlst::help_text); }

TEST(VlstHelpText, UsageNamesEveryTopic) { help_checks::expect_usage_names_every_topic(vlst::help_text, USAGE); }

// Each topic opens with exactly its first piece: the forms, their blanks
// and "(d)" marks. /date, /modified and /size are one piece each, which
// goes on with their prose after the opening.
TEST(VlstHelpText, TopicsOpenWithTheirExactFirstPieces) {
    // Turns a topic enumerator into the index the shared checks use.
    const auto at = [](auto t) { return static_cast<std::size_t>(t); };
    // Each row gives a topic and the exact text of its first piece. Forms that take a value show
    // it after "=", and /debug has a second form that begins with "=". The blank line under
    // /archive holds four spaces, so that text must match too. The third field is false only on
    // /date, /modified and /size.
    help_checks::expect_first_pieces(vlst::help_text, {
        {at(vlst::topic::usage), "vlst:  List the names of and information about files found in one or more\n"},
        {at(vlst::topic::allocated), "\n/allocated\n\n"},
        {at(vlst::topic::archive), "\n/archive\n/noarchive\n    \n"},
        {at(vlst::topic::attributes), "\n/attributes\n\n"},
        {at(vlst::topic::before), "\n/before=date/time\n\n"},
        {at(vlst::topic::bydate), "\n/bydate\n\n"},
        {at(vlst::topic::bysize), "\n/bysize\n\n"},
        {at(vlst::topic::columns), "\n/columns=n\n\n"},
        {at(vlst::topic::date), "\n/date\n\n", false},
        {at(vlst::topic::debug), "\n/debug=date\n      =path\n\n"},
        {at(vlst::topic::directories), "\n/directories\n/nodirectories\n\n"},
        {at(vlst::topic::foot), "\n/foot   (d)\n/nofoot\n\n"},
        {at(vlst::topic::full), "\n/full\n\n"},
        {at(vlst::topic::grandtotal), "\n/grandtotal\n\n"},
        {at(vlst::topic::heading), "\n/heading    (d)\n/noheading\n\n"},
        {at(vlst::topic::hidden), "\n/hidden\n\n"},
        {at(vlst::topic::modified), "\n/modified\n\n", false},
        {at(vlst::topic::pause), "\n/pause   (d)\n/nopause\n\n"},
        {at(vlst::topic::readonly), "\n/readonly\n/noreadonly\n\n"},
        {at(vlst::topic::since), "\n/since=date/time\n\n"},
        {at(vlst::topic::size), "\n/size\n\n", false},
        {at(vlst::topic::system), "\n/system\n\n"},
        {at(vlst::topic::total), "\n/total\n\n"},
        {at(vlst::topic::version), "\n-VERSION\n\n    This is Version 1.1 of the VLST command, is\n\n"},
    });
}

// The usage screen is exactly these pieces.
TEST(VlstHelpText, UsageScreenIsExact) {
    // Each string is one piece, in order, so changing the wording or where a piece breaks means
    // updating this list. The modifier table lists the same 22 names as the topic list above.
    help_checks::expect_topic_pieces(vlst::help_text, USAGE,
                                     {
            "vlst:  List the names of and information about files found in one or more\n",
            "       directories.\n\nusage:\n    vlst  [file-spec]  [/Command_Modifiers...]\n\nfile-spec:\n",
            "    A wildcarded file specification.  If none is given, the current\n",
            "    directory is assumed.\n\nCommand Modifiers:\n",
            "/allocated /archive   /attributes  /before    /bydate  /bysize     /columns\n",
            "/date      /debug     /directories /foot      /full    /grandtotal /heading\n",
            "/hidden    /modified  /pause       /readonly  /since   /size       /system\n/total\n\n",
            "Help for Command Modifiers:\n        vlst  -HELP  [/Command_Modifiers...]\n\n",
            "Other Help Topics:\n    -ALL    -HELP    -VERSION\n\n",
                                     });
}

TEST(VlstHelpText, EveryModifierAsksForATopicThatNamesIt) {
    // For each row of the modifier table, topic_of picks a topic, and that topic's text must name
    // the modifier. Separately, no modifier name may be a prefix of another.
    help_checks::expect_rows_named_by_their_topics<vlst::modifier>(vlst::help_text, vlst::vlst_modifiers,
                                                                   vlst::topic_of, USAGE);
    help_checks::expect_no_name_is_a_prefix_of_another(vlst::vlst_modifiers);
}

// The /since topic gives the years the date reader accepts, and each of
// its examples is a value the reader takes.
TEST(VlstHelpText, SinceTopicAgreesWithTheDateReader) {
    const std::string topic = help_checks::topic_text(vlst::help_text, static_cast<std::size_t>(vlst::topic::since));
    // Reads text with parse_date_time, starting from a tm set to 1 January 2000 (tm_year counts
    // from 1900) with tm_isdst at -1. The reader's message is discarded; only the accept or reject
    // result matters.
    const auto accepted = [](const std::string& text) {
        std::tm tm{};
        tm.tm_year = 100;
        tm.tm_mday = 1;
        tm.tm_isdst = -1;
        std::string message;
        return toolkit::parse_date_time(text, tm, message);
    };
    // Zero means no year was found yet. The scan keeps the first and last years for which
    // "1-1-year" is accepted, so a gap inside that range would go unnoticed.
    int first = 0;
    int last = 0;
    for (int year = 1900; year <= 2200; ++year) {
        if (!accepted("1-1-" + std::to_string(year))) continue;
        if (first == 0) first = year;
        last = year;
    }
    // The topic must state the range in the form "<first> through <last>".
    EXPECT_NE(topic.find(std::to_string(first) + " through " + std::to_string(last)), std::string::npos)
        << first << "-" << last;

    int examples = 0;
    // The search starts at the "Examples:" heading, so the form in the topic's opening is not
    // taken as an example. Without that heading the search gives npos, the loop never runs, and
    // the count check below fails.
    for (std::size_t at = topic.find("/since=", topic.find("Examples:")); at != std::string::npos;
         at = topic.find("/since=", at + 1)) {
        // Seven is the length of "/since=".
        const std::size_t start = at + 7;
        // The value runs to the next blank or newline. If there is neither, find_first_of gives
        // npos and substr takes the rest of the topic.
        const std::string value = topic.substr(start, topic.find_first_of(" \n", start) - start);
        EXPECT_TRUE(accepted(value)) << value;
        ++examples;
    }
    // Requires at least one example, so a topic whose examples cannot be found does not pass by
    // default.
    EXPECT_GT(examples, 0);
}

}  // namespace
