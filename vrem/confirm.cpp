// The scope display, "Are you sure", the answer reader and the closing count.
#include "vrem/confirm.h"

#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "toolkit/date_time.h"
#include "toolkit/file_spec.h"
#include "toolkit/pager.h"
#include "vrem/settings.h"

namespace vrem {

int read_answer() {
    int key = dos::read_key_echo();
    if (key == 0 || key == 0xE0) (void)dos::read_key_echo();
    std::fputs("\n", stdout);
    return key;
}

bool is_yes(int key) { return key == 'Y' || key == 'y'; }
bool is_skip(int key) { return key == 'S' || key == 's'; }

std::string build_scope_text() {
    std::string joined;
    for (const std::string& piece : toolkit::name_pattern) joined += piece;
    if (joined == ".") {
        toolkit::name_pattern = {"*", ".", "*"};
        joined = "*.*";
    }
    std::string scope = request.dir_path;
    if (request.recursive)
        scope += "...";
    else if (scope.empty() || scope.back() != '\\')
        scope += "\\";
    return scope + joined;
}

void confirm_scope() {
    std::string scope = build_scope_text();
    if (settings.verify_level == VERIFY_DISABLED) return;

    if (settings.secure_passes > 0)
        std::printf("\n--------- Security Delete.  %d overwrite%s. ---------", settings.secure_passes,
                    settings.secure_passes > 1 ? "s" : "");
    std::printf("\nDelete  %s\n", scope.c_str());
    if (settings.window.since_given)
        std::printf("  Since = %s\n",
                    toolkit::format_calendar_time(settings.window.since_time).c_str());
    if (settings.window.before_given)
        std::printf(" Before = %s\n",
                    toolkit::format_calendar_time(settings.window.before_time).c_str());
    if (scope.size() > 1 && scope.compare(1, std::string::npos, ":\\...*.*") == 0)
        std::fputs("\nCAUTION:  Scope is the WHOLE DISK.\n", stdout);
    if (request.recursive) {
        std::fputs("\nRecursive delete:   Verify = ", stdout);
        if (settings.verify_level == VERIFY_NONE) {
            std::fputs("NONE\n", stdout);
        } else {
            std::fputs("directories\n", stdout);
            if (settings.verify_level == VERIFY_ALL)
                std::fputs("                             files\n", stdout);
        }
    }
    std::fputs("\n    Are you sure (Y or [N])? ", stdout);
    if (!is_yes(read_answer())) dos::end_program(1);
}

void print_summary() {
    if (counters.directories_removed != 0 || counters.files_deleted != 0)
        toolkit::paged_printf("\n%ld files, %d directories deleted.\n", counters.files_deleted,
                              counters.directories_removed);
    else
        toolkit::paged_print("\n    No files or directories deleted.\n\n");
}

}  // namespace vrem
