// The built-in help of vlst: 25 topics made of 109 pieces.
#pragma once

#include "toolkit/pager.h"

namespace vlst {

constexpr int HELP_TOPIC_COUNT = 25;
constexpr int HELP_PIECE_COUNT = 109;

// Topic numbers of the pieces that the command line refers to by name.
constexpr int TOPIC_ALL = 0;
constexpr int TOPIC_USAGE = 1;
constexpr int TOPIC_VERSION = 24;

extern const char* const help_lines[HELP_PIECE_COUNT];
extern const short topic_first[HELP_TOPIC_COUNT];
extern const short topic_last[HELP_TOPIC_COUNT];

// The tables above as the pager's help printer takes them.
extern const toolkit::help_table help;

}  // namespace vlst
