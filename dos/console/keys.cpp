// Console keys.
//
// On a terminal a key is read without echo, with the terminal in raw mode
// only for the read and restored on every way out; an escape sequence (arrow
// or function key) is read whole and reported as one extended key: code 0,
// then its scan code. Ctrl-C, SIGINT, SIGTERM and SIGHUP during the read
// end the program as they do outside it (see signals.h), with the terminal
// restored first.
//
// When standard input is not a terminal, keys are its bytes, and the line
// ending after an answer belongs to that answer: "y\ny\n", "yny" and the
// endless "y\n" of yes(1) all answer yes, no, yes... as they spell. A line
// ending on its own (an empty line) is Enter. The end of input is reported as
// KEY_END_OF_INPUT.
//
// The keyboard (read_keyboard_key) is standard input when that is a
// terminal, else the controlling terminal, so that a pause can wait for a
// key while the answers to questions come through a pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "dos/console/keys.h"
#include "dos/console/signals.h"

namespace dos::console {
namespace {

constexpr int KEY_ENTER = 13;

// The terminal now in raw mode (-1 when none) and its settings before;
// read by the signal handler, hence plain and volatile.
struct termios saved_terminal;
volatile sig_atomic_t raw_descriptor = -1;

void restore_terminal() {
    const int fd = raw_descriptor;
    if (fd >= 0) {
        ::tcsetattr(fd, TCSAFLUSH, &saved_terminal);
        raw_descriptor = -1;
    }
}

// Raw mode on one terminal for one read; the destructor puts it back. The
// signals are watched meanwhile, and their handler restores the terminal.
class raw_terminal {
public:
    explicit raw_terminal(int fd) : signals_(restore_terminal) {
        if (::tcgetattr(fd, &saved_terminal) != 0) return;
        struct termios raw = saved_terminal;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // Keys typed before the question was shown are dropped: no blind answer.
        if (::tcsetattr(fd, TCSAFLUSH, &raw) == 0) raw_descriptor = fd;
    }
    ~raw_terminal() { restore_terminal(); }
    raw_terminal(const raw_terminal&) = delete;
    raw_terminal& operator=(const raw_terminal&) = delete;

private:
    signals::raw_key_wait signals_;
};

// One byte of fd, -1 at the end (or on an error). wait_ms < 0 waits for ever.
// A signal held meanwhile (it interrupts the read) ends the program here.
int read_byte(int fd, int wait_ms) {
    unsigned char c = 0;
    for (;;) {
        signals::stop_if_held();
        if (wait_ms >= 0) {
            struct pollfd p {fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, wait_ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return -1;
        }
        const ssize_t n = ::read(fd, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

// The scan code of a terminal escape sequence (after ESC), 0 if unknown.
int scan_code_of(const std::string& seq) {
    struct entry { const char* text; int code; };
    static const entry table[] = {
        {"[A", 0x48}, {"[B", 0x50}, {"[C", 0x4D}, {"[D", 0x4B}, {"OA", 0x48}, {"OB", 0x50},
        {"OC", 0x4D}, {"OD", 0x4B}, {"[H", 0x47}, {"[F", 0x4F}, {"OH", 0x47}, {"OF", 0x4F},
        {"[1~", 0x47}, {"[4~", 0x4F}, {"[2~", 0x52}, {"[3~", 0x53}, {"[5~", 0x49}, {"[6~", 0x51},
        {"OP", 0x3B}, {"OQ", 0x3C}, {"OR", 0x3D}, {"OS", 0x3E}, {"[11~", 0x3B}, {"[12~", 0x3C},
        {"[13~", 0x3D}, {"[14~", 0x3E}, {"[15~", 0x3F}, {"[17~", 0x40}, {"[18~", 0x41},
        {"[19~", 0x42}, {"[20~", 0x43}, {"[21~", 0x44}, {"[23~", 0x85}, {"[24~", 0x86},
    };
    for (const entry& e : table) {
        if (seq == e.text) return e.code;
    }
    return 0;
}

// Keys of one terminal: the second code of an extended key waits here.
struct terminal_keys {
    std::deque<int> pending;
};

// One key from the terminal fd, in raw mode for the read only.
int read_raw_key(int fd, terminal_keys& keys) {
    raw_terminal raw(fd);
    const int c = read_byte(fd, -1);
    if (c < 0) return KEY_END_OF_INPUT;
    if (c == 3) {  // Ctrl-C ends the program, as on DOS
        restore_terminal();
        std::fflush(stdout);
        std::fputs("^C\n", stderr);
        std::fflush(stderr);
        signals::end_by(SIGINT);
    }
    if (c == 0x7F) return 8;
    if (c != 0x1B) return c;
    // An escape sequence arrives at once; a lone Escape key has nothing after
    // it. The wait is long enough for a terminal on a loaded machine or a
    // remote link to send the rest, short enough not to be felt.
    constexpr int SEQUENCE_WAIT_MS = 100;
    std::string seq;
    int next = read_byte(fd, SEQUENCE_WAIT_MS);
    if (next < 0) return 0x1B;
    seq += static_cast<char>(next);
    if (next == '[' || next == 'O') {
        while ((next = read_byte(fd, SEQUENCE_WAIT_MS)) >= 0) {
            seq += static_cast<char>(next);
            if ((next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next == '~') break;
        }
    }
    keys.pending.push_back(scan_code_of(seq));
    return 0;
}

int read_terminal_key(int fd, terminal_keys& keys) {
    if (!keys.pending.empty()) {
        const int code = keys.pending.front();
        keys.pending.pop_front();
        return code;
    }
    const int code = read_raw_key(fd, keys);
    // A signal that came with the key's last byte still ends the program.
    signals::stop_if_held();
    return code;
}

// Keys from standard input that is a file or a pipe. What the next read
// skips first: the line ending after an answer ("\n", "\r\n" or "\r"), or the
// "\n" of a "\r\n" that was read as Enter.
enum class skip { nothing, line_end, line_feed };

struct piped_keys {
    skip next = skip::nothing;
};

int read_piped_key(piped_keys& keys) {
    int c = read_byte(STDIN_FILENO, -1);
    if (keys.next == skip::line_end && c == '\r') {
        keys.next = skip::line_feed;
        c = read_byte(STDIN_FILENO, -1);
    }
    if (keys.next != skip::nothing && c == '\n') c = read_byte(STDIN_FILENO, -1);
    keys.next = skip::nothing;
    if (c < 0) return KEY_END_OF_INPUT;
    if (c == '\n') return KEY_ENTER;
    if (c == '\r') {
        keys.next = skip::line_feed;
        return KEY_ENTER;
    }
    keys.next = skip::line_end;
    return c;
}

// The controlling terminal, opened on first use and closed at the end.
class controlling_terminal {
public:
    ~controlling_terminal() {
        if (fd_ >= 0) ::close(fd_);
    }
    int descriptor() {
        if (!tried_) {
            tried_ = true;
            fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd_ >= 0 && ::isatty(fd_) != 1) {
                ::close(fd_);
                fd_ = -1;
            }
        }
        return fd_;
    }

private:
    int fd_ = -1;
    bool tried_ = false;
};

struct console_state {
    terminal_keys standard_input;
    terminal_keys tty;
    piped_keys piped;
    controlling_terminal controlling;
    bool echo_suppressed = false;  // the next code is an extended key's second half
};

console_state& console() {
    static console_state state;
    return state;
}

bool input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

// Echoed at a question: printable ASCII only, so that no control byte or
// escape sequence ever reaches the terminal to swallow what follows.
bool echoes(int code) { return code >= 0x20 && code <= 0x7E; }

}  // namespace

int read_key() {
    console_state& state = console();
    if (input_is_terminal()) return read_terminal_key(STDIN_FILENO, state.standard_input);
    return read_piped_key(state.piped);
}

int read_answer_line() {
    std::fflush(stderr);
    // Read a byte at a time, as keys are, so that nothing is read ahead of
    // the line and a signal held meanwhile ends the program here.
    const int first = read_byte(STDIN_FILENO, -1);
    if (first < 0) return KEY_END_OF_INPUT;
    for (int c = first; c != '\n' && c >= 0;) c = read_byte(STDIN_FILENO, -1);
    return first;
}

int read_key_echo() {
    console_state& state = console();
    const bool second_half = state.echo_suppressed;
    const int code = read_key();
    state.echo_suppressed = (code == 0 || code == 0xE0) && !second_half;
    if (!second_half && echoes(code)) {
        std::fputc(code, stderr);
        std::fflush(stderr);
    }
    return code;
}

bool keyboard_available() {
    return input_is_terminal() || console().controlling.descriptor() >= 0;
}

int read_keyboard_key() {
    console_state& state = console();
    if (input_is_terminal()) return read_terminal_key(STDIN_FILENO, state.standard_input);
    const int fd = state.controlling.descriptor();
    if (fd < 0) return KEY_END_OF_INPUT;
    return read_terminal_key(fd, state.tty);
}

}  // namespace dos::console
