// A tool's bash completion file: the completion engine (bash source kept in
// completion/engine.bash) followed by the tool's words and the "complete"
// line that binds them to the tool's name.
#pragma once

#include <string>
#include <string_view>

#include "completion/tool_words.h"

namespace completion {

// The word as one bash word in single quotes ("'/?'", "'it'\''s'").
std::string bash_quoted(std::string_view word);

// The whole file for the tool.
std::string bash_completion_file(const tool_words& words, std::string_view engine);

}  // namespace completion
