// The secure overwrite ("/secure", "/patterns"): the contents of every
// deleted file, the clusters of every removed directory and the deleted
// entries of every directory the walk worked in are overwritten, pass after
// pass, on a FAT12, FAT16 or FAT32 volume. Each of them is the entry or the
// directory the walk listed, reached through what it holds, never by a path;
// clusters that another live entry claims too are left as they are.
//
// The schedules of passes and their bytes are this program's: random bytes
// from the common linear congruential generator, the patterns asked for, the
// format byte F6h, a blank final pass for entries. The drive's FAT module
// writes them over what it frees, each pass on the device before the next.
#include "vrem/secure.h"

#include <algorithm>
#include <cstdint>

#include "dos/dos.h"
#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "dos/console/terminal.h"
#include "toolkit/messages.h"
#include "vrem/progress_line.h"

namespace vrem {
namespace {

constexpr std::uint8_t FORMAT_PATTERN = 0xF6;

// The common linear congruential generator: one step of state, 0 to 32767.
inline unsigned random_step(std::uint32_t& random_state) {
    random_state = random_state * 214013u + 2531011u;
    return (random_state >> 16) & 0x7FFFu;
}

// Random bytes lie in 0 to 254.
inline std::uint8_t random_byte(std::uint32_t& random_state) {
    return static_cast<std::uint8_t>(random_step(random_state) % 255u);
}

// Fills a buffer with the bytes of data pass k.
void fill_data_pass(secure_state& state, int k, std::uint8_t* buffer, std::size_t size) {
    const int s = state.passes, p = state.pattern_count;
    if (p == 0) {
        if (k == s - 1) {
            std::fill(buffer, buffer + size, FORMAT_PATTERN);
            return;
        }
    } else if (k >= s - p) {
        std::fill(buffer, buffer + size, state.patterns[static_cast<std::size_t>(k - (s - p))]);
        return;
    }
    // The same sequence is produced eight steps at a time: lane j holds the
    // state of byte i + j and moves eight steps per round (the generator's
    // eight-step multiplier and increment), which the compiler can vectorise.
    constexpr std::size_t LANES = 8;
    std::uint32_t multiplier = 1, increment = 0;
    for (std::size_t j = 0; j < LANES; ++j) {
        multiplier *= 214013u;
        increment = increment * 214013u + 2531011u;
    }
    std::uint32_t random_state = state.random_state;
    std::size_t i = 0;
    if (size >= LANES) {
        std::uint32_t lanes[LANES];
        for (std::size_t j = 0; j < LANES; ++j) {
            random_step(random_state);
            lanes[j] = random_state;
        }
        for (;;) {
            for (std::size_t j = 0; j < LANES; ++j)
                buffer[i + j] = static_cast<std::uint8_t>(((lanes[j] >> 16) & 0x7FFFu) % 255u);
            i += LANES;
            if (i + LANES > size) break;
            for (std::size_t j = 0; j < LANES; ++j) lanes[j] = lanes[j] * multiplier + increment;
        }
        random_state = lanes[LANES - 1];
    }
    for (; i < size; ++i) buffer[i] = random_byte(random_state);
    state.random_state = random_state;
}

// Entry pass k: random passes, then the patterns, then the blank pass.
dos::entry_pass entry_pass_at(secure_state& state, int k) {
    const int s = state.passes, p = state.pattern_count;
    if (k == 0) state.pattern_index = 0;
    const bool blank = (p == 0 && k == s - 1) || (p > 0 && state.pattern_index >= p);
    if (blank) return dos::entry_pass{dos::entry_pass_kind::blank, 0};
    if (k >= s - p - 1)
        return dos::entry_pass{dos::entry_pass_kind::pattern,
                               state.patterns[static_cast<std::size_t>(state.pattern_index++)]};
    return dos::entry_pass{dos::entry_pass_kind::random, 0};
}

dos::error report_file(const secure_state& state, const std::string& name, dos::error code) {
    toolkit::report_error("Error overwriting file %s: %s\n", dos::shown_path(name, state.long_names).c_str(),
                          toolkit::dos_error_reason(code).c_str());
    return code;
}

dos::error report_directory(const secure_state& state, const std::string& dir) {
    toolkit::report_error("Error overwriting directory %s\n", dos::shown_path(dir, state.long_names).c_str());
    return dos::error::write_fault;
}

// A file's schedule also shows its progress and stops when a signal came.
class file_schedule final : public dos::overwrite_schedule {
public:
    file_schedule(secure_state& state, progress_line& progress) : plan_(state), progress_(progress) {}
    int data_passes() const override { return plan_.data_passes(); }
    void fill_data(int pass, std::uint8_t* buffer, std::size_t size) override { plan_.fill_data(pass, buffer, size); }
    dos::entry_pass begin_entry_pass(int k) override { return plan_.begin_entry_pass(k); }
    std::uint8_t random_byte() override { return plan_.random_byte(); }
    void progress(int pass, std::uint64_t done, std::uint64_t total) override { progress_.update(pass, done, total); }
    // A signal stops the overwrite of a file where it is.
    bool stop_requested() override { return dos::interrupted(); }

private:
    pass_schedule plan_;
    progress_line& progress_;
};

}  // namespace

void pass_schedule::fill_data(int pass, std::uint8_t* buffer, std::size_t size) {
    fill_data_pass(state_, pass, buffer, size);
}

dos::entry_pass pass_schedule::begin_entry_pass(int k) { return entry_pass_at(state_, k); }

std::uint8_t pass_schedule::random_byte() { return vrem::random_byte(state_.random_state); }

toolkit::run_step secure_setup(char letter, const delete_settings& settings, secure_state& state) {
    state = secure_state{};
    state.passes = settings.secure_passes;
    state.pattern_count = settings.pattern_count;
    state.patterns = settings.patterns;
    state.long_names = settings.long_names;
    if (load_drive_geometry(letter, state.volume) != geometry_result::loaded) {
        toolkit::report_error("\nDrive error reading boot sector on drive %c:.\n", letter);
        return toolkit::run_step::end_with(1);
    }
    const dos::time_of_day now = dos::get_time();
    const unsigned product = static_cast<unsigned>(now.minute * now.second * now.hundredths) & 0xFFFFu;
    state.random_state = product % 255u;
    state.show_progress = dos::is_terminal(dos::standard_stream::error);
    if (state.show_progress) state.screen_columns = dos::get_screen_size().columns;
    for (int i = 0; i < 50; ++i) random_step(state.random_state);
    return toolkit::run_step::go_on();
}

void report_claim_conflict(const dos::claim_conflict& conflict, const std::string& name, const char* what,
                           bool long_names) {
    const std::string shown_name = dos::shown_path(name, long_names);
    if (conflict.unproven) {
        // A directory that cannot be read may claim anything: said once,
        // then each entry it keeps from being freed.
        if (conflict.first_time)
            toolkit::report_error("Unable to read directory %s: %s\n", dos::shown_path(conflict.other).c_str(),
                                  toolkit::dos_error_reason(conflict.read_error).c_str());
        toolkit::report_error("%s may share clusters with %s: not %s\n", shown_name.c_str(),
                              dos::shown_path(conflict.other).c_str(), what);
        return;
    }
    if (conflict.search_error != dos::error::none) {
        // The other claimant was looked for, and something on the way
        // could not be read: said, whoever was found.
        toolkit::report_error(conflict.unread_directory ? "Unable to read directory %s: %s\n"
                                                        : "Unable to follow the clusters of %s: %s\n",
                              dos::shown_path(conflict.unread).c_str(),
                              toolkit::dos_error_reason(conflict.search_error).c_str());
    }
    if (conflict.other.empty()) {
        toolkit::report_error("%s shares clusters with another chain: not %s\n", shown_name.c_str(), what);
        return;
    }
    toolkit::report_error("%s shares clusters with %s: not %s\n", shown_name.c_str(),
                          dos::shown_path(conflict.other).c_str(), what);
}

dos::error overwrite_file(secure_state& state, const dos::listed_dir& dir, const dos::dir_entry& entry,
                                   const std::string& full_name) {
    dos::error err = dos::error::none;
    dos::claim_conflict conflict;
    {
        progress_line progress(state.show_progress, state.screen_columns, full_name, state.passes, state.long_names);
        file_schedule schedule(state, progress);
        err = dos::overwrite_listed_file(dir, entry, schedule, conflict);
    }  // the line is gone before any message
    if (err == dos::error::interrupted) {
        toolkit::report_error("Overwrite of %s interrupted: run the same command again to finish it.\n",
                              dos::shown_path(full_name, state.long_names).c_str());
        dos::stop_if_interrupted();
    }
    if (err == dos::error::cross_linked) {
        report_claim_conflict(conflict, full_name, "overwritten", state.long_names);
        return err;
    }
    if (err != dos::error::none) return report_file(state, full_name, err);
    return dos::error::none;
}

dos::error scrub_directory(secure_state& state, const dos::listed_dir& dir, const std::string& dir_name) {
    pass_schedule schedule(state);
    if (dos::scrub_listed_directory(dir, schedule) != dos::error::none) return report_directory(state, dir_name);
    return dos::error::none;
}

}  // namespace vrem
