// Printing help topics: each piece through the pager, as the terminal shows
// it.
#include "toolkit/help_topics.h"

#include <string>
#include <string_view>

#include "dos/base/shown_text.h"
#include "toolkit/pager.h"

namespace toolkit {

namespace {

// A help piece as the terminal shows it: its own line ends stay, its
// characters are code page 437 (the E5h of a deleted name, say).
std::string shown_help_piece(const std::string& piece) {
    std::string out;
    out.reserve(piece.size());
    for (std::size_t start = 0;;) {
        const std::size_t end = piece.find('\n', start);
        dos::append_shown(out, std::string_view(piece).substr(start, end - start), dos::text_source::help);
        if (end == std::string::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace

void print_help_topics(const help_table& table, std::span<const bool> chosen) {
    const bool every_topic = !chosen.empty() && chosen[0];
    for (std::size_t topic = 0; topic < table.topic_first.size(); ++topic) {
        if (!every_topic && !(topic < chosen.size() && chosen[topic])) continue;
        for (int piece = table.topic_first[topic]; piece <= table.topic_last[topic]; ++piece) {
            // Pieces are format texts without arguments: "%%" stands for "%".
            std::string line;
            for (const char* p = table.pieces[static_cast<std::size_t>(piece)]; *p != '\0'; ++p) {
                line += *p;
                if (p[0] == '%' && p[1] == '%') ++p;
            }
            paged_print(shown_help_piece(line));
        }
    }
}

}  // namespace toolkit
