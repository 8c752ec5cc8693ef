// TOPICIN: installs the topics of an application's help file into DOSHELP.HLP,
// the help text file of MS-DOS 5.
#include <optional>
#include <string>

#include "dos/dos.h"
#include "dos/shell_options.h"
#include "topicin/command_line.h"
#include "topicin/help_merge.h"
#include "topicin/options.h"
#include "topicin/text_helpers.h"

namespace {

// The steps of an installation, in order; the status the run ends with.
// read_options fills settings from args; run, which reads them, holds what
// the later steps make.
int install(const topicin::command_line& args, topicin::settings_record& settings, topicin::install_run& run) {
    if (const topicin::run_end end = topicin::read_options(args, settings)) return *end;
    for (const auto step : {topicin::read_new_topics, topicin::open_help_files, topicin::merge_topics,
                            topicin::replace_help_file}) {
        if (const topicin::run_end end = step(run)) return *end;
    }
    topicin::say(settings, "New topic" +
                               topicin::singular_or_plural(static_cast<long>(topicin::new_topic_count(run)), "", "s") +
                               " installed.");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version answer before anything else, drives included.
    // --version names the package's version and the installer's own.
    // An unknown option in Unix form is refused there too; topicin takes
    // none of its own.
    const std::string version = std::string(VTOOLS_VERSION) + " (TOPICIN Version " + topicin::VERSION + ")";
    const dos::shell_options_read unix_options = dos::take_shell_options(argc, argv, {});
    if (const std::optional<int> answered =
            dos::answer_shell_options(unix_options, "topicin", version.c_str(), topicin::show_shell_help))
        dos::end_program(*answered, dos::code_of(dos::error::write_fault));
    if (dos::start(argc, argv) != 0) return 1;
    const topicin::command_line args(dos::command_tail());
    topicin::settings_record settings;
    // The run lives until end_program, which removes the temporary files a
    // failed step leaves (the run's own files stay open until then).
    topicin::install_run run(settings);

    const int status = install(args, settings, run);
    // After a refusal, an argument that reads as a Unix path ("../NEW.HLP",
    // whose "/" began an option) is said as the DOS path it would be.
    if (status == 1) {
        for (int i = 1; i < argc; ++i) topicin::write_err(dos::unix_path_hint(argv[i]));
    }
    // topicin's statuses are DOS codes: output that cannot be written is a
    // write fault.
    dos::end_program(status, dos::code_of(dos::error::write_fault));
}
