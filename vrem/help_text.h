// vrem's help: its text pieces grouped into topics.
#pragma once

#include <cstddef>

#include "toolkit/help_topics.h"

namespace vrem {

// The topics, in printing order: "-ALL" (one empty piece standing for
// every topic), the usage screen, one topic per Command Modifier (or pair
// of modifiers) in alphabetical order, and "-VERSION".
enum class topic {
    all,
    usage,
    before,
    directories,
    hidden,
    list,
    modified,
    patterns,
    pause,
    readonly,
    secure,
    since,
    system,
    verify,
    version,
};
constexpr std::size_t TOPIC_COUNT = static_cast<std::size_t>(topic::version) + 1;

// The topics a command line asks for.
using topic_set = toolkit::topic_choice<topic, TOPIC_COUNT>;

extern const toolkit::help_table help_text;

}  // namespace vrem
