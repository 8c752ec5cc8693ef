// Console keys. On a terminal a key is read without echo, with the terminal
// in raw mode only for the read and restored on every way out; an escape
// sequence (arrow or function key) is read whole and reported as one
// extended key: code 0, then its scan code. Elsewhere keys are the bytes of
// standard input, and the end of input is reported as KEY_END_OF_INPUT.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>

#include "dos/dos.h"
#include "dos/drive_table.h"

namespace dos {
namespace {

std::deque<int> pending;     // the second code of an extended key
bool echo_suppressed = false;  // the next code is an extended key's second half

struct termios saved_terminal;
volatile sig_atomic_t terminal_raw = 0;

void restore_terminal() {
    if (terminal_raw) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
        terminal_raw = 0;
    }
}

void on_fatal_signal(int signal_number) {
    restore_terminal();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// Raw mode for one read; the destructor puts the terminal back.
class raw_terminal {
public:
    raw_terminal() {
        if (::tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
        struct termios raw = saved_terminal;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(s, &action, &old_[index(s)]);
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) terminal_raw = 1;
    }
    ~raw_terminal() {
        restore_terminal();
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(s, &old_[index(s)], nullptr);
    }
    raw_terminal(const raw_terminal&) = delete;
    raw_terminal& operator=(const raw_terminal&) = delete;

private:
    static int index(int s) { return s == SIGINT ? 0 : s == SIGTERM ? 1 : s == SIGHUP ? 2 : 3; }
    struct sigaction old_[4] {};
};

// One byte of standard input, -1 at the end. wait_ms < 0 waits for ever.
int read_byte(int wait_ms) {
    if (wait_ms >= 0) {
        struct pollfd p {STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) <= 0) return -1;
    }
    unsigned char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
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

int read_terminal_key() {
    raw_terminal raw;
    const int c = read_byte(-1);
    if (c < 0) return KEY_END_OF_INPUT;
    if (c == 3) {  // Ctrl-C ends the program, as on DOS
        restore_terminal();
        std::fputs("^C\n", stdout);
        std::fflush(stdout);
        release_drives();  // image drives write what they hold back
        ::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
        return KEY_END_OF_INPUT;
    }
    if (c == 0x7F) return 8;
    if (c != 0x1B) return c;
    // An escape sequence arrives at once; a lone Escape key has nothing after it.
    std::string seq;
    int next = read_byte(30);
    if (next < 0) return 0x1B;
    seq += static_cast<char>(next);
    if (next == '[' || next == 'O') {
        while ((next = read_byte(30)) >= 0) {
            seq += static_cast<char>(next);
            if ((next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next == '~') break;
        }
    }
    pending.push_back(scan_code_of(seq));
    return 0;
}

}  // namespace

int read_key() {
    std::fflush(stdout);
    (void)write_back_drives();  // a failure stays with the drive and ends the program nonzero
    if (!pending.empty()) {
        const int code = pending.front();
        pending.pop_front();
        return code;
    }
    if (::isatty(STDIN_FILENO)) return read_terminal_key();
    const int c = read_byte(-1);
    return c < 0 ? KEY_END_OF_INPUT : c;
}

int read_key_echo() {
    const bool second_half = echo_suppressed;
    const int code = read_key();
    echo_suppressed = (code == 0 || code == 0xE0) && !second_half;
    if (code > 0 && code != 0xE0 && !second_half) {
        std::fputc(code, stdout);
        std::fflush(stdout);
    }
    return code;
}

}  // namespace dos
