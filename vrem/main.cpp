// vrem: deletes the files selected by one file-spec, in one directory or a
// whole tree, and removes the directories the deletion empties.
#include <optional>
#include <string>

#include "dos/dos.h"
#include "dos/shell_options.h"
#include "toolkit/help_topics.h"
#include "toolkit/messages.h"
#include "toolkit/pager.h"
#include "toolkit/run_step.h"
#include "vrem/help_text.h"
#include "vrem/confirm.h"
#include "vrem/refusals.h"
#include "vrem/secure.h"
#include "vrem/settings.h"
#include "vrem/walk.h"

namespace {

// --help: the usage screen, then the options a Unix shell adds.
void print_usage() {
    vrem::topic_set topics;
    topics.mark(vrem::topic::usage);
    toolkit::print_help_topics(vrem::help_text, topics.flags());
    toolkit::paged_print(dos::shell_options_help("vrem", vrem::own_shell_options()));
}

}  // namespace

int main(int argc, char** argv) {
    // The options in Unix form are read first, and --help, --version and an
    // unknown option answered before anything else, drives included. No
    // drive is open yet: the end reports a write error on standard output
    // and makes the status 2.
    const dos::shell_options_read unix_options = dos::take_shell_options(argc, argv, vrem::own_shell_options());
    if (const std::optional<int> answered =
            dos::answer_shell_options(unix_options, "vrem", VTOOLS_VERSION, print_usage))
        dos::end_program(*answered);
    vrem::delete_settings settings;
    vrem::apply_shell_options(unix_options, settings);
    // A dry run's drives check and remember every change and make none.
    const dos::start_options start{.changes = settings.dry_run ? dos::change_policy::rehearse : dos::change_policy::apply};
    if (dos::start(argc, argv, start) != 0) dos::end_program(1);
    vrem::file_request request;
    if (const toolkit::run_step read = vrem::read_delete_command_line(argc, argv, settings, request);
        read.ends_run())
        dos::end_program(read.status());
    vrem::widen_single_dot(request.spec.pattern);
    vrem::rehearse(settings);
    // What cannot be done safely is refused before anything is asked.
    if (const vrem::refusal reason = vrem::check_request(settings, request.spec);
        reason != vrem::refusal::none) {
        toolkit::report_error("%s", vrem::refusal_message(reason, request.spec.dir_path[0]).c_str());
        dos::end_program(1);
    }
    // A drive another program holds (an image it has locked), or one that
    // cannot be written (a read-only image or device), is refused before
    // the question, not after it.
    if (const dos::error rc = dos::prepare_change(request.spec.directory); rc != dos::error::none) {
        toolkit::report_error("\nError on drive %c: %s\n", request.spec.dir_path[0],
                              toolkit::dos_error_reason(rc).c_str());
        dos::end_program(1);
    }
    // A drive whose disk holds several partitions works in the one chosen
    // for it: which one is said before anything is asked (or done, with
    // /verify=disabled).
    const char letter = request.spec.dir_path[0];
    if (dos::partition_choice chosen; dos::chosen_partition(letter - 'A', chosen))
        toolkit::write_to_console(vrem::chosen_partition_lines(letter, chosen));
    if (const toolkit::run_step answer = vrem::confirm_scope(settings, request.spec); answer.ends_run())
        dos::end_program(answer.status());

    std::optional<vrem::secure_state> secure;
    if (settings.secure_passes > 0) {
        if (const toolkit::run_step setup = vrem::secure_setup(request.spec.dir_path[0], settings, secure.emplace());
            setup.ends_run())
            dos::end_program(setup.status());
    }
    vrem::run_counters counters;
    vrem::delete_run run{settings, counters, secure ? &*secure : nullptr};

    vrem::walked_top walked;
    if (const toolkit::run_step walk = vrem::walk_directory(run, request.spec, walked); walk.ends_run())
        dos::end_program(walk.status());
    const std::string& dir = walked.top;
    const dos::listed_dir& top = walked.top_directory;
    if (walked.outcome == vrem::walk_outcome::emptied) {
        // The top directory goes too when the walk emptied it, and with
        // "/secure" the entry it leaves in its parent is scrubbed.
        if (vrem::remove_emptied_directory(run, dir, top) == vrem::removal::removed && secure) {
            std::string parent = dir.substr(0, dir.rfind('\\'));
            if (parent.size() == 2 && parent[1] == ':') parent += "\\";
            if (dos::failed(vrem::scrub_directory(*secure, dos::parent_directory(top), parent))) ++counters.failures;
        }
    }
    // The changes reach the disk before the count is shown: when the last
    // write-back fails, the error is all the run says of its end (end_program
    // names the drive) and the status is 2.
    if (dos::write_back_drives() != dos::error::none) dos::end_program(2);
    vrem::print_summary(counters, settings.dry_run);
    // A run that went to its end but could not delete, remove or read
    // everything it should have ends with status 2.
    dos::end_program(counters.failures > 0 ? 2 : 0);
}
