// Paged output: counts the screen lines that text fills on an 80-column,
// 25-line console and pauses with "-- More --" after every 24 of them.
#include "toolkit/pager.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "dos/dos.h"

namespace toolkit {

int paging = 1;

namespace {

constexpr int SCREEN_COLUMNS = 80;
constexpr int LINES_PER_PAGE = 24;

struct pager_state {
    long line_count = 0;  // screen lines completed since the start; never reset
    int column = 1;       // 1-based column where the next character lands
    int line_ended = 0;   // 1 when the last piece written completed a line
};

pager_state pager;
key_source key_reader = nullptr;

int next_key() { return key_reader != nullptr ? key_reader() : dos::read_key(); }

void write_bytes(const char* data, std::size_t size) {
    if (size > 0) std::fwrite(data, 1, size, stdout);
}

// Shows the prompt, waits for one key (an extended key's second code is
// read and dropped) and erases the prompt. The end of input continues too.
void more_prompt() {
    std::fputs("-- More --", stdout);
    int key = next_key();
    if (key == 0 || key == 0xE0) (void)next_key();
    std::fputs("\r          \r", stdout);
}

// Writes text[pos, end) up to the character that reaches column 80, if any.
// Returns the position after what was written.
std::size_t write_piece(const std::string& text, std::size_t pos, std::size_t end) {
    for (std::size_t i = pos; i < end; ++i) {
        if (text[i] == '\t') {
            while (pager.column % 8 != 0) ++pager.column;
        }
        int old_column = pager.column++;
        if (old_column % SCREEN_COLUMNS == 0) {
            write_bytes(text.data() + pos, i + 1 - pos);
            pager.column = 1;
            pager.line_ended = 1;
            ++pager.line_count;
            return i + 1;
        }
    }
    write_bytes(text.data() + pos, end - pos);
    if (end > pos && text[end - 1] == '\n') {
        pager.column = 1;
        pager.line_ended = 1;
        ++pager.line_count;
    }
    return end;
}

std::string vformat(const char* format, std::va_list args) {
    std::va_list measure;
    va_copy(measure, args);
    int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed <= 0) return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

}  // namespace

void paged_print(const std::string& text) {
    if (paging == 0) {
        write_bytes(text.data(), text.size());
        return;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (pager.line_count % LINES_PER_PAGE == 0 && pager.line_ended == 1) more_prompt();
        pager.line_ended = 0;
        std::size_t newline = text.find('\n', pos);
        if (newline == std::string::npos) {
            pos = write_piece(text, pos, text.size());
            continue;
        }
        pos = write_piece(text, pos, newline + 1);
        pager.line_ended = 1;
    }
}

std::string format_text(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string out = vformat(format, args);
    va_end(args);
    return out;
}

void paged_printf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string out = vformat(format, args);
    va_end(args);
    paged_print(out);
}

void print_help_topics(const help_table& table, const int* help_topics) {
    for (int topic = 0; topic < table.topic_count; ++topic) {
        if (!help_topics[0] && !help_topics[topic]) continue;
        for (int piece = table.topic_first[topic]; piece <= table.topic_last[topic]; ++piece) {
            // Pieces are format texts without arguments: "%%" stands for "%".
            std::string line;
            for (const char* p = table.help_lines[piece]; *p != '\0'; ++p) {
                line += *p;
                if (p[0] == '%' && p[1] == '%') ++p;
            }
            paged_print(line);
        }
    }
}

void reset_pager() {
    paging = 1;
    pager = pager_state{};
}

pager_position current_pager_position() {
    pager_position position;
    position.line_count = pager.line_count;
    position.column = pager.column;
    position.line_ended = pager.line_ended;
    return position;
}

void set_key_source(key_source source) { key_reader = source; }

}  // namespace toolkit
