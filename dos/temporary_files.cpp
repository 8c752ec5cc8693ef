// Temporary files. While one is registered a signal is held (see
// dos/console/signals.h), and the program's end removes it through the
// drives, so that this works on image drives as well as on host directories.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "dos/console/signals.h"
#include "dos/dos.h"
#include "dos/temporary_files.h"

namespace dos {
namespace {

// DOS paths, in order of registration, and the hold on the signals while
// there are any. Never destroyed, so that a temporary file that outlives
// main can still unregister itself.
std::vector<std::string>& registered = *new std::vector<std::string>;
std::optional<signals::hold>& signal_hold = *new std::optional<signals::hold>;

void register_path(const std::string& path) {
    registered.push_back(path);
    if (!signal_hold) signal_hold.emplace();
}

void unregister(const std::string& path) {
    auto it = std::find(registered.begin(), registered.end(), path);
    if (it != registered.end()) registered.erase(it);
}

// Called once a file left the list and its removal is done: a signal that
// came meanwhile was held, so the file never stayed behind unreported.
void release_hold_when_none() {
    if (registered.empty()) signal_hold.reset();
}

// Says that a temporary file could not be removed. It is left as it is (on
// an image drive whose write-back failed, the drive refuses every later
// change); the next run of the same command replaces it and removes it.
void report_left_behind(const std::string& path, error rc) {
    if (rc == error::none || rc == error::file_not_found) return;
    std::fprintf(stderr, "Temporary file %s could not be removed (DOS error %d): the next run removes it.\n",
                 shown_path(path).c_str(), code_of(rc));
}

}  // namespace

void remove_temporary_files() {
    // Newest first; each one at most once, whatever happens meanwhile.
    while (!registered.empty()) {
        const std::string path = registered.back();
        registered.pop_back();
        report_left_behind(path, delete_file(path));
    }
    release_hold_when_none();
}

temporary_file::temporary_file(std::string dos_path) : path_(std::move(dos_path)) {
    register_path(path_);
    registered_ = true;
}

temporary_file::~temporary_file() {
    if (registered_) report_left_behind(path_, remove());
}

void temporary_file::keep() {
    if (!registered_) return;
    registered_ = false;
    unregister(path_);
    release_hold_when_none();
}

error temporary_file::remove() {
    if (!registered_) return error::none;
    registered_ = false;
    // The program's end removes what is still registered (and reports what
    // it cannot): a file no longer in the list has been dealt with.
    if (std::find(registered.begin(), registered.end(), path_) == registered.end()) return error::none;
    unregister(path_);
    const error rc = delete_file(path_);
    release_hold_when_none();
    return rc == error::file_not_found ? error::none : rc;
}

bool interrupted() { return signals::held(); }

void stop_if_interrupted() { signals::stop_if_held(); }

}  // namespace dos
