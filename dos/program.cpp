// Program start and end, the argument text, the environment and the PATH
// search.
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/base/shown_text.h"
#include "dos/console/signals.h"
#include "dos/drive_table.h"
#include "dos/temporary_files.h"

namespace dos {
namespace {

std::vector<std::string> arguments;

// PATH in DOS form: each host directory that lies in a mapped host drive as
// its DOS path; the others are dropped.
std::string dos_path_list(const std::string& host_list) {
    std::string out;
    std::size_t start = 0;
    while (start <= host_list.size()) {
        std::size_t end = host_list.find(':', start);
        if (end == std::string::npos) end = host_list.size();
        const std::string entry = host_list.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        char* real = ::realpath(entry.c_str(), nullptr);
        if (real == nullptr) continue;
        const std::string host(real);
        std::free(real);
        int best = -1;
        drive_path best_parts;
        if (!place_of_host_path(host, best, best_parts)) continue;
        if (!out.empty()) out += ';';
        out += format_dos_path(best, best_parts);
    }
    return out;
}

}  // namespace

int start(int argc, char** argv, const start_options& options) {
    arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    // A held signal ends the program after the temporary files are removed
    // and the drives written back (release_drives does both).
    signals::set_clean_up(release_drives);
    static char output_buffer[1 << 16];
    std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
    int faults = load_drive_table(options.changes);
    // The code page is checked here, once, for the whole run.
    const code_page_choice& code_page = run_code_page();
    if (!code_page.taken) {
        std::fprintf(stderr, "DOSCODEPAGE=%s: %s.\n", shown(std::getenv("DOSCODEPAGE"), text_source::host).c_str(),
                     code_page.why.c_str());
        faults = 1;
    }
    return faults;
}

error write_back_drives() {
    error first_error = error::none;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        drive* d = drive_at(i);
        if (d == nullptr) continue;
        if (const error rc = d->flush(); rc != error::none && first_error == error::none) first_error = rc;
    }
    return first_error;
}

void end_program(int status, int failed) {
    // Output that could not be written makes a run that went to its end a
    // failed one: it is said once, with the reason, and the status is 2.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int flush_error = errno;
    if (!flushed || std::ferror(stdout)) {
        std::string reason = flush_error != 0 ? std::strerror(flush_error) : "write error";
        if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
        std::fprintf(stderr, "Error writing standard output: %s\n", reason.c_str());
        if (status == 0) status = failed;
    }
    // Temporary files still held go first, so their removal is written back
    // and checked with the rest.
    remove_temporary_files();
    // Nothing claims success while changes may not be on the disk.
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        drive* d = drive_at(i);
        if (d == nullptr || d->flush() == error::none) continue;
        std::fprintf(stderr, "Error writing drive %c:\n", 'A' + i);
        if (status == 0) status = failed;
    }
    release_drives();
    std::exit(status);
}

std::string command_tail() {
    std::string out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i) out += ' ';
        if (arguments[i].find(' ') != std::string::npos) {
            out += '"' + arguments[i] + '"';
        } else {
            out += arguments[i];
        }
    }
    return out;
}

std::string get_environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return {};
    if (name == "PATH") return dos_path_list(value);
    return value;
}

error search_path(const std::string& name, const std::string& list, std::string& found) {
    // 0: a file is there; error::file_not_found: nothing usable is; else the
    // reason the place could not be looked at.
    auto look = [](const std::string& candidate) {
        unsigned attributes = 0;
        switch (const error rc = get_file_attributes(candidate, attributes)) {
            case error::none:
                return (attributes & (ATTR_DIRECTORY | ATTR_VOLUME)) == 0 ? error::none : error::file_not_found;
            case error::file_not_found:
            case error::path_not_found:
            case error::invalid_drive:
                return error::file_not_found;
            default:
                return rc;
        }
    };
    found = name;
    if (const error rc = look(name); rc != error::file_not_found) return rc;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        if (entry.back() != ':' && entry.back() != '\\') entry += '\\';
        found = entry + name;
        if (const error rc = look(found); rc != error::file_not_found) return rc;
    }
    found.clear();
    return error::file_not_found;
}

std::string expand_path(const std::string& name) {
    std::string out;
    if (full_path(out, name) != error::none) return {};
    return out;
}

}  // namespace dos
