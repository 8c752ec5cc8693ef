// Temporary files and the signals that must not leave them behind. The signal
// handler only records the signal (or, at a second one, ends the program):
// the removal runs in the program's own flow, through the drives, so that it
// works on image drives as well as on host directories.
#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dos/dos.h"
#include "dos/drive_table.h"
#include "dos/shown_text.h"
#include "dos/temporary_files.h"

namespace dos {
namespace {

constexpr int HELD_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// DOS paths, in order of registration. Never destroyed, so that a temporary
// file that outlives main can still unregister itself.
std::vector<std::string>& registered = *new std::vector<std::string>;
volatile sig_atomic_t held_signal = 0;
bool handlers_installed = false;
bool held_for_changes = false;
struct sigaction previous[3];

void on_signal(int signal_number) {
    if (held_signal != 0) {
        // A second signal: the user insists, end at once.
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
        return;
    }
    held_signal = signal_number;
}

void install_handlers() {
    if (handlers_installed) return;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked read of an answer returns
    for (int i = 0; i < 3; ++i) {
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        ::sigaction(HELD_SIGNALS[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN) ::sigaction(HELD_SIGNALS[i], &action, nullptr);
    }
    handlers_installed = true;
}

void restore_handlers() {
    if (!handlers_installed) return;
    for (int i = 0; i < 3; ++i) ::sigaction(HELD_SIGNALS[i], &previous[i], nullptr);
    handlers_installed = false;
}

void unregister(const std::string& path) {
    auto it = std::find(registered.begin(), registered.end(), path);
    if (it != registered.end()) registered.erase(it);
    if (registered.empty() && held_signal == 0 && !held_for_changes) restore_handlers();
}

// Says that a temporary file could not be removed. It is left as it is (on
// an image drive whose write-back failed, the drive refuses every later
// change); the next run of the same command replaces it and removes it.
void report_left_behind(const std::string& path, int rc) {
    if (rc == DOS_OK || rc == ERROR_FILE_NOT_FOUND) return;
    std::fprintf(stderr, "Temporary file %s could not be removed (DOS error %d): the next run removes it.\n",
                 shown_path(path).c_str(), rc);
}

}  // namespace

void remove_temporary_files() {
    // Newest first; each one at most once, whatever happens meanwhile.
    while (!registered.empty()) {
        const std::string path = registered.back();
        registered.pop_back();
        report_left_behind(path, delete_file(path));
    }
}

temporary_file::temporary_file(std::string dos_path) : path_(std::move(dos_path)) {
    install_handlers();
    registered.push_back(path_);
    registered_ = true;
}

temporary_file::~temporary_file() {
    if (registered_) report_left_behind(path_, remove());
}

void temporary_file::keep() {
    if (!registered_) return;
    registered_ = false;
    unregister(path_);
}

int temporary_file::remove() {
    if (!registered_) return DOS_OK;
    registered_ = false;
    // The program's end removes what is still registered (and reports what
    // it cannot): a file no longer in the list has been dealt with.
    if (std::find(registered.begin(), registered.end(), path_) == registered.end()) return DOS_OK;
    unregister(path_);
    const int rc = delete_file(path_);
    return rc == ERROR_FILE_NOT_FOUND ? DOS_OK : rc;
}

void hold_signals_for_changes() {
    held_for_changes = true;
    install_handlers();
}

bool interrupted() { return held_signal != 0; }

void stop_if_interrupted() {
    // The clean-up below goes through the layer's own operations, which
    // check again: they must do their work then, not start over.
    static bool stopping = false;
    if (held_signal == 0 || stopping) return;
    stopping = true;
    const int signal_number = held_signal;
    std::fflush(stdout);
    release_drives();  // removes the temporary files, then writes back every drive
    restore_handlers();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    std::_Exit(128 + signal_number);  // a signal that is ignored by its sender's choice
}

}  // namespace dos
