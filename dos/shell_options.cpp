// Long options ("--help", "--version", a tool's own), found anywhere on the
// command line before "--", so that no tool ever reads one as a file-spec
// (vrem would offer to delete it); and the hint for a Unix path.
#include "dos/shell_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dos/base/ascii_case.h"
#include "dos/base/shown_text.h"
#include "dos/drive_table.h"
#include "dos/dos.h"

namespace dos {
namespace {

bool same_ignoring_case(std::string_view text, std::string_view other) {
    if (text.size() != other.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower_ascii(text[i]) != lower_ascii(other[i])) return false;
    }
    return true;
}

constexpr shell_option_help common_options[] = {
    {"--help", 0, "This screen."},
    {"--version", 0, "The version."},
};

// The column where descriptions start: after the longest option of any tool.
constexpr std::size_t DESCRIPTION_COLUMN = 18;

void append_option(std::string& text, const shell_option_help& row) {
    std::string line = "    ";
    line += row.option;
    // An option too long for its column has its description start on the
    // next line, in the column.
    if (line.size() < DESCRIPTION_COLUMN)
        line.append(DESCRIPTION_COLUMN - line.size(), ' ');
    else
        line.append("\n").append(DESCRIPTION_COLUMN, ' ');
    for (const char* c = row.description; *c != '\0'; ++c) {
        line += *c;
        if (*c == '\n') line.append(DESCRIPTION_COLUMN, ' ');
    }
    text += line + "\n";
}

// The end of the options: every later word is the tool's own.
constexpr std::string_view END_OF_OPTIONS = "--";

bool is_long_option(std::string_view word) { return word.size() > 2 && word.substr(0, 2) == "--"; }

// A name of a Unix path as the hint takes it: not empty, and nothing that
// makes it a DOS file-spec (a wildcard, a drive, a backslash, the "..." of
// recursion).
bool plain_name(std::string_view name) {
    return !name.empty() && name.find_first_of("*?:\\") == std::string_view::npos &&
           name.find("...") == std::string_view::npos;
}

bool exists(const std::string& host_path) {
    struct stat st {};
    return ::lstat(host_path.c_str(), &st) == 0;
}

bool is_directory(const std::string& host_path) {
    struct stat st {};
    return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string real_path(const std::string& host_path) {
    char* real = ::realpath(host_path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out(real);
    std::free(real);
    return out;
}

std::string working_directory() {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return {};
    std::string out(cwd);
    std::free(cwd);
    return out;
}

// A host path as a shell takes it in a variable's value: in single quotes
// when it holds anything but letters, digits and "/._-+".
std::string shell_word(const std::string& text) {
    bool plain = !text.empty();
    for (const char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
        if (!safe) plain = false;
    }
    return plain ? text : "'" + text + "'";
}

// The first letter from D on that no mapping takes, for a drive the hint
// suggests; 0 when all are taken.
char free_drive_letter() {
    for (int i = 3; i < DRIVE_COUNT; ++i) {
        if (drive_at(i) == nullptr) return static_cast<char>('A' + i);
    }
    return 0;
}

}  // namespace

std::span<const shell_option_help> common_shell_options() { return common_options; }

std::string shell_options_help(std::string_view tool, std::span<const shell_option_help> own_options) {
    std::string text = "Options in Unix form, anywhere on the command line:\n";
    for (const auto& row : own_options) append_option(text, row);
    for (const auto& row : common_options) append_option(text, row);
    text += "\nDrive L: is the directory or disk image DOSDRIVE_<L> names; see man ";
    text += tool;
    text += ".\nIn a Unix shell, quote what holds a backslash: 'C:\\DOS'.\n\n";
    return text;
}

bool shell_options_read::has(int code) const {
    for (const int g : given) {
        if (g == code) return true;
    }
    return false;
}

shell_options_read take_shell_options(int& argc, char** argv, std::span<const shell_option_help> own) {
    shell_options_read read;
    if (argc <= 0) return read;
    int kept = 1;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i] != nullptr ? argv[i] : "";
        if (options_ended) {
            argv[kept++] = argv[i];
            continue;
        }
        if (word == END_OF_OPTIONS) {
            options_ended = true;
            continue;
        }
        if (!is_long_option(word)) {
            argv[kept++] = argv[i];
            continue;
        }
        if (same_ignoring_case(word, "--help")) {
            read.answer = shell_option::help;
        } else if (same_ignoring_case(word, "--version")) {
            if (read.answer == shell_option::none) read.answer = shell_option::version;
        } else {
            bool known = false;
            for (const shell_option_help& row : own) {
                if (!same_ignoring_case(word, row.option)) continue;
                known = true;
                if (!read.has(row.code)) read.given.push_back(row.code);
            }
            if (!known) read.unknown.emplace_back(word);
        }
    }
    argv[kept] = nullptr;
    argc = kept;
    return read;
}

std::optional<int> answer_shell_options(const shell_options_read& read, const char* name, const char* version,
                                        void (*print_help)()) {
    switch (read.answer) {
        case shell_option::help:
            print_help();
            return 0;
        case shell_option::version:
            std::printf("%s %s\n", name, version);
            return 0;
        case shell_option::none:
            break;
    }
    if (read.unknown.empty()) return std::nullopt;
    std::fflush(stdout);
    for (const std::string& word : read.unknown)
        std::fprintf(stderr, "unknown option %s\n", shown(word, text_source::host).c_str());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", name);
    return 1;
}

bool reads_as_unix_path(std::string_view word) {
    // An "=" gives a Command Modifier its value ("/since=1/2/2024").
    if (word.find('=') != std::string_view::npos) return false;
    if (word.substr(0, 2) == "./" || word.substr(0, 3) == "../") return true;
    const std::size_t slash = word.find('/', 1);
    if (!word.empty() && word[0] == '/') {
        const std::string_view first = word.substr(1, slash == std::string_view::npos ? slash : slash - 1);
        return plain_name(first) && exists("/" + std::string(first));
    }
    return slash != std::string_view::npos && plain_name(word.substr(0, slash));
}

std::string unix_path_hint(std::string_view word) {
    if (!reads_as_unix_path(word)) return {};
    const std::string shown_word = shown(word, text_source::host);
    std::string host(word);
    if (host[0] != '/') {
        const std::string here = working_directory();
        if (here.empty()) {
            std::string as_dos = shown_word;
            for (char& c : as_dos)
                if (c == '/') c = '\\';
            return "\"" + shown_word + "\" is a Unix path; a DOS file-spec takes \"\\\": '" + as_dos + "'\n";
        }
        host = here + "/" + host;
    }
    const bool directory_mark = host.back() == '/';
    // The names of the path, then the longest part of it that exists (at
    // least the root), as the host resolves it: the rest is added as typed.
    std::vector<std::string> names;
    for (std::size_t at = 0; at < host.size();) {
        std::size_t end = host.find('/', at);
        if (end == std::string::npos) end = host.size();
        if (end > at) names.emplace_back(host, at, end - at);
        at = end + 1;
    }
    std::string base = "/";
    std::size_t taken = 0;
    for (std::size_t count = names.size(); count > 0; --count) {
        std::string prefix;
        for (std::size_t i = 0; i < count; ++i) prefix += "/" + names[i];
        const std::string real = real_path(prefix);
        if (real.empty() || (count < names.size() && !is_directory(real))) continue;
        base = real;
        taken = count;
        break;
    }
    std::string rest;
    for (std::size_t i = taken; i < names.size(); ++i) {
        if (!rest.empty()) rest += '\\';
        rest += upper_ascii(names[i]);
    }

    int drive_index = -1;
    drive_path parts;
    if (place_of_host_path(base, drive_index, parts)) {
        std::string dos_path = format_dos_path(drive_index, parts);
        if (!rest.empty()) {
            if (dos_path.back() != '\\') dos_path += '\\';
            dos_path += rest;
        }
        if (directory_mark && dos_path.back() != '\\') dos_path += '\\';
        return "\"" + shown_word + "\" is a Unix path; as a DOS file-spec on drive " +
               static_cast<char>('A' + drive_index) + ": it is '" + shown(dos_path, text_source::host) + "'\n";
    }
    // No mapped drive holds it: a drive of its own is one variable away. A
    // file is reached through its directory.
    std::string root = base;
    if (taken == names.size() && !is_directory(base) && base != "/") {
        const std::size_t slash = base.rfind('/');
        root = slash == 0 ? "/" : base.substr(0, slash);
        rest = upper_ascii(base.substr(slash + 1));
    }
    const char letter = free_drive_letter();
    const std::string variable = letter != 0 ? std::string("DOSDRIVE_") + letter : "DOSDRIVE_<L>";
    const std::string drive = letter != 0 ? std::string(1, letter) + ":" : "L:";
    std::string dos_path = drive + "\\" + rest;
    if (directory_mark && dos_path.back() != '\\') dos_path += '\\';
    return "\"" + shown_word + "\" is a Unix path; no drive holds it: map one (" + variable + "=" +
           shown(shell_word(root), text_source::host) + ") and write '" + shown(dos_path, text_source::host) +
           "'\n";
}

}  // namespace dos
