// A tool's built-in help: text pieces grouped into topics, and the topics a
// command line asks for, printed through the pager.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace toolkit {

// A tool's help: pieces grouped into topics by first and last piece number.
// Topic 0 ("-ALL") stands for every topic.
struct help_table {
    std::span<const char* const> pieces;  // format texts without arguments: "%%" stands for "%"
    std::span<const short> topic_first;
    std::span<const short> topic_last;
};

// The topics of a tool's help a command line asks for: one flag for each
// topic (Topic: the tool's enum class of topics, numbered from 0).
template <class Topic, std::size_t Count>
class topic_choice {
public:
    void mark(Topic topic) { flags_[static_cast<std::size_t>(topic)] = true; }
    void clear(Topic topic) { flags_[static_cast<std::size_t>(topic)] = false; }
    bool marked(Topic topic) const { return flags_[static_cast<std::size_t>(topic)]; }
    std::span<const bool> flags() const { return flags_; }

private:
    std::array<bool, Count> flags_{};
};

// Prints every topic whose flag is set in chosen (a flag for each topic of
// table), or every topic when the flag of topic 0 is set.
void print_help_topics(const help_table& table, std::span<const bool> chosen);

}  // namespace toolkit
