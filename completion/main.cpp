// Writes the bash completion file of each tool from the tools' own tables:
//   vtools_completion ENGINE OUTPUT_DIRECTORY
// makes OUTPUT_DIRECTORY/vrem, /vlst and /topicin, each the engine
// (completion/engine.bash) followed by the tool's words. Run by the build.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "completion/bash_script.h"
#include "completion/tool_words.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vtools_completion ENGINE OUTPUT_DIRECTORY\n");
        return 2;
    }
    std::ifstream engine_file(argv[1], std::ios::binary);
    const std::string engine{std::istreambuf_iterator<char>(engine_file), std::istreambuf_iterator<char>()};
    if (!engine_file.is_open() || engine_file.bad() || engine.empty()) {
        std::fprintf(stderr, "vtools_completion: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<completion::tool_words> tools;
    std::string error;
    if (!completion::all_tools(tools, error)) {
        std::fprintf(stderr, "vtools_completion: %s\n", error.c_str());
        return 1;
    }
    for (const completion::tool_words& words : tools) {
        const std::string path = std::string(argv[2]) + "/" + words.tool;
        const std::string text = completion::bash_completion_file(words, engine);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "vtools_completion: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
