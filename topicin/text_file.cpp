/*
 * Reads and writes text files through 64 KiB buffers. line_reader fills its buffer one chunk at a
 * time and splits the bytes into lines at CR, CR LF or LF. It stops at a Ctrl-Z, and it cuts long
 * lines at MAX_LINE while still counting their full length. line_writer gathers lines with CR LF
 * appended and writes them once a chunk's worth is pending; finish writes the rest, flushes and
 * closes. copy_file copies a file chunk by chunk and keeps in what the name of the step under way.
 */
#include "topicin/text_file.h"

#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"

namespace topicin {

namespace {
constexpr std::size_t CHUNK = 64 * 1024;
constexpr char CTRL_Z = 0x1A;
}  // namespace

dos::error line_reader::open(const std::string& path) {
    buffer_.clear();
    pos_ = 0;
    at_end_ = false;
    return dos::open_file(path, dos::open_mode::read, file_);
}

dos::error line_reader::fill() {
    // Reads only when every buffered byte is used; a read error empties the buffer so no stale
    // bytes are seen, and a zero-byte read marks the end.
    if (pos_ < buffer_.size() || at_end_) return dos::error::none;
    buffer_.resize(CHUNK);
    std::size_t got = 0;
    const dos::error rc = file_.read(buffer_.data(), buffer_.size(), got);
    buffer_.resize(rc == dos::error::none ? got : 0);
    pos_ = 0;
    if (rc != dos::error::none) return rc;
    if (got == 0) at_end_ = true;
    return dos::error::none;
}

dos::error line_reader::peek(int& c) {
    c = -1;
    if (const dos::error rc = fill(); rc != dos::error::none) return rc;
    if (at_end_) return dos::error::none;
    // The Ctrl-Z is not consumed: pos_ stays on it, and at_end_ makes every later fill and peek
    // return at once with c = -1.
    if (buffer_[pos_] == CTRL_Z) {
        at_end_ = true;  // everything after a Ctrl-Z is not part of the text
        return dos::error::none;
    }
    c = static_cast<unsigned char>(buffer_[pos_]);
    return dos::error::none;
}

dos::result<bool> line_reader::next(std::string& line) {
    line.clear();
    last_length_ = 0;
    int c = -1;
    if (const dos::error rc = peek(c); rc != dos::error::none) return rc;
    // An empty file, or one already at its end, gives false; a last line without a line end still
    // gives true.
    if (c < 0) return false;
    for (;;) {
        if (const dos::error rc = peek(c); rc != dos::error::none) return rc;
        if (c < 0) return true;
        ++pos_;
        if (c == '\n') return true;
        // A CR and the LF right after it end one line; when the CR is the last byte of a chunk,
        // peek makes fill load the next chunk to look for that LF.
        if (c == '\r') {
            if (const dos::error rc = peek(c); rc != dos::error::none) return rc;
            if (c == '\n') ++pos_;
            return true;
        }
        // Bytes past MAX_LINE are dropped but still counted: a 300-character line gives 255
        // characters in line and a last_length of 300.
        if (line.size() < MAX_LINE) line += static_cast<char>(c);
        ++last_length_;
    }
}

dos::error line_reader::close() {
    if (!file_.is_open()) return dos::error::none;
    return file_.close();
}

dos::error line_writer::create(const std::string& path) {
    pending_.clear();
    return dos::create_file(path, file_);
}

dos::error line_writer::drain() {
    if (pending_.empty()) return dos::error::none;
    const dos::error rc = file_.write(pending_.data(), pending_.size());
    // pending_ is cleared even when the write fails.
    pending_.clear();
    return rc;
}

dos::error line_writer::write_line(const std::string& line) {
    pending_ += line;
    pending_ += "\r\n";
    // Lines pile up until 65536 or more bytes are pending, then go out in one write.
    if (pending_.size() >= CHUNK) return drain();
    return dos::error::none;
}

dos::error line_writer::finish() {
    if (const dos::error rc = drain(); rc != dos::error::none) return rc;
    if (const dos::error rc = file_.flush(); rc != dos::error::none) return rc;
    return file_.close();
}

dos::error copy_file(const std::string& from, const std::string& to, std::string& what) {
    dos::file in;
    what = "opening " + dos::shown_path(from);
    if (const dos::error rc = dos::open_file(from, dos::open_mode::read, in); rc != dos::error::none) return rc;
    dos::file out;
    what = "creating " + dos::shown_path(to);
    if (const dos::error rc = dos::create_file(to, out); rc != dos::error::none) return rc;
    std::vector<char> buffer(CHUNK);
    for (;;) {
        std::size_t got = 0;
        what = "reading " + dos::shown_path(from);
        if (const dos::error rc = in.read(buffer.data(), buffer.size(), got); rc != dos::error::none) return rc;
        if (got == 0) break;
        what = "writing " + dos::shown_path(to);
        if (const dos::error rc = out.write(buffer.data(), got); rc != dos::error::none) return rc;
    }
    // what is set before each call, so after a failure it names the call that failed.
    what = "writing " + dos::shown_path(to);
    if (const dos::error rc = out.flush(); rc != dos::error::none) return rc;
    what = "closing " + dos::shown_path(to);
    if (const dos::error rc = out.close(); rc != dos::error::none) return rc;
    what = "closing " + dos::shown_path(from);
    return in.close();
}

}  // namespace topicin
