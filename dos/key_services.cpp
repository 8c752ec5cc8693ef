// The key services of dos.h: the console's reads, each after what is on
// the screen so far and what the drives hold have been written out.
#include <cstdio>

#include "dos/console/keys.h"
#include "dos/dos.h"

namespace dos {
namespace {

void before_wait() {
    std::fflush(stdout);
    (void)write_back_drives();  // a drive that fails keeps failing, and the end reports it
}

}  // namespace

int read_key() {
    before_wait();
    return console::read_key();
}

int read_key_echo() {
    before_wait();
    return console::read_key_echo();
}

int read_answer_line() {
    before_wait();
    return console::read_answer_line();
}

bool keyboard_available() { return console::keyboard_available(); }

int read_keyboard_key() {
    before_wait();
    return console::read_keyboard_key();
}

}  // namespace dos
