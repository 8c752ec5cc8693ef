// Reading the topics of a new help file and merging them into DOSHELP.HLP.
//
// DOSHELP.HLP (MS-DOS 5 help text): a topic starts with its name in columns 1
// to 9 (padded with blanks) and its text from column 10; its continuation
// lines begin with a blank; other lines ("@" comments, say) are carried over.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "topicin/options.h"
#include "topicin/text_file.h"

namespace topicin {

constexpr std::size_t MAX_TOPICS = 128;
constexpr std::size_t MAX_NAME = 8;
constexpr std::size_t MAX_TEXT = 255;
constexpr std::size_t NAME_COLUMNS = 9;
constexpr std::size_t WRAP_WIDTH = 70;

struct help_topic {
    std::string topic_name;  // as written (upper-cased when upper_names is on)
    std::string topic_text;  // the text lines, trimmed and joined with blanks
};

// The key by which a DOSHELP.HLP line is compared with new topics: its
// first 9 characters trimmed and upper-cased, cut to 8. A line that begins
// with a blank continues the topic above it and has the key "".
std::string line_key(const std::string& line);
// The key of a new topic: its upper-cased name.
std::string topic_key(const help_topic& topic);
// Sorts topics by key; topics of equal keys keep their order.
void sort_topics(std::vector<help_topic>& topics);
// The DOSHELP.HLP lines of a topic: the name padded to 9 columns, the text
// wrapped after a blank or hyphen so that no piece exceeds 70 characters
// (a piece without either is broken after its 70th character), further
// lines indented by 9 blanks.
std::vector<std::string> topic_lines(const help_topic& topic);
// A topic's name is the first 8 characters of its name line, as they stand;
// the line's text is on the lines that follow. For a name line that goes on
// past them with anything but blanks, the warning that tells what is cut off
// (file the new help file's DOS path, line_number counted from 1), so that
// nothing is lost without a word; "" for any other line. The line is shown
// as names are (dos::shown): bytes from 80h as the code page's characters
// where the terminal can show them, control characters as "_".
std::string name_line_warning(const std::string& file, std::size_t line_number, const std::string& line);
// For a line of a help file (a new one or DOSHELP.HLP) that had length
// characters, more than a line holds (MAX_LINE): the warning that it is cut
// there; "" for a line that fits.
std::string cut_line_warning(const std::string& file, std::size_t line_number, std::size_t length);

// The files of the merge while it is under way: DOSHELP.HLP being read,
// DOSHELP.TMP being written and, during the swap, the backup under its
// working name. The two temporary files are removed after any failure (by
// the program's end) and on Ctrl-C, and kept once renamed into place.
struct help_files {
    line_reader old_help;
    std::size_t old_line_number = 0;  // of the line of DOSHELP.HLP read last
    line_writer new_help;
    std::optional<dos::temporary_file> new_help_file;
    std::optional<dos::temporary_file> backup_file;
};

// The working state of one installation after read_options: the settings
// it made, the new topics and the files of the merge. main holds it until
// the program ends, so that the end removes what a failed step leaves.
struct install_run {
    explicit install_run(const settings_record& run_settings) : settings(run_settings) {}

    const settings_record& settings;
    std::vector<help_topic> new_topics;  // sorted by read_new_topics
    help_files files;
};

// The steps of a run after read_options, in order. Each says what failed
// (a file not found, too many topics, a failed file operation) and ends the
// run.
[[nodiscard]] run_end read_new_topics(install_run& run);
[[nodiscard]] run_end open_help_files(install_run& run);
[[nodiscard]] run_end merge_topics(install_run& run);
[[nodiscard]] run_end replace_help_file(install_run& run);
std::size_t new_topic_count(const install_run& run);

}  // namespace topicin
