// File-specs: splitting a wildcarded path into the directory to visit, the
// recursion mark "..." and the file-name pattern; matching entry names.
#include "toolkit/file_spec.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "toolkit/ascii_case.h"

namespace toolkit {

std::vector<std::string> name_pattern;
int debug_mode = DEBUG_NONE;

void compile_name_pattern(const std::string& file_name) {
    name_pattern.clear();
    std::string literal;
    for (char c : file_name) {
        if (c == '*' || c == '?') {
            if (!literal.empty()) {
                name_pattern.push_back(literal);
                literal.clear();
            }
            name_pattern.emplace_back(1, c);
        } else {
            literal += c;
        }
    }
    if (!literal.empty()) name_pattern.push_back(literal);
}

int resolve_directory(const std::string& dir, std::string& out) {
    const int saved_drive = dos::get_current_drive();
    int drive = saved_drive;
    bool visit = true;

    std::size_t colon = dir.rfind(':');
    if (colon != std::string::npos) {
        if (colon == 0) return 0;  // a colon with no drive letter before it
        const char letter = upper_ascii(dir[colon - 1]);
        visit = colon + 1 < dir.size();
        const int wanted = letter - 64;
        if (wanted != saved_drive) {
            if (wanted >= 1 && wanted <= 26) {
                dos::select_drive(wanted);
                drive = dos::get_current_drive();
            }
            if (drive != wanted) {
                std::printf("Failure to select drive %c\n", letter);
                dos::select_drive(saved_drive);
                return 0;
            }
        }
    }

    std::string saved_dir;
    if (visit) {
        if (dos::get_current_directory(saved_dir) != dos::DOS_OK ||
            dos::change_directory(dir) != dos::DOS_OK) {
            if (drive != saved_drive) dos::select_drive(saved_drive);
            return 0;
        }
    }

    int rc = dos::get_current_directory(out);

    if (visit) dos::change_directory(saved_dir);
    if (drive != saved_drive) dos::select_drive(saved_drive);
    return rc == dos::DOS_OK ? 1 : 0;
}

void parse_file_spec(const std::string& spec, int exact_name, std::string& dir_path, int& recursive) {
    recursive = 0;
    std::string text = upper_ascii(spec);
    std::string dir_part;
    std::string file_part;
    bool dir_given = false;
    bool drive_only = false;

    std::size_t ellipsis = text.find("...");
    if (ellipsis != std::string::npos) {
        recursive = 1;
        dir_part = text.substr(0, ellipsis);
        dir_given = !dir_part.empty();
        file_part = text.substr(ellipsis + 3);
        if (!file_part.empty() && file_part[0] == '\\') file_part.erase(0, 1);
        std::size_t slash = file_part.rfind('\\');
        if (slash != std::string::npos) file_part.erase(0, slash + 1);
    } else if (std::size_t dots = text.rfind(".."); dots != std::string::npos) {
        // ".." stands for "..\", so "..*.C" is "..\*.C".
        dir_given = true;
        std::size_t after = dots + 2;
        if (after >= text.size() || text[after] != '\\') text.insert(after, 1, '\\');
        std::size_t slash = text.rfind('\\');
        dir_part = text.substr(0, slash);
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
                dir_part = text.substr(0, slash + 1);  // a name in a root: keep the "\"
            } else {
                dir_part = text.substr(0, slash);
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
        directory = text.substr(0, text.find(':') + 1);
    } else {
        directory = ".";
    }

    if (!resolve_directory(directory, dir_path)) {
        std::printf("Directory \"%s\" not found.\n", directory.c_str());
        dos::end_program(1);
    }

    if (exact_name == 0) {
        if (file_part.empty()) file_part.push_back('*');
        if (file_part == ".") {
            file_part = "*.*";
        } else if (file_part.find('.') == std::string::npos) {
            file_part += ".*";
        }
    } else if (file_part.find('.') == std::string::npos) {
        file_part += ".";
    }

    if (debug_mode == DEBUG_PATH) {
        std::printf("\n");
        if (recursive) std::printf("Recursive flag set\n");
        std::printf("dir_path = '%s'\n", dir_path.c_str());
        std::printf("filename = '%s'\n", file_part.c_str());
        dos::end_program(1);
    }

    compile_name_pattern(file_part);
}

int match_name(const std::string& name) {
    std::size_t pos = 0;
    bool after_star = false;
    bool wildcard_used = false;

    for (const std::string& piece : name_pattern) {
        if (piece == "*") {
            after_star = true;
            if (pos < name.size()) wildcard_used = true;
        } else if (piece == "?") {
            // A "?" needs a character to stand against.
            if (pos >= name.size()) return 0;
            ++pos;
            wildcard_used = true;
        } else if (after_star) {
            std::size_t found = name.find(piece, pos);
            if (found == std::string::npos) return 0;
            pos = found + piece.size();
            after_star = false;
        } else {
            if (name.compare(pos, piece.size(), piece) != 0) return 0;
            pos += piece.size();
        }
    }
    if (!after_star && pos < name.size()) return 0;
    return wildcard_used ? 1 : 2;
}

}  // namespace toolkit
