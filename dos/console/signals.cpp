// The handler only records the first signal (the clean-up runs in the
// program's own flow, through the drives, so it works on image drives too);
// it ends the program itself only at a second signal or at SIGQUIT.
#include "dos/console/signals.h"

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace dos::signals {
namespace {

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the handler, hence plain and volatile.
volatile sig_atomic_t held_signal = 0;
void (*volatile restore_terminal)() = nullptr;

clean_up_action clean_up = nullptr;
int holders = 0;            // hold and raw_key_wait objects alive
bool held_for_good = false; // hold_until_end was called
struct sigaction previous[std::size(ENDING_SIGNALS)];
struct sigaction previous_quit;
bool installed = false;

void on_signal(int signal_number) {
    if (void (*restore)() = restore_terminal) restore();
    if (signal_number == SIGQUIT || held_signal != 0) {
        // The user insists (or quits): end at once.
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
        return;
    }
    held_signal = signal_number;
}

struct sigaction handler_action() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked read of a key or an answer returns
    return action;
}

// Installs the handler for one signal, keeping what was there; an ignored
// signal stays ignored.
void take(int signal_number, struct sigaction& kept) {
    const struct sigaction action = handler_action();
    ::sigaction(signal_number, nullptr, &kept);
    if (kept.sa_handler != SIG_IGN) ::sigaction(signal_number, &action, nullptr);
}

void install() {
    if (installed) return;
    for (std::size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) take(ENDING_SIGNALS[i], previous[i]);
    installed = true;
}

void uninstall() {
    if (!installed) return;
    for (std::size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) ::sigaction(ENDING_SIGNALS[i], &previous[i], nullptr);
    installed = false;
}

void add_holder() {
    ++holders;
    install();
}

void drop_holder() {
    --holders;
    if (holders == 0 && held_signal == 0 && !held_for_good) uninstall();
}

}  // namespace

void set_clean_up(clean_up_action action) { clean_up = action; }

bool held() { return held_signal != 0; }

void stop_if_held() {
    // The clean-up goes through the layer's own operations, which call this
    // again: they must do their work then, not start over.
    static bool stopping = false;
    if (held_signal == 0 || stopping) return;
    stopping = true;
    end_by(held_signal);
}

void end_by(int signal_number) {
    if (void (*restore)() = restore_terminal) restore();
    std::fflush(stdout);
    if (clean_up != nullptr) clean_up();
    uninstall();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    std::_Exit(128 + signal_number);  // a signal its sender's choice keeps ignored
}

hold::hold() { add_holder(); }
hold::~hold() { drop_holder(); }

void hold_until_end() {
    held_for_good = true;
    install();
}

raw_key_wait::raw_key_wait(void (*restore)()) {
    restore_terminal = restore;
    take(SIGQUIT, previous_quit);
    add_holder();
}

raw_key_wait::~raw_key_wait() {
    ::sigaction(SIGQUIT, &previous_quit, nullptr);
    restore_terminal = nullptr;
    drop_holder();
}

}  // namespace dos::signals
