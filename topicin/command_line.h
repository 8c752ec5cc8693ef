// The installer's own argument splitting. The raw argument text is read once
// at start-up and normalised, so that options glued to a name ("new.hlp/q+")
// become arguments of their own and a double-quoted name may hold blanks.
#pragma once

#include <string>

namespace topicin {

// Normalises the raw argument text: every "/" outside quotes starts a new
// argument, runs of blanks become one blank, a quoted part stays whole (with
// its quotes), an empty pair of quotes disappears; the result is trimmed.
std::string normalise_arguments(const std::string& tail);
// The number of arguments in a normalised text (0 when it is empty).
int count_arguments(const std::string& line);
// Argument n (1 = first) of a normalised text, without its quotes; "" when n
// is out of range.
std::string argument_of(const std::string& line, int n);

// The arguments of one run, read from the argument text (dos::command_tail)
// when the run starts; they do not change afterwards.
class command_line {
public:
    explicit command_line(const std::string& tail);

    int arg_count() const { return count_; }
    // Argument n (1 = first); "" when n is out of range.
    std::string get_arg(int n) const;

private:
    std::string line_;  // normalised argument text
    int count_ = 0;
};

}  // namespace topicin
