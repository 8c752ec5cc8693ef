// Keys from the console: a terminal's keys, or the bytes of standard input
// when it is a pipe or a file (see keys.cpp). dos.h gives these to the
// tools with standard output flushed and the drives written back before
// each wait (dos/key_services.cpp).
#pragma once

#include "dos/base/codes.h"

namespace dos::console {

int read_key();
int read_key_echo();
int read_answer_line();
bool keyboard_available();
int read_keyboard_key();

}  // namespace dos::console
