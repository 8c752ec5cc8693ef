// File-specs: resolving a wildcarded path with optional "..." to a directory,
// a recursion flag and a compiled name pattern, and matching names.
#pragma once

#include <string>
#include <vector>

namespace toolkit {

// The program-wide compiled file-name pattern: pieces "*", "?" and literal
// runs, in order. Replaced by every parse_file_spec; read by match_name.
extern std::vector<std::string> name_pattern;

constexpr int DEBUG_NONE = 0;
constexpr int DEBUG_DATE = 1;
constexpr int DEBUG_PATH = 2;
// Toolkit-wide report mode; only the listing tool's "/debug" changes it.
extern int debug_mode;

// Fills dir_path ("C:\" or "C:\WORK") and recursive, and compiles the file
// name into name_pattern. Ends the program with status 1 when the directory
// does not exist (after its message) or in DEBUG_PATH mode (after the report).
void parse_file_spec(const std::string& spec, int exact_name, std::string& dir_path, int& recursive);

// Absolute path of directory text dir into out; 1 when it exists, else 0.
// Leaves the current drive and directories as they were.
int resolve_directory(const std::string& dir, std::string& out);

// 0: no match; 1: match with a wildcard against some character; 2: exact.
int match_name(const std::string& name);

// Compiles a file name into name_pattern (no defaults applied).
void compile_name_pattern(const std::string& file_name);

}  // namespace toolkit
