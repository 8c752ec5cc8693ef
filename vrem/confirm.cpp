// The scope display, "Are you sure", the answer reader and the closing count.
#include "vrem/confirm.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "toolkit/date_time.h"
#include "toolkit/file_spec.h"
#include "toolkit/messages.h"
#include "toolkit/pager.h"

namespace vrem {

int read_answer() {
    // Flushed so that anything pending on standard output appears before the key is awaited.
    std::fflush(stdout);
    int key = dos::read_key_echo();
    // A 0 or 0xE0 code starts an extended key; its second code is read here so that it cannot
    // answer the next question.
    if (key == 0 || key == 0xE0) (void)dos::read_key_echo();
    toolkit::write_to_console("\n");
    return key;
}

int ask(const std::string& question) {
    toolkit::write_to_console(question);
    return read_answer();
}

// Any other key, end of input included, counts as no.
bool is_yes(int key) { return key == 'Y' || key == 'y'; }
bool is_skip(int key) { return key == 'S' || key == 's'; }

void widen_single_dot(toolkit::name_pattern& pattern) {
    // Only a pattern whose whole text is "." is widened; "A." or ".." stay as they are.
    if (pattern.text() == ".") pattern.pieces = {"*", ".", "*"};
}

std::string build_scope_text(const toolkit::file_spec& spec) {
    // With long names, the directory's long names and the name as typed.
    std::string scope = spec.long_names ? dos::directory_path(spec.directory, true) : spec.dir_path;
    // Examples: "C:\A" recursive gives "C:\A...", and a "*.*" pattern then makes "C:\A...*.*";
    // "C:\" not recursive already ends in a backslash and gives "C:\*.*".
    if (spec.recursive)
        scope += "...";
    else if (scope.empty() || scope.back() != '\\')
        scope += "\\";
    return scope + (spec.long_names ? spec.pattern.long_form.text() : spec.pattern.text());
}

std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t KiB = 1024;
    constexpr std::uint64_t MiB = KiB * 1024;
    constexpr std::uint64_t GiB = MiB * 1024;
    // Rounded down by integer division: 1536 bytes is "1 KiB", 500 bytes "0 KiB".
    if (bytes < MiB) return std::to_string(bytes / KiB) + " KiB";
    // Past 1 GiB, 1610612736 bytes is 1 GiB with a remainder of 536870912, whose tenth is 5,
    // giving "1.5 GiB"; the remainder is below 1 GiB, so times ten stays well inside 64 bits.
    if (bytes < GiB) return std::to_string(bytes / MiB) + " MiB";
    // The tenth from the remainder, so that nothing rounds up and nothing overflows.
    return std::to_string(bytes / GiB) + "." + std::to_string(bytes % GiB * 10 / GiB) + " GiB";
}

std::string chosen_partition_lines(char letter, const dos::partition_choice& chosen) {
    return toolkit::format_text("\nDrive %c: is partition %d of %d on its disk (%s, %s).\n"
                                "DOSDRIVE_%c_PARTITION=N names another.\n",
                                letter, chosen.number, chosen.count,
                                dos::shown(chosen.type, dos::text_source::host).c_str(),
                                size_text(chosen.bytes).c_str(), letter);
}

std::string widened_scope_line(const delete_settings& settings) {
    std::vector<std::string> kinds;
    if (settings.include_readonly) kinds.emplace_back("read-only");
    if (settings.include_hidden) kinds.emplace_back("hidden");
    if (settings.include_system) kinds.emplace_back("system");
    if (kinds.empty()) return {};
    std::string line = "Including ";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // A separator goes before each kind but the first, " and " before the last: three kinds
        // read "read-only, hidden and system", two read "read-only and system".
        if (i > 0) line += i + 1 == kinds.size() ? " and " : ", ";
        line += kinds[i];
    }
    return line + " files.\n";
}

toolkit::run_step confirm_scope(const delete_settings& settings, const toolkit::file_spec& spec) {
    // Disabled verification skips the scope display as well as the question.
    if (settings.verify == verify_level::disabled) return toolkit::run_step::go_on();
    const std::string scope = build_scope_text(spec);

    std::string text;
    if (settings.secure_passes > 0)
        text += toolkit::format_text("\n--------- Security Delete.  %d overwrite%s. ---------",
                                     settings.secure_passes, settings.secure_passes > 1 ? "s" : "");
    text += "\nDelete  " + dos::shown_path(scope, spec.long_names) + "\n";
    text += widened_scope_line(settings);
    if (settings.window.since_given)
        text += "  Since = " + toolkit::format_calendar_time(settings.window.since_time) + "\n";
    if (settings.window.before_given)
        text += " Before = " + toolkit::format_calendar_time(settings.window.before_time) + "\n";
    // With long names the long-form pattern decides; otherwise only the literal text "*.*" counts
    // as every name.
    const bool every_name = spec.long_names ? spec.pattern.long_form.matches_all() : spec.pattern.text() == "*.*";
    // A drive root such as "C:\" is three characters with ":\" at offset 1; only a recursive
    // request for every name from there gets the caution.
    if (spec.recursive && every_name && spec.dir_path.size() == 3 && spec.dir_path.compare(1, 2, ":\\") == 0)
        text += "\nCAUTION:  Scope is the WHOLE DISK.\n";
    if (spec.recursive) {
        text += "\nRecursive delete:   Verify = ";
        if (settings.verify == verify_level::none) {
            text += "NONE\n";
        } else {
            text += "directories\n";
            if (settings.verify == verify_level::all) text += "                             files\n";
        }
    }
    text += "\n    Are you sure (Y or [N])? ";
    return is_yes(ask(text)) ? toolkit::run_step::go_on() : toolkit::run_step::end_with(1);
}

void print_summary(const run_counters& counters, bool dry_run) {
    const char* done = dry_run ? "would be deleted" : "deleted";
    // The count line is printed when either count is nonzero, so one removed directory and no
    // files still gives "0 files, 1 directories".
    if (counters.directories_removed != 0 || counters.files_deleted != 0)
        toolkit::paged_printf("\n%ld files, %d directories %s.\n", counters.files_deleted, counters.directories_removed,
                              done);
    else
        toolkit::paged_printf("\n    No files or directories %s.\n\n", done);
}

}  // namespace vrem
