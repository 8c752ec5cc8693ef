// TOPICIN: installs the topics of an application's help file into DOSHELP.HLP,
// the help text file of MS-DOS 5.
#include <string>

#include "dos/dos.h"
#include "dos/shell_options.h"
#include "topicin/command_line.h"
#include "topicin/help_merge.h"
#include "topicin/options.h"
#include "topicin/text_helpers.h"

namespace {

// The steps of an installation, in order; the status the run ends with.
int install() {
    for (const auto step : {topicin::read_options, topicin::read_new_topics, topicin::open_help_files,
                            topicin::merge_topics, topicin::replace_help_file}) {
        if (const topicin::run_end end = step()) return *end;
    }
    topicin::say("New topic" +
                 topicin::singular_or_plural(static_cast<long>(topicin::new_topic_count()), "", "s") +
                 " installed.");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version answer before anything else, drives included.
    // --version names the package's version and the installer's own.
    const std::string version = std::string(VTOOLS_VERSION) + " (TOPICIN Version " + topicin::VERSION + ")";
    if (dos::answer_shell_option(argc, argv, "topicin", version.c_str(), topicin::show_shell_help))
        dos::end_program(0, dos::code_of(dos::error::write_fault));
    if (dos::start(argc, argv) != 0) return 1;
    topicin::init_command_line(dos::command_tail());

    // topicin's statuses are DOS codes: output that cannot be written is a
    // write fault.
    dos::end_program(install(), dos::code_of(dos::error::write_fault));
}
