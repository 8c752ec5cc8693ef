// The signals that end a run: SIGINT (Ctrl-C), SIGTERM and SIGHUP. This is
// the one place that installs their handlers. While something is at stake
// (a temporary file exists, a volume has changes in memory, a key is being
// read from a raw terminal) the first such signal is held; the program then
// ends by it at its next safe point (stop_if_held), after the clean-up the
// layer above registered (temporary files removed, drives written back and
// released). A second signal ends the program at once. When nothing is at
// stake the signals keep their default action, and a signal the caller
// chose to ignore (nohup, a background job) stays ignored.
#pragma once

namespace dos::signals {

// What runs before the program ends by a held signal (set at start-up by
// the service layer). It must not wait for the user.
using clean_up_action = void (*)();
void set_clean_up(clean_up_action action);

// A signal has been held and not yet acted on.
bool held();

// When a signal has been held: standard output flushed, the clean-up run,
// the handlers put back, and the program ended by that signal. Otherwise
// nothing happens.
void stop_if_held();

// Ends the program by signal_number as stop_if_held would (Ctrl-C read as
// a key from a raw terminal ends it this way).
[[noreturn]] void end_by(int signal_number);

// While one lives, the first signal is held (a temporary file exists).
class hold {
public:
    hold();
    ~hold();
    hold(const hold&) = delete;
    hold& operator=(const hold&) = delete;
};

// From now until the program ends, the first signal is held (a volume has
// taken its first change, which waits in memory for its write-back).
void hold_until_end();

// While one lives, a key is read from the terminal in raw mode: signals are
// held as by hold, SIGQUIT is caught too (and ends the program at once), and
// every handler first calls restore, which must be async-signal-safe, so
// that no way out leaves the terminal raw.
class raw_key_wait {
public:
    explicit raw_key_wait(void (*restore)());
    ~raw_key_wait();
    raw_key_wait(const raw_key_wait&) = delete;
    raw_key_wait& operator=(const raw_key_wait&) = delete;
};

}  // namespace dos::signals
