// The secure overwrite ("/secure", "/patterns"): the contents of every
// deleted file, the clusters of every removed directory and the deleted
// entries of every directory the walk worked in are overwritten, pass after
// pass, on a FAT12, FAT16 or FAT32 volume. Each of them is the entry or the
// directory the walk listed, reached through what it holds, never by a path;
// clusters that another live entry claims too are left as they are.
//
// Each pass over a run of bytes is complete on the device (flushed) before
// the next pass over the same bytes begins; otherwise the device would only
// ever see the last pass. Passes run over the whole file or the whole
// directory at a time, in the order of the pass schedules; the final bytes
// are those of the last pass.
#include "vrem/secure.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dos/dos.h"
#include "dos/volume_services.h"
#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "dos/console/terminal.h"
#include "toolkit/messages.h"
#include "vrem/fat_access.h"
#include "vrem/progress_line.h"
#include "vrem/settings.h"

namespace vrem {
namespace {

constexpr std::uint8_t FORMAT_PATTERN = 0xF6;
constexpr std::size_t DATA_RUN = 1 << 20;  // bytes of a file written per call



// The common linear congruential generator: one step of state, 0 to 32767.
inline unsigned random_step(std::uint32_t& random_state) {
    random_state = random_state * 214013u + 2531011u;
    return (random_state >> 16) & 0x7FFFu;
}

unsigned next_random(secure_state& state) { return random_step(state.random_state); }

// Random bytes lie in 0 to 254.
inline std::uint8_t random_byte(std::uint32_t& random_state) {
    return static_cast<std::uint8_t>(random_step(random_state) % 255u);
}
std::uint8_t random_byte(secure_state& state) { return random_byte(state.random_state); }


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

// Rewrites the flagged entries of sector_buffer for entry pass k; returns 1
// when more passes follow, 0 after the final blank pass.
int mark_entries_pass(secure_state& state, int k) {
    const int s = state.passes, p = state.pattern_count;
    if (k == 0) state.pattern_index = 0;
    const bool blank = (p == 0 && k == s - 1) || (p > 0 && state.pattern_index >= p);
    bool pattern = false;
    std::uint8_t value = 0;
    if (!blank && k >= s - p - 1) {
        pattern = true;
        value = state.patterns[static_cast<std::size_t>(state.pattern_index++)];
    }
    std::uint8_t fill[dos::DIRECTORY_ENTRY_BYTES];
    for (std::uint32_t e = 0; e < state.entries_per_sector; ++e) {
        if (!state.entry_flags[e]) continue;
        if (!blank)
            for (std::size_t i = 1; i < sizeof fill; ++i) fill[i] = pattern ? value : random_byte(state);
        dos::overwrite_deleted_entry(state.sector_buffer.data() + dos::DIRECTORY_ENTRY_BYTES * e, blank, fill);
    }
    return blank ? 0 : 1;
}

toolkit::dos_result report_file(const secure_state& state, const std::string& name, int code) {
    toolkit::report_error("Error overwriting file %s: %s\n", dos::shown_path(name, state.long_names).c_str(),
                          toolkit::dos_error_reason(code).c_str());
    return {code};
}

toolkit::dos_result report_directory(const secure_state& state, const std::string& dir) {
    toolkit::report_error("Error overwriting directory %s\n", dos::shown_path(dir, state.long_names).c_str());
    return {dos::ERROR_WRITE_FAULT};
}

// Clusters another live entry claims too (a cross-link) are never
// overwritten, nor freed by a removal: the entry (name and ref in dir, or,
// without a name, the directory dir holds) is left as it is, and said.
toolkit::dos_result refuse_shared(const secure_state& state, const dos::listed_dir& dir, const std::string* name,
                                  const dos::entry_ref* ref, const std::string& full_name) {
    bool shared = false;
    std::string other;
    if (int err = dos::find_shared_clusters(dir, name, ref, shared, other)) {
        if (name != nullptr) return report_file(state, full_name, err);
        return report_directory(state, full_name);
    }
    if (!shared) return {};
    toolkit::report_error("%s shares clusters with %s: not overwritten\n",
                          dos::shown_path(full_name, state.long_names).c_str(), dos::shown_path(other).c_str());
    return {dos::ERROR_CROSS_LINKED};
}

// Scrubs current_sector: every entry whose first byte is E5h goes through
// all entry passes. Returns 1 when the directory's end was in this sector or
// an error was reported.
int scrub_directory_sector(secure_state& state, const std::string& dir, toolkit::dos_result& result) {
    if (read_sectors(state.volume, state.sector_buffer.data(), 1, state.current_sector) != 0) {
        toolkit::report_error("Error overwriting directory %s at sector %lu\n", dos::shown_path(dir, state.long_names).c_str(),
                              static_cast<unsigned long>(state.current_sector));
        result = {dos::ERROR_READ_FAULT};
        return 1;
    }
    std::fill(state.entry_flags.begin(), state.entry_flags.end(), 0);
    bool ended = false;
    for (std::uint32_t e = 0; e < state.entries_per_sector; ++e) {
        const std::uint8_t* entry = state.sector_buffer.data() + dos::DIRECTORY_ENTRY_BYTES * e;
        if (dos::ends_directory_entries(entry)) {
            ended = true;
            break;
        }
        if (dos::is_deleted_entry(entry)) state.entry_flags[e] = 1;
    }
    // The sector is written once per pass, flagged entries or not; each write
    // reaches the device before the next.
    for (int k = 0;; ++k) {
        const int more = mark_entries_pass(state, k);
        if (write_sectors(state.volume, state.sector_buffer.data(), 1, state.current_sector) != 0) {
            toolkit::report_error("Error overwriting directory %s at sector %lu\n", dos::shown_path(dir, state.long_names).c_str(),
                                  static_cast<unsigned long>(state.current_sector));
            result = {dos::ERROR_WRITE_FAULT};
            return 1;
        }
        if (!more) break;
    }
    return ended ? 1 : 0;
}

// Consecutive clusters of a chain as runs of logical sectors.
struct sector_run {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

std::vector<sector_run> sector_runs(const drive_geometry& g, const std::vector<std::uint32_t>& clusters) {
    std::vector<sector_run> runs;
    for (std::size_t k = 0; k < clusters.size();) {
        std::size_t n = 1;
        while (k + n < clusters.size() && clusters[k + n] == clusters[k + n - 1] + 1) ++n;
        std::uint32_t first = 0;
        (void)cluster_to_sector(g, clusters[k], first);  // the FAT module checked every cluster
        runs.push_back({first, static_cast<std::uint32_t>(n * g.sectors_per_cluster)});
        k += n;
    }
    return runs;
}

}  // namespace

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
    state.entries_per_sector = static_cast<std::uint32_t>(state.volume.bytes_per_sector / dos::DIRECTORY_ENTRY_BYTES);
    try {
        state.sector_buffer.assign(state.volume.bytes_per_sector, 0);
        state.entry_flags.assign(state.entries_per_sector, 0);
    } catch (const std::bad_alloc&) {
        toolkit::report_error("Memory allocation error.\n");
        return toolkit::run_step::end_with(1);
    }
    const dos::time_of_day now = dos::get_time();
    const unsigned product = static_cast<unsigned>(now.minute * now.second * now.hundredths) & 0xFFFFu;
    state.random_state = product % 255u;
    state.show_progress = dos::is_terminal(dos::standard_stream::error);
    if (state.show_progress) state.screen_columns = dos::get_screen_size().columns;
    for (int i = 0; i < 50; ++i) next_random(state);
    return toolkit::run_step::go_on();
}

namespace {

// Writes every pass over the runs; 0 or the DOS error. Each pass is flushed
// to the device before the next one begins. The progress line is updated
// after each write; interrupted is set, and the passes stop, when a signal
// arrived.
int overwrite_passes(secure_state& state, const std::vector<sector_run>& runs, std::uint64_t total,
                     progress_line& progress, bool& interrupted) {
    const std::uint32_t bps = state.volume.bytes_per_sector;
    const std::uint32_t run_sectors =
        static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(total, DATA_RUN) / bps));
    std::vector<std::uint8_t> run(std::size_t{run_sectors} * bps);
    for (int k = 0; k < state.passes; ++k) {
        std::uint64_t done = 0;
        for (const sector_run& r : runs) {
            for (std::uint32_t at = 0; at < r.count;) {
                if (dos::interrupted()) {
                    interrupted = true;
                    return dos::DOS_OK;
                }
                const std::uint32_t n = std::min(run_sectors, r.count - at);
                const std::size_t bytes = std::size_t{n} * bps;
                fill_data_pass(state, k, run.data(), bytes);
                if (int err = write_sectors_unflushed(state.volume, run.data(), n, r.first + at)) return err;
                at += n;
                done += bytes;
                progress.update(k, done, total);
            }
        }
        if (int err = flush_sectors(state.volume)) return err;
    }
    return dos::DOS_OK;
}

}  // namespace

toolkit::dos_result overwrite_file(secure_state& state, const dos::listed_dir& dir, const std::string& name,
                                   const dos::entry_ref& ref, const std::string& full_name) {
    std::vector<std::uint32_t> clusters;
    if (int err = file_clusters(dir, name, ref, clusters)) return report_file(state, full_name, err);
    if (clusters.empty()) return {};
    if (toolkit::dos_result shared = refuse_shared(state, dir, &name, &ref, full_name); !shared.ok()) return shared;
    const std::vector<sector_run> runs = sector_runs(state.volume, clusters);
    const std::uint64_t total = std::uint64_t{clusters.size()} * state.volume.cluster_bytes();
    int err = dos::DOS_OK;
    bool interrupted = false;
    {
        progress_line progress(state.show_progress, state.screen_columns, full_name, state.passes, state.long_names);
        err = overwrite_passes(state, runs, total, progress, interrupted);
    }  // the line is gone before any message
    if (interrupted) {
        toolkit::report_error("Overwrite of %s interrupted: run the same command again to finish it.\n",
                              dos::shown_path(full_name, state.long_names).c_str());
        dos::stop_if_interrupted();
    }
    if (err != dos::DOS_OK) return report_file(state, full_name, err);
    return {};
}

toolkit::dos_result scrub_directory(secure_state& state, const dos::listed_dir& dir, const std::string& dir_name) {
    std::vector<std::uint32_t> clusters;
    bool fixed_root = false;
    if (directory_clusters(dir, clusters, fixed_root) != 0) return report_directory(state, dir_name);
    const drive_geometry& g = state.volume;
    if (fixed_root) {
        for (std::uint32_t s = 0; s < g.root_sectors; ++s) {
            state.current_sector = g.root_start + s;
            toolkit::dos_result result;
            if (scrub_directory_sector(state, dir_name, result)) return result;
        }
        return {};
    }
    for (const std::uint32_t cluster : clusters) {
        if (cluster_to_sector(g, cluster, state.current_sector) != 0) return report_directory(state, dir_name);
        for (std::uint32_t s = 0; s < g.sectors_per_cluster; ++s) {
            toolkit::dos_result result;
            if (scrub_directory_sector(state, dir_name, result)) return result;
            ++state.current_sector;
        }
    }
    return {};
}

toolkit::dos_result record_directory_clusters(secure_state& state, const dos::listed_dir& own,
                                              const std::string& dir_name) {
    state.removed_clusters.clear();
    bool fixed_root = false;
    // Every cluster of the directory is noted, however many: clusters left
    // out would keep names readable.
    if (directory_clusters(own, state.removed_clusters, fixed_root) != 0 || fixed_root) {
        state.removed_clusters.clear();
        return report_directory(state, dir_name);
    }
    if (toolkit::dos_result shared = refuse_shared(state, own, nullptr, nullptr, dir_name); !shared.ok()) {
        state.removed_clusters.clear();
        return shared;
    }
    return {};
}

toolkit::dos_result overwrite_directory_clusters(secure_state& state, const std::string& dir) {
    if (state.removed_clusters.empty()) return {};
    const drive_geometry& g = state.volume;
    std::vector<std::uint8_t> cluster_data(g.cluster_bytes());
    for (int k = 0; k < state.passes; ++k) {
        for (std::uint32_t cluster : state.removed_clusters) {
            if (cluster_to_sector(g, cluster, state.current_sector) != 0) return report_directory(state, dir);
            fill_data_pass(state, k, cluster_data.data(), cluster_data.size());
            if (write_sectors_unflushed(g, cluster_data.data(), g.sectors_per_cluster, state.current_sector) != 0)
                return report_directory(state, dir);
        }
        if (flush_sectors(g) != 0) return report_directory(state, dir);
    }
    return {};
}

}  // namespace vrem
