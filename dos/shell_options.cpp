// "--help" and "--version": found anywhere on the command line, so that no
// tool ever reads either as a file-spec (vrem would offer to delete it).
#include "dos/shell_options.h"

#include <cstdio>
#include <string_view>

#include "dos/dos.h"

namespace dos {
namespace {

bool same_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

bool take_shell_option(int& argc, char** argv, std::string_view option) {
    bool found = false;
    int kept = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && same_ignoring_case(argv[i], option)) {
            found = true;
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (argc > 0) {
        argv[kept] = nullptr;
        argc = kept;
    }
    return found;
}

shell_option find_shell_option(int argc, char** argv) {
    shell_option found = shell_option::none;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        if (same_ignoring_case(argv[i], "--help")) return shell_option::help;
        if (same_ignoring_case(argv[i], "--version")) found = shell_option::version;
    }
    return found;
}

void answer_shell_option(int argc, char** argv, const char* name, const char* version, void (*print_help)(),
                         int failed) {
    const shell_option option = find_shell_option(argc, argv);
    if (option == shell_option::none) return;
    if (option == shell_option::help) {
        print_help();
    } else {
        std::printf("%s %s\n", name, version);
    }
    // No drive is open yet; the end reports a write error and makes the
    // status failed.
    end_program(0, failed);
}

}  // namespace dos
