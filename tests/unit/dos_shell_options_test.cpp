// Long options read out of a command line: the tool's own rows, --help and
// --version anywhere before "--", unknown ones collected, "--" ending them;
// what is left is the DOS command line in its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dos/shell_options.h"

namespace {

enum class own_code { long_names = 1, dry_run = 2 };

constexpr dos::shell_option_help own_rows[] = {
    {"--long-names", static_cast<int>(own_code::long_names), "Long names."},
    {"--dry-run", static_cast<int>(own_code::dry_run), "Nothing changed."},
};

TEST(ShellOptions, TakenOutBeforeTheEndOfOptions) {
    using dos::shell_option;
    struct row {
        std::vector<std::string> args;
        std::vector<std::string> left;
        shell_option answer;
        std::vector<int> given;
        std::vector<std::string> unknown;
    };
    const int long_names = static_cast<int>(own_code::long_names);
    const int dry_run = static_cast<int>(own_code::dry_run);
    const row rows[] = {
        {{"t"}, {"t"}, shell_option::none, {}, {}},
        {{"t", "*.*", "--Long-Names", "/size"}, {"t", "*.*", "/size"}, shell_option::none, {long_names}, {}},
        // Given twice, counted once; the order of the rows given is kept.
        {{"t", "--dry-run", "--long-names", "--DRY-RUN"}, {"t"}, shell_option::none, {dry_run, long_names}, {}},
        // Unknown ones are collected as typed, not passed on as file-specs.
        {{"t", "--json", "x", "--long-name", "--long-names="},
         {"t", "x"},
         shell_option::none,
         {},
         {"--json", "--long-name", "--long-names="}},
        // One "-" and a lone "-" keep their meaning: words of the DOS line.
        {{"t", "-HELP", "-", "-long-names"}, {"t", "-HELP", "-", "-long-names"}, shell_option::none, {}, {}},
        // "--" goes, and every later word is the tool's own, "--" and
        // "--help" included.
        {{"t", "/size", "--", "*.BAK", "--help", "--", "--long-names"},
         {"t", "/size", "*.BAK", "--help", "--", "--long-names"},
         shell_option::none,
         {},
         {}},
        {{"t", "--long-names", "--", "--json"}, {"t", "--json"}, shell_option::none, {long_names}, {}},
        // --help wins over --version wherever each stands.
        {{"t", "--help", "--version"}, {"t"}, shell_option::help, {}, {}},
        {{"t", "--version", "x", "--HELP", "--json"}, {"t", "x"}, shell_option::help, {}, {"--json"}},
        {{"t", "--Version"}, {"t"}, shell_option::version, {}, {}},
        {{"t", "--helpme"}, {"t"}, shell_option::none, {}, {"--helpme"}},
    };
    for (const row& r : rows) {
        std::vector<std::string> storage = r.args;
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(r.args.size());
        const dos::shell_options_read read = dos::take_shell_options(argc, argv.data(), own_rows);
        const std::string line = ::testing::PrintToString(r.args);
        EXPECT_EQ(read.answer, r.answer) << line;
        EXPECT_EQ(read.given, r.given) << line;
        EXPECT_EQ(read.unknown, r.unknown) << line;
        ASSERT_EQ(argc, static_cast<int>(r.left.size())) << line;
        for (int i = 0; i < argc; ++i) EXPECT_EQ(argv[static_cast<std::size_t>(i)], r.left[static_cast<std::size_t>(i)]) << line;
        EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr) << line;
        EXPECT_EQ(read.has(own_code::long_names),
                  std::find(r.given.begin(), r.given.end(), long_names) != r.given.end())
            << line;
    }
}

TEST(ShellOptions, WordsThatReadAsUnixPaths) {
    struct row {
        const char* word;
        bool unix_path;
    };
    const row rows[] = {
        {"./x", true},       {"../dir", true},   {"../", true},        {"data/r", true},
        {"data/", true},     {"src/*.c", true},  {"/tmp", true},       {"/tmp/nothere/*.c", true},
        {"/", false},        {"/xyz-no-such", false}, {"/s", false},   {"..", false},
        {".", false},        {"*.*/size", false}, {"C:\\TMP/size", false}, {"A:/x", false},
        {"/since=1/2/2024", false}, {"x=1/2", false}, {"TEMP.../x", false}, {"", false}, {"DATA", false},
    };
    for (const row& r : rows) EXPECT_EQ(dos::reads_as_unix_path(r.word), r.unix_path) << r.word;
}

}  // namespace
