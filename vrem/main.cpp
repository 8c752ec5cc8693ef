// vrem: deletes the files selected by one file-spec, in one directory or a
// whole tree, and removes the directories the deletion empties.
#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "dos/shell_options.h"
#include "toolkit/pager.h"
#include "vrem/help_text.h"
#include "vrem/confirm.h"
#include "vrem/secure.h"
#include "vrem/settings.h"
#include "vrem/walk.h"

namespace {

void print_usage() {
    int topics[vrem::TOPIC_COUNT] = {};
    topics[vrem::TOPIC_USAGE] = 1;
    toolkit::print_help_topics(vrem::help, topics);
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version answer before anything else, drives included.
    if (const int status = dos::answer_shell_option(argc, argv, "vrem", VTOOLS_VERSION, print_usage); status >= 0)
        return status;
    if (dos::start(argc, argv) != 0) dos::end_program(1);
    vrem::parse_delete_command_line(argc, argv);
    vrem::confirm_scope();
    if (vrem::settings.secure_passes > 0) vrem::secure_setup(vrem::request.dir_path[0]);

    std::string& dir = vrem::request.dir_path;
    if (vrem::walk_directory(dir, vrem::WALK_ATTRIBUTE_MASK, vrem::request.recursive) == 1) {
        if (vrem::remove_emptied_directory(dir) == 0 && vrem::settings.secure_passes > 0) {
            std::string parent = dir.substr(0, dir.rfind('\\'));
            if (parent.size() == 2 && parent[1] == ':') parent += "\\";
            vrem::scrub_directory(parent);
        }
    }
    vrem::print_summary();
    dos::end_program(0);
}
