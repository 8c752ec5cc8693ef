// File-specs: splitting a wildcarded path into the directory to visit, the
// recursion mark "..." and the file-name pattern; matching entry names.
#include "toolkit/file_spec.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "dos/base/ascii_case.h"
#include "toolkit/messages.h"

namespace toolkit {

std::string name_pattern::text() const {
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    return joined;
}

name_pattern compile_name_pattern(const std::string& file_name) {
    name_pattern out;
    std::string literal;
    for (char c : file_name) {
        if (c == '*' || c == '?') {
            if (!literal.empty()) {
                out.pieces.push_back(literal);
                literal.clear();
            }
            out.pieces.emplace_back(1, c);
        } else {
            literal += c;
        }
    }
    if (!literal.empty()) out.pieces.push_back(literal);
    return out;
}

namespace {

// The drive part of a DOS path ("C:").
std::string dir_path_drive(const std::string& dir_path) { return dir_path.substr(0, 2); }

// "X:\..." : a drive and a path from its root, which needs no current
// directory to resolve.
bool names_drive_and_root(const std::string& dir) {
    return dir.size() >= 3 && dir[1] == ':' && dir[2] == '\\';
}

}  // namespace

directory_lookup resolve_directory(const std::string& dir, std::string& out, dos::listed_dir& held,
                                   bool long_names) {
    using result = directory_lookup::result;
    const auto fault = [](int status) { return directory_lookup{result::fault, run_step::end_with(status)}; };
    // When the shell's working directory lies on no drive, nothing may be
    // resolved against a current directory: say where the shell is instead
    // of guessing a place.
    if (!dos::has_current_directory() && !names_drive_and_root(dir)) {
        report_error("%s\n", dos::no_current_directory_message().c_str());
        return fault(1);
    }
    std::size_t colon = dir.rfind(':');
    if (colon != std::string::npos) {
        if (colon == 0) return {};  // a colon with no drive letter before it
        const char letter = dos::upper_ascii(dir[colon - 1]);
        const int wanted = letter - 64;
        std::string current;
        if (wanted < 1 || wanted > 26 || dos::get_current_directory(wanted, current) != dos::error::none) {
            report_error("Failure to select drive %s\n",
                         dos::shown(std::string(1, letter), dos::text_source::host).c_str());
            return {};
        }
    }
    // The path is resolved against the drive's current directory and must
    // name a directory, reached once, from the drive's root, and held.
    std::string path;
    if (dos::full_path(path, dir, long_names) != dos::error::none) return {};
    const dos::result<dos::listed_dir> opened = dos::open_directory(dir, long_names);
    const dos::error found = opened.code();
    if (opened.ok()) held = opened.value();
    if (found == dos::error::sharing_violation) {
        // Another program holds the drive (its image locked): the drive is
        // refused as a whole, in the same words wherever the path points.
        report_error("\nError on drive %c: %s\n", path[0], dos_error_reason(found).c_str());
        return fault(1);
    }
    if (found == dos::error::ambiguous_name) {
        // Two entries answer to a name of the path: neither is taken.
        report_error("Unable to read directory %s: %s\n", dos::shown_path(path, long_names).c_str(),
                     dos_error_reason(found).c_str());
        return fault(2);
    }
    if (found != dos::error::none && found != dos::error::file_not_found && found != dos::error::path_not_found &&
        found != dos::error::invalid_drive) {
        // The directory may well be there: what failed is reading it (a
        // fault, a lock, a place without permission).
        report_error("Unable to read directory %s: %s\n", dos::shown_path(path, long_names).c_str(),
                     dos_error_reason(found).c_str());
        return fault(1);
    }
    if (found != dos::error::none) return {};
    // Said as it was found: a host directory typed by its host name (not
    // its DOS name) is named so, never as a twin that differs in case.
    out = dos::directory_path(held, false);
    return {result::found, run_step::go_on()};
}

run_step report_path_reading(const std::string& dir_path, bool recursive, const std::string& file_part,
                             bool long_names) {
    std::printf("\n");
    if (recursive) std::printf("Recursive flag set\n");
    // The name is shown by the rules of the directory's drive (a path of
    // long names as UTF-8).
    const std::string shown_dir = dos::shown_path(dir_path, long_names);
    const std::string shown_name =
        dos::shown_path(dir_path + '\\' + file_part, long_names).substr(shown_dir.size() + 1);
    std::printf("dir_path = '%s'\n", shown_dir.c_str());
    std::printf("filename = '%s'\n", shown_name.c_str());
    return run_step::end_with(1);
}

run_step parse_file_spec(const std::string& spec, bool exact_name, debug_report debug, file_spec& out,
                         bool long_names) {
    bool recursive = false;
    // The parts are found in the upper-case text; the directory is resolved
    // from the text as typed, where a host name is matched exactly first.
    std::string typed = spec;
    std::string text = dos::upper_ascii(spec);
    std::string dir_part;
    std::string file_part;
    bool dir_given = false;
    bool drive_only = false;

    std::size_t ellipsis = text.find("...");
    if (ellipsis != std::string::npos) {
        recursive = true;
        dir_part = typed.substr(0, ellipsis);
        dir_given = !dir_part.empty();
        file_part = text.substr(ellipsis + 3);
        if (!file_part.empty() && file_part[0] == '\\') file_part.erase(0, 1);
        std::size_t slash = file_part.rfind('\\');
        if (slash != std::string::npos) file_part.erase(0, slash + 1);
    } else if (std::size_t dots = text.rfind(".."); dots != std::string::npos) {
        // ".." stands for "..\", so "..*.C" is "..\*.C".
        dir_given = true;
        std::size_t after = dots + 2;
        if (after >= text.size() || text[after] != '\\') {
            text.insert(after, 1, '\\');
            typed.insert(after, 1, '\\');
        }
        std::size_t slash = text.rfind('\\');
        dir_part = typed.substr(0, slash);
        file_part = text.substr(slash + 1);
    } else {
        std::size_t rest = 0;
        std::size_t colon = text.find(':');
        if (colon != std::string::npos) {
            rest = colon + 1;
            drive_only = true;
        }
        std::size_t slash = text.rfind('\\');
        if (slash != std::string::npos && slash >= rest) {
            dir_given = true;
            if (slash == rest) {
                dir_part = typed.substr(0, slash + 1);  // a name in a root: keep the "\"
            } else {
                dir_part = typed.substr(0, slash);
            }
            file_part = text.substr(slash + 1);
        } else {
            file_part = text.substr(rest);
        }
    }

    std::string directory;
    if (dir_given) {
        directory = dir_part;
        if (directory.size() > 1 && directory.back() == '\\' &&
            directory[directory.size() - 2] != ':') {
            directory.pop_back();
        }
    } else if (drive_only) {
        directory = typed.substr(0, text.find(':') + 1);
    } else {
        directory = ".";
    }

    std::string dir_path;
    dos::listed_dir held;
    const directory_lookup lookup = resolve_directory(directory, dir_path, held, long_names);
    if (lookup.found == directory_lookup::result::fault) return lookup.step;
    if (lookup.found == directory_lookup::result::missing) {
        // With long names the directory is said as typed (UTF-8).
        report_error("Directory \"%s\" not found.\n",
                     long_names ? dos::shown_path(directory, true).c_str()
                                : dos::shown_path(dos::upper_ascii(directory)).c_str());
        return run_step::end_with(1);
    }

    // The name as typed, for long names: the last part of the typed text.
    std::string long_text;
    if (long_names) {
        const std::size_t typed_start = typed.size() - file_part.size();
        long_text = typed.substr(typed_start);
        // No name, or ".", is every name, as for 8.3 names: "*" when listing,
        // "*.*" for a delete (the form its scope line says).
        if (long_text.empty() || long_text == ".") long_text = exact_name ? "*.*" : "*";
        // 8.3 names are matched in the form the drive keeps them.
        file_part = dos::upper_ascii(dos::typed_name_for(dir_path_drive(dir_path), file_part));
    }

    if (!exact_name) {
        if (file_part.empty()) file_part.push_back('*');
        if (file_part == ".") {
            file_part = "*.*";
        } else if (file_part.find('.') == std::string::npos) {
            file_part += ".*";
        }
    } else if (file_part.find('.') == std::string::npos) {
        file_part += ".";
    }

    // With long names the name is matched as typed: that is what is read.
    if (debug == debug_report::path)
        return report_path_reading(dir_path, recursive, long_names ? long_text : file_part, long_names);

    out.dir_path = dir_path;
    out.directory = std::move(held);
    out.long_names = long_names;
    out.recursive = recursive;
    out.pattern = compile_name_pattern(file_part);
    if (long_names) {
        out.pattern.long_names = true;
        out.pattern.long_form = dos::long_pattern(long_text);
        out.pattern.exact_first = dos::is_host_drive(dos::upper_ascii(dir_path[0]) - 'A' + 1);
    }
    return run_step::go_on();
}

const std::string& dotted_name(const std::string& dos_name, std::string& out) {
    out.assign(dos_name);
    if (out.find('.') == std::string::npos) out += '.';
    return out;
}

std::string dotted_name(const std::string& dos_name) {
    std::string out;
    dotted_name(dos_name, out);
    return out;
}

std::string undotted_name(const std::string& name) {
    if (name.empty() || name.back() != '.') return name;
    return name.substr(0, name.size() - 1);
}

match_result match_name(const name_pattern& pattern, const std::string& name) {
    std::size_t pos = 0;
    bool after_star = false;
    bool wildcard_used = false;

    for (const std::string& piece : pattern.pieces) {
        if (piece == "*") {
            after_star = true;
            if (pos < name.size()) wildcard_used = true;
        } else if (piece == "?") {
            // A "?" needs a character to stand against.
            if (pos >= name.size()) return match_result::none;
            ++pos;
            wildcard_used = true;
        } else if (after_star) {
            std::size_t found = name.find(piece, pos);
            if (found == std::string::npos) return match_result::none;
            pos = found + piece.size();
            after_star = false;
        } else {
            if (name.compare(pos, piece.size(), piece) != 0) return match_result::none;
            pos += piece.size();
        }
    }
    if (!after_star && pos < name.size()) return match_result::none;
    return wildcard_used ? match_result::wildcard : match_result::exact;
}

}  // namespace toolkit
