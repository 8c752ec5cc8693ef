// vrem's questions: the scope display with "Are you sure", the one-key
// answer reader, and the closing count.
#pragma once

#include <string>

namespace vrem {

// Reads one key with echo (an extended key's second code is read and
// dropped), then writes "\n". Returns the key's code; at the end of input
// dos::KEY_END_OF_INPUT, which every question takes as no.
int read_answer();

// True for "Y" or "y".
bool is_yes(int key);
// True for "S" or "s".
bool is_skip(int key);

// The scope text: the directory, "..." or a backslash, and the name pattern.
// A name pattern that is a single dot (a directory given with a trailing
// backslash) becomes "*.*" first, so that every file of it is deleted.
std::string build_scope_text();

// Shows the scope of the request and asks "Are you sure"; ends the program
// with status 1 unless the answer is yes. Asks nothing when verification is
// disabled.
void confirm_scope();

// Prints the count of deleted files and removed directories.
void print_summary();

}  // namespace vrem
