// vrem's help: its text pieces grouped into topics (see settings.h for the
// topic numbers).
#pragma once

#include "toolkit/pager.h"

namespace vrem {

constexpr int HELP_PIECE_COUNT = 167;

extern const char* const help_lines[HELP_PIECE_COUNT];
extern const short topic_first[];
extern const short topic_last[];
extern const toolkit::help_table help;

}  // namespace vrem
