#include "topicin/text_file.h"

#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"

namespace topicin {

namespace {
constexpr std::size_t CHUNK = 64 * 1024;
constexpr char CTRL_Z = 0x1A;
}  // namespace

int line_reader::open(const std::string& path) {
    buffer_.clear();
    pos_ = 0;
    at_end_ = false;
    return dos::open_file(path, dos::open_mode::read, file_);
}

int line_reader::fill() {
    if (pos_ < buffer_.size() || at_end_) return 0;
    buffer_.resize(CHUNK);
    std::size_t got = 0;
    const int rc = file_.read(buffer_.data(), buffer_.size(), got);
    buffer_.resize(rc == 0 ? got : 0);
    pos_ = 0;
    if (rc != 0) return rc;
    if (got == 0) at_end_ = true;
    return 0;
}

int line_reader::peek(int& c) {
    c = -1;
    if (const int rc = fill(); rc != 0) return rc;
    if (at_end_) return 0;
    if (buffer_[pos_] == CTRL_Z) {
        at_end_ = true;  // everything after a Ctrl-Z is not part of the text
        return 0;
    }
    c = static_cast<unsigned char>(buffer_[pos_]);
    return 0;
}

int line_reader::next(std::string& line, bool& got) {
    line.clear();
    got = false;
    last_length_ = 0;
    int c = -1;
    if (const int rc = peek(c); rc != 0) return rc;
    if (c < 0) return 0;
    got = true;
    for (;;) {
        if (const int rc = peek(c); rc != 0) return rc;
        if (c < 0) return 0;
        ++pos_;
        if (c == '\n') return 0;
        if (c == '\r') {
            if (const int rc = peek(c); rc != 0) return rc;
            if (c == '\n') ++pos_;
            return 0;
        }
        if (line.size() < MAX_LINE) line += static_cast<char>(c);
        ++last_length_;
    }
}

int line_reader::close() {
    if (!file_.is_open()) return 0;
    return file_.close();
}

int line_writer::create(const std::string& path) {
    pending_.clear();
    return dos::create_file(path, file_);
}

int line_writer::drain() {
    if (pending_.empty()) return 0;
    const int rc = file_.write(pending_.data(), pending_.size());
    pending_.clear();
    return rc;
}

int line_writer::write_line(const std::string& line) {
    pending_ += line;
    pending_ += "\r\n";
    if (pending_.size() >= CHUNK) return drain();
    return 0;
}

int line_writer::finish() {
    if (const int rc = drain(); rc != 0) return rc;
    if (const int rc = file_.flush(); rc != 0) return rc;
    return file_.close();
}

int copy_file(const std::string& from, const std::string& to, std::string& what) {
    dos::file in;
    what = "opening " + dos::shown_path(from);
    if (const int rc = dos::open_file(from, dos::open_mode::read, in); rc != 0) return rc;
    dos::file out;
    what = "creating " + dos::shown_path(to);
    if (const int rc = dos::create_file(to, out); rc != 0) return rc;
    std::vector<char> buffer(CHUNK);
    for (;;) {
        std::size_t got = 0;
        what = "reading " + dos::shown_path(from);
        if (const int rc = in.read(buffer.data(), buffer.size(), got); rc != 0) return rc;
        if (got == 0) break;
        what = "writing " + dos::shown_path(to);
        if (const int rc = out.write(buffer.data(), got); rc != 0) return rc;
    }
    what = "writing " + dos::shown_path(to);
    if (const int rc = out.flush(); rc != 0) return rc;
    what = "closing " + dos::shown_path(to);
    if (const int rc = out.close(); rc != 0) return rc;
    what = "closing " + dos::shown_path(from);
    return in.close();
}

}  // namespace topicin
