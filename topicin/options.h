// Settings, messages and the reading of the command line of the installer.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "dos/dos.h"
#include "topicin/command_line.h"

namespace topicin {

inline const std::string VERSION = "1.02P";
inline const std::string HELP_BASE = "DOSHELP";
inline const std::string HLP_EXT = ".HLP";
inline const std::string TMP_EXT = ".TMP";
inline const std::string BAK_EXT = ".BAK";
// The backup while it is being written, before it becomes DOSHELP.BAK.
inline const std::string PARTIAL_BAK_EXT = ".$$$";

// The status a step of the run ended it with, its messages written (a DOS
// error code, 1 for a refusal, 0 after the usage screen); empty while the
// run goes on. main ends the program with it.
using run_end = std::optional<int>;

// What read_options makes of the command line. main holds them for the run;
// the steps after read_options only read them.
struct settings_record {
    std::string new_help_name;   // absolute path of the new help file
    std::string help_dir;        // directory of DOSHELP.HLP ending in "\", or "" (current)
    bool make_backup = true;     // /B
    bool warn_overwrite = true;  // /W
    bool quiet_mode = false;     // /Q
    bool upper_names = true;     // /U
};

// Writes text to standard output as it stands (it may hold any byte).
void write_out(const std::string& text);
// Writes text to standard error, after what standard output holds, so that
// a terminal shows both in order. Questions and error messages go there.
void write_err(const std::string& text);
// Unless settings.quiet_mode is on, writes message and a line end.
void say(const settings_record& settings, const std::string& message);
// Refuses the request: "ERROR: " + message (after "TOPICIN ERROR!" when
// settings.quiet_mode is on) on standard error; the run ends with status.
[[nodiscard]] run_end fail(const settings_record& settings, int status, const std::string& message);
// Ends the run after a failed file operation: "Runtime error N" and the
// step that failed, on standard error; N, the DOS error code, is the exit
// status.
[[nodiscard]] run_end runtime_error(dos::error code, const std::string& what);
// An option as the usage screen lists it: the form shown ("/B-") and what
// it does. The letter after "/" is what read_options looks at.
struct option_help {
    const char* form;
    const char* description;
};
// The options, in the order the usage screen lists them.
std::span<const option_help> option_table();
// The usage screen (the /? screen).
std::string usage_text();
// Writes the usage screen; the run ends with status 0.
[[nodiscard]] run_end show_usage();
// --help: the usage screen, then the options a Unix shell adds.
void show_shell_help();
// Reads every argument of args into settings (their defaults first) and
// locates DOSHELP.HLP. The run ends after the usage screen (no argument, or
// "/?") and when no new help file is named or DOSHELP.HLP cannot be found.
[[nodiscard]] run_end read_options(const command_line& args, settings_record& settings);

}  // namespace topicin
