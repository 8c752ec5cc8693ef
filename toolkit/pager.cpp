// Paged output: counts the screen lines that text fills on the terminal and
// pauses with "-- More --" after every page of them. The pauses happen only
// where someone can see them and answer them: standard output and standard
// error on a terminal, and a keyboard to read.
#include "toolkit/pager.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "dos/console/terminal.h"

namespace toolkit {
namespace {

// A console whose size is unknown is the DOS screen: 25 rows of 80 columns.
constexpr int DEFAULT_ROWS = 25;
constexpr int DEFAULT_COLUMNS = 80;

// Standard output is one per process, and so is its pager.
struct pager_state {
    bool paging = true;
    long line_count = 0;      // screen lines completed since the start; never reset
    int column = 1;           // 1-based column where the next character lands
    bool line_ended = false;  // the last piece written completed a line
    long page_start = 0;      // line_count when the page on screen began
    long pauses = 0;          // times "-- More --" waited for a key
    bool probed = false;      // console asked about
    bool can_pause = false;
    int page_length = DEFAULT_ROWS - 1;
    int columns = DEFAULT_COLUMNS;
};

// What a test puts in place of the keyboard and the console.
struct console_stand_ins {
    key_source keys = nullptr;
    console_probe probe = nullptr;
};

pager_state pager;
console_stand_ins stand_ins;

pager_console real_console() {
    pager_console console;
    console.can_pause = dos::is_terminal(dos::standard_stream::output) &&
                        dos::is_terminal(dos::standard_stream::error) && dos::keyboard_available();
    const dos::screen_size size = dos::get_screen_size();
    console.rows = size.rows;
    console.columns = size.columns;
    return console;
}

pager_console probe_console() { return stand_ins.probe != nullptr ? stand_ins.probe() : real_console(); }

// A page is the screen's rows less the one the prompt stands on.
void take_size(const pager_console& console) {
    pager.page_length = console.rows > 1 ? console.rows - 1 : console.rows == 1 ? 1 : DEFAULT_ROWS - 1;
    pager.columns = console.columns > 0 ? console.columns : DEFAULT_COLUMNS;
}

void probe_once() {
    if (pager.probed) return;
    const pager_console console = probe_console();
    pager.probed = true;
    pager.can_pause = console.can_pause;
    take_size(console);
}

int next_key() { return stand_ins.keys != nullptr ? stand_ins.keys() : dos::read_keyboard_key(); }

void write_bytes(const char* data, std::size_t size) {
    if (size > 0) std::fwrite(data, 1, size, stdout);
}

// Shows the prompt, waits for one key (an extended key's second code is
// read and dropped) and erases the prompt. The end of input continues too.
// What is listed is on the screen before the prompt shows.
void more_prompt() {
    std::fflush(stdout);
    std::fputs("-- More --", stderr);
    std::fflush(stderr);
    ++pager.pauses;
    int key = next_key();
    if (key == 0 || key == 0xE0) (void)next_key();
    std::fputs("\r          \r", stderr);
    std::fflush(stderr);
    pager.page_start = pager.line_count;
    take_size(probe_console());
}

// Writes text[pos, end) up to the character that reaches the last column,
// if any. Returns the position after what was written.
std::size_t write_piece(const std::string& text, std::size_t pos, std::size_t end) {
    for (std::size_t i = pos; i < end; ++i) {
        // Text reaches the pager as printable ASCII or UTF-8: a character's
        // continuation bytes take no column of their own.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (text[i] == '\t') {
            while (pager.column % 8 != 0) ++pager.column;
        }
        int old_column = pager.column++;
        if (old_column % pager.columns == 0) {
            std::size_t after = i + 1;  // the character whole
            while (after < end && (static_cast<unsigned char>(text[after]) & 0xC0) == 0x80) ++after;
            write_bytes(text.data() + pos, after - pos);
            pager.column = 1;
            pager.line_ended = true;
            ++pager.line_count;
            return after;
        }
    }
    write_bytes(text.data() + pos, end - pos);
    if (end > pos && text[end - 1] == '\n') {
        pager.column = 1;
        pager.line_ended = true;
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
    if (pager.paging) probe_once();
    if (!pager.paging || !pager.can_pause) {
        write_bytes(text.data(), text.size());
        return;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (pager.line_count - pager.page_start >= pager.page_length && pager.line_ended) more_prompt();
        pager.line_ended = false;
        std::size_t newline = text.find('\n', pos);
        if (newline == std::string::npos) {
            pos = write_piece(text, pos, text.size());
            continue;
        }
        pos = write_piece(text, pos, newline + 1);
        pager.line_ended = true;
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

void set_paging(bool on) { pager.paging = on; }

void reset_pager() { pager = pager_state{}; }

long pager_pauses() { return pager.pauses; }

pager_position current_pager_position() {
    pager_position position;
    position.line_count = pager.line_count;
    position.column = pager.column;
    position.line_ended = pager.line_ended;
    return position;
}

void set_key_source(key_source source) { stand_ins.keys = source; }

void set_console_probe(console_probe probe) {
    stand_ins.probe = probe;
    pager.probed = false;
}

}  // namespace toolkit
