#include "topicin/options.h"

#include <cstdio>

#include "dos/base/ascii_case.h"
#include "dos/dos.h"
#include "dos/shell_options.h"
#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "topicin/command_line.h"
#include "topicin/text_helpers.h"

namespace topicin {

void write_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void write_err(const std::string& text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void say(const settings_record& settings, const std::string& message) {
    if (settings.quiet_mode) return;
    write_out(message + "\n");
}

run_end fail(const settings_record& settings, int status, const std::string& message) {
    if (settings.quiet_mode) write_err("TOPICIN ERROR!\n");
    write_err("ERROR: " + message + "\n");
    return status;
}

run_end runtime_error(dos::error code, const std::string& what) {
    write_err("Runtime error " + std::to_string(dos::code_of(code)) + " " + what + "\n");
    return dos::code_of(code);
}

namespace {

constexpr option_help options[] = {
    {"/?", "This screen."},
    {"/B-", "Suppress making a backup of DOSHELP.HLP"},
    {"/Q+", "Quiet Mode - Minimal screen output"},
    {"/U-", "Don't make program title uppercase"},
    {"/W-", "Don't warn of overwriting topics"},
};

}  // namespace

std::span<const option_help> option_table() { return options; }

std::string usage_text() {
    std::string text = "TOPICIN - An Application Help Installation Utility - Version " + VERSION + "\n"
                       "Adds the topics of an application's help file to the MS-DOS 5 help\n"
                       "file, in alphabetical order, keeping the old file as a backup.\n"
                       "\n"
                       "TOPICIN newhelp[.hlp] [d:path] [/option]\n"
                       "\n"
                       "[d:path]  TOPICIN will search the path for the " + HELP_BASE + " file, but if not\n"
                       "          found, you will have to provide the path\n"
                       "\n"
                       "[/option] is one or more of\n";
    for (const option_help& option : options) {
        std::string form = option.form;
        form.resize(5, ' ');
        text += "         " + form + option.description + "\n";
    }
    return text + "\n";
}

run_end show_usage() {
    write_out(usage_text());
    return 0;
}

void show_shell_help() { write_out(usage_text() + dos::shell_options_help("topicin", {})); }

namespace {

// "/X" and "/X+" turn a flag on; "/X" followed by anything else turns it off.
bool switch_value(const std::string& arg) {
    return arg.size() <= 2 || arg[2] == '+';
}

}  // namespace

run_end read_options(const command_line& args, settings_record& settings) {
    settings = settings_record{};
    if (args.arg_count() == 0) return show_usage();

    for (int n = 1; n <= args.arg_count(); ++n) {
        // A name typed on an image drive is in the locale's characters:
        // the drive keeps its names in its code page.
        const std::string arg = dos::typed_path(args.get_arg(n));
        if (!arg.empty() && arg[0] == '/') {
            if (arg.size() < 2) continue;
            switch (dos::upper_ascii(arg.substr(1, 1))[0]) {
            case '?': return show_usage();
            case 'B': settings.make_backup = switch_value(arg); break;
            case 'Q': settings.quiet_mode = switch_value(arg); break;
            case 'U': settings.upper_names = switch_value(arg); break;
            case 'W': settings.warn_overwrite = switch_value(arg); break;
            default: break;  // other letters are ignored
            }
        } else if (settings.new_help_name.empty()) {
            // The name is made absolute against the current drive and
            // directory; a name that cannot be expanded (an unknown drive,
            // say) is kept as typed, so that opening it reports it. Without
            // a current directory only a name from a drive's root will do.
            std::string full;
            if (!arg.empty() && dos::full_path(full, arg) == dos::error::no_current_directory)
                return fail(settings, 1, dos::no_current_directory_message());
            full = arg.empty() ? arg : dos::expand_path(arg);
            if (full.empty()) full = arg;
            settings.new_help_name = add_default_extension(full, HLP_EXT);
        } else {
            settings.help_dir = arg;
        }
    }

    if (settings.new_help_name.empty()) return fail(settings, 1, "You must include a new help filename");

    if (!settings.help_dir.empty()) {
        if (settings.help_dir.back() != '\\') settings.help_dir += '\\';
        std::string full;
        if (dos::full_path(full, settings.help_dir) == dos::error::no_current_directory)
            return fail(settings, 1, dos::no_current_directory_message());
        return std::nullopt;
    }
    // The search starts in the current directory: without one there is no
    // telling which DOSHELP.HLP is meant.
    if (!dos::has_current_directory()) return fail(settings, 1, dos::no_current_directory_message());
    std::string found;
    const dos::error rc = dos::search_path(HELP_BASE + HLP_EXT, dos::get_environment("PATH"), found);
    if (rc == dos::error::file_not_found)
        return fail(settings, 1, "Could not find the " + HELP_BASE + HLP_EXT + " file on the path");
    // A place that could not be looked at may hold the file: the search
    // cannot tell which DOSHELP.HLP is meant.
    if (rc != dos::error::none) return runtime_error(rc, "looking for " + dos::shown_path(found));
    settings.help_dir = drive_and_dir(found);
    say(settings, "Modifying " + HELP_BASE + HLP_EXT + " in " + dos::shown_path(settings.help_dir));
    return std::nullopt;
}

}  // namespace topicin
