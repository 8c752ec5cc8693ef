// Text files of the help installer, read and written through the DOS layer.
// Reading: a line ends at CR (a LF right after it is skipped) or at a lone LF;
// a line longer than MAX_LINE is cut there and the rest of it skipped; a
// Ctrl-Z (1Ah) ends the file. Writing: every line ends in CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace topicin {

constexpr std::size_t MAX_LINE = 255;

class line_reader {
public:
    // Opens path for reading.
    [[nodiscard]] dos::error open(const std::string& path);
    // Reads the next line into line: true when there was one, false at the
    // end of the file.
    [[nodiscard]] dos::result<bool> next(std::string& line);
    // The characters the line last read had before it was cut at MAX_LINE
    // (its own length when it was not cut).
    std::size_t last_length() const { return last_length_; }
    [[nodiscard]] dos::error close();

private:
    // Makes sure a byte is buffered; sets at_end when the file is done.
    dos::error fill();
    dos::error peek(int& c);  // c = -1 at the end of the file (or at a Ctrl-Z)

    dos::file file_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    bool at_end_ = false;
    std::size_t last_length_ = 0;
};

class line_writer {
public:
    // Creates (or truncates) path for writing.
    [[nodiscard]] dos::error create(const std::string& path);
    // Adds one line and its CR LF.
    [[nodiscard]] dos::error write_line(const std::string& line);
    // Writes out what is buffered, flushes it to the device and closes.
    [[nodiscard]] dos::error finish();

private:
    dos::error drain();

    dos::file file_;
    std::string pending_;
};

// Copies the bytes of one file to a new file, flushed to the device before
// it is closed. On a failure, what names the step that failed.
[[nodiscard]] dos::error copy_file(const std::string& from, const std::string& to, std::string& what);

}  // namespace topicin
