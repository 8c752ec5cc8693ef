#include "topicin/command_line.h"

#include "topicin/text_helpers.h"

namespace topicin {

std::string normalise_arguments(const std::string& tail) {
    std::string r = " ";
    const std::size_t n = tail.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = tail[i];
        if (c == '/') {
            if (i != 0 && tail[i - 1] != ' ') r += ' ';
            r += '/';
            ++i;
        } else if (c == '"' && i + 1 < n && tail[i + 1] == '"') {
            i += 2;  // an empty pair of quotes disappears
        } else if (c == '"') {
            if (i + 1 == n) {
                // A lone quote at the very end has nothing to enclose: dropped.
                ++i;
                continue;
            }
            if (r.back() != ' ') r += ' ';
            r += '"';
            std::size_t k = i + 1;
            while (k + 1 < n && tail[k] != '"') {
                r += tail[k];
                ++k;
            }
            // k is now the closing quote or the last character: either way it
            // ends the quoted part (an unterminated quote keeps its last
            // character, a terminated one gets its closing quote).
            r += tail[k];
            i = k + 1;
        } else if (c == ' ') {
            r += ' ';
            while (i < n && tail[i] == ' ') ++i;
        } else {
            r += c;
            ++i;
        }
    }
    return trim(r);
}

int count_arguments(const std::string& line) {
    if (line.empty()) return 0;
    int count = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ') {
            ++count;
        } else if (line[i] == '"') {
            const auto close = line.find('"', i + 1);
            if (close == std::string::npos) break;
            i = close;
        }
    }
    return count + 1;
}

std::string argument_of(const std::string& line, int n) {
    if (n < 1 || n > count_arguments(line)) return "";
    std::string copy = line;
    std::string arg;
    for (int k = 1; k <= n; ++k) {
        if (copy.empty()) return "ERR";
        const std::size_t last = copy.size() - 1;
        std::size_t j = copy.find_first_of(" \"");
        if (j == std::string::npos || j > last) j = last;
        if (copy[j] == '"') {
            const auto close = copy.find('"', j + 1);
            if (close == std::string::npos) {
                arg = copy.substr(j + 1);
                copy.clear();
            } else {
                arg = copy.substr(j + 1, close - j - 1);
                // The closing quote and the blank after it go too.
                copy.erase(0, close + 2 <= copy.size() ? close + 2 : copy.size());
            }
        } else if (copy[j] == ' ') {
            arg = copy.substr(0, j);
            copy.erase(0, j + 1);
        } else {
            arg = copy;
            copy.clear();
        }
    }
    return arg;
}

command_line::command_line(const std::string& tail)
    : line_(normalise_arguments(tail)), count_(count_arguments(line_)) {}

std::string command_line::get_arg(int n) const { return argument_of(line_, n); }

}  // namespace topicin
