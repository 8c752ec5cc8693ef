// vlst: lists the files of one directory or of a directory tree.
#include <optional>
#include <string>

#include "dos/dos.h"
#include "dos/shell_options.h"
#include "toolkit/file_spec.h"
#include "toolkit/messages.h"
#include "toolkit/help_topics.h"
#include "toolkit/pager.h"
#include "toolkit/run_step.h"
#include "vlst/display.h"
#include "vlst/help_text.h"
#include "vlst/list_tree.h"
#include "vlst/settings.h"

namespace {

// --help: the usage screen, then the options a Unix shell adds.
void print_usage() {
    vlst::topic_set topics;
    topics.mark(vlst::topic::usage);
    toolkit::print_help_topics(vlst::help_text, topics.flags());
    toolkit::paged_print(dos::shell_options_help("vlst", vlst::own_shell_options()));
}

}  // namespace

int main(int argc, char** argv) {
    // The options in Unix form are read first, and --help, --version and an
    // unknown option answered before anything else, drives included. No
    // drive is open yet: the end reports a write error on standard output
    // and makes the status 2.
    const dos::shell_options_read unix_options = dos::take_shell_options(argc, argv, vlst::own_shell_options());
    if (const std::optional<int> answered =
            dos::answer_shell_options(unix_options, "vlst", VTOOLS_VERSION, print_usage))
        dos::end_program(*answered);
    if (dos::start(argc, argv) != 0) dos::end_program(1);

    vlst::listing_settings settings;
    vlst::apply_shell_options(unix_options, settings);
    vlst::command_line cl;
    if (const toolkit::run_step read = vlst::read_command_line(argc, argv, settings, cl); read.ends_run())
        dos::end_program(read.status());

    if (cl.help_requested) {
        if (cl.recognised != 1) cl.help_topics.clear(vlst::topic::usage);
        toolkit::print_help_topics(vlst::help_text, cl.help_topics.flags());
        dos::end_program(0);
    }
    if (cl.errors > 0) dos::end_program(1);

    if (cl.file_specs == 0) {
        if (const toolkit::run_step parsed = toolkit::parse_file_spec("*.*", false, settings.debug, cl.spec);
            parsed.ends_run())
            dos::end_program(parsed.status());
    }

    // The free space shown is that of the file system holding the listed
    // directory (on a host drive a directory may lie on another mount).
    dos::disk_free free_space;
    if (const dos::error rc = dos::get_disk_free_space(cl.spec.directory, free_space); rc != dos::error::none) {
        // The reason tells a drive that is in use by another program (its
        // image locked) from one that cannot be read.
        toolkit::report_error("\nError on drive %c: %s\n", cl.spec.dir_path[0], toolkit::dos_error_reason(rc).c_str());
        dos::end_program(1);
    }
    vlst::listing_state listing = vlst::prepare_display(settings, free_space);

    vlst::listed_tree listed;
    if (const toolkit::run_step walk =
            vlst::list_tree(cl.spec, dos::ATTR_HIDDEN | dos::ATTR_SYSTEM | dos::ATTR_DIRECTORY, listing, listed);
        walk.ends_run())
        dos::end_program(walk.status());
    long unreadable = listed.unreadable;
    const std::string& top = listed.top;
    if (top != cl.spec.dir_path && listed.top_directory.is_open() &&
        (listing.settings.show_foot || listing.settings.grand_total_only)) {
        // The file-spec named one directory without a final backslash
        // ('C:\SMALL'): the free space shown is that of the directory
        // listed, which may be another file system (a mount point). One
        // that could not be entered shows its parent's.
        dos::disk_free listed_free;
        if (const dos::error rc = dos::get_disk_free_space(listed.top_directory, listed_free); rc == dos::error::none) {
            listing.disk = vlst::compute_disk_figures(listed_free);
        } else {
            toolkit::report_error("\nError on drive %c: %s\n", top[0], toolkit::dos_error_reason(rc).c_str());
            ++unreadable;
        }
    }
    vlst::print_summary(listing);
    // A listing that could not read every directory went to its end but is
    // not complete.
    dos::end_program(unreadable > 0 ? 2 : 0);
}
