// The progress line of a long overwrite, as "shred -v" gives one: a single
// line on standard error, rewritten in place, naming the file, the pass and
// the share done. It appears only when standard error is a terminal and the
// overwrite of the file has run for more than a second, and it is erased
// before anything else is written, so standard output is the same with it
// or without it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vrem {

class progress_line {
public:
    // shown: whether a line may appear at all (standard error is a
    // terminal); columns: the terminal's width, 0 when unknown.
    progress_line(bool shown, int columns, std::string name, int passes, bool long_names = false);
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    // Pass k (from 0) has written done of total bytes.
    void update(int k, std::uint64_t done, std::uint64_t total);
    // Takes the line off the screen (before a message, and at the end).
    void erase();

private:
    using clock = std::chrono::steady_clock;
    bool shown_;
    bool long_names_;
    int width_;  // the longest line that fits without wrapping
    std::string name_;
    int passes_;
    clock::time_point start_;
    std::string drawn_;  // the text on the screen, empty when none
};

// The text of the line: "Overwriting NAME  pass K/N  P%", with the name
// shortened from the left ("...") to keep the line within width.
std::string progress_text(const std::string& name, int pass, int passes, int percent, int width,
                          bool long_names = false);

}  // namespace vrem
