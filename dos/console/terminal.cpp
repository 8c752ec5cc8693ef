// Terminal queries: isatty on the standard streams and the window size
// (TIOCGWINSZ) of the terminal the output goes to.
#include "dos/console/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dos {
namespace {

int descriptor_of(standard_stream stream) {
    switch (stream) {
    case standard_stream::input: return STDIN_FILENO;
    case standard_stream::output: return STDOUT_FILENO;
    case standard_stream::error: return STDERR_FILENO;
    }
    return STDIN_FILENO;
}

// The size of the terminal on fd; false when fd is none or tells nothing.
bool size_of(int fd, screen_size& out) {
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return false;
    if (size.ws_row == 0 && size.ws_col == 0) return false;
    out.rows = size.ws_row;
    out.columns = size.ws_col;
    return true;
}

}  // namespace

bool is_terminal(standard_stream stream) { return ::isatty(descriptor_of(stream)) == 1; }

screen_size get_screen_size() {
    screen_size size;
    if (size_of(STDOUT_FILENO, size) || size_of(STDERR_FILENO, size)) return size;
    const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        (void)size_of(fd, size);
        ::close(fd);
    }
    return size;
}

}  // namespace dos
