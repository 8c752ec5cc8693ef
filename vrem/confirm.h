// vrem's questions: the scope display with "Are you sure", the one-key
// answer reader, and the closing count. Questions and the scope lines they
// ask about go to standard error, the closing count to standard output.
#pragma once

#include <cstdint>
#include <string>

#include "dos/volume_services.h"
#include "toolkit/run_step.h"
#include "vrem/settings.h"

namespace vrem {

// Reads one key with echo (an extended key's second code is read and
// dropped), then writes "\n". Returns the key's code; at the end of input
// dos::KEY_END_OF_INPUT, which every question takes as no.
int read_answer();

// Writes a question (standard output flushed first) and reads its answer.
int ask(const std::string& question);

// True for "Y" or "y".
bool is_yes(int key);
// True for "S" or "s".
bool is_skip(int key);

// A name pattern that is a single dot (a directory given with a trailing
// backslash and taken literally) means every file of the directory: "*.*".
void widen_single_dot(toolkit::name_pattern& pattern);

// The scope text: the directory, "..." or a backslash, and the name pattern.
std::string build_scope_text(const toolkit::file_spec& spec);

// The line under "Delete ..." that names what /readonly, /hidden and
// /system add to the selection ("Including read-only, hidden and system
// files.\n"); empty when none of them is given.
std::string widened_scope_line(const delete_settings& settings);

// The lines that say which partition of its disk drive letter works in,
// when one was chosen for it among several (see dos::chosen_partition):
// "Drive X: is partition 1 of 2 on its disk (EFI system partition,
// 100 MiB)." and how to name another.
std::string chosen_partition_lines(char letter, const dos::partition_choice& chosen);

// A size as the partition line says it: KiB below 1 MiB, MiB below 1 GiB,
// else GiB with one decimal (all rounded down).
std::string size_text(std::uint64_t bytes);

// Shows the scope of the request and asks "Are you sure"; the run ends with
// status 1 unless the answer is yes. Asks nothing when verification is
// disabled.
toolkit::run_step confirm_scope(const delete_settings& settings, const toolkit::file_spec& spec);

// Prints the count of deleted files and removed directories (in a dry run,
// of those it would delete and remove).
void print_summary(const run_counters& counters, bool dry_run = false);

}  // namespace vrem
