#include "vrem/progress_line.h"

#include <algorithm>
#include <utility>

#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "toolkit/messages.h"

namespace vrem {

namespace {

constexpr auto QUIET_SPAN = std::chrono::seconds(1);  // no line for shorter overwrites
constexpr int DEFAULT_COLUMNS = 80;

}  // namespace

std::string progress_text(const std::string& name, int pass, int passes, int percent, int width, bool long_names) {
    const std::string head = "Overwriting ";
    const std::string tail = "  pass " + std::to_string(pass) + "/" + std::to_string(passes) + "  " +
                             std::to_string(percent) + "%";
    const std::size_t room = width > 0 ? static_cast<std::size_t>(width) : 0;
    std::string shown = dos::shown_path(name, long_names);
    const std::size_t length = dos::shown_width(shown);
    if (head.size() + length + tail.size() > room) {
        // The end of the name is kept, whole characters of it.
        const std::size_t fixed = head.size() + tail.size() + 3;
        std::size_t drop = length - std::min(room > fixed ? room - fixed : 0, length);
        std::size_t cut = 0;
        while (cut < shown.size() && (drop > 0 || (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)) {
            if ((static_cast<unsigned char>(shown[cut]) & 0xC0) != 0x80) --drop;
            ++cut;
        }
        shown = "..." + shown.substr(cut);
    }
    return head + shown + tail;
}

progress_line::progress_line(bool shown, int columns, std::string name, int passes, bool long_names)
    : shown_(shown),
      long_names_(long_names),
      width_((columns > 0 ? columns : DEFAULT_COLUMNS) - 1),
      name_(std::move(name)),
      passes_(passes),
      start_(clock::now()) {}

progress_line::~progress_line() { erase(); }

void progress_line::update(int k, std::uint64_t done, std::uint64_t total) {
    if (!shown_ || total == 0 || passes_ <= 0) return;
    if (drawn_.empty() && clock::now() - start_ <= QUIET_SPAN) return;
    // The share of all passes over the file, in whole percent, never 100
    // before the last byte.
    const std::uint64_t all = total * static_cast<std::uint64_t>(passes_);
    const std::uint64_t written = total * static_cast<std::uint64_t>(k) + done;
    const int percent = static_cast<int>(written * 100 / all);
    std::string text = progress_text(name_, k + 1, passes_, percent, width_, long_names_);
    if (text == drawn_) return;
    // A shorter line than the one on the screen is padded over its tail.
    std::string out(1, '\r');  // appended, never "\r" + text: g++ 12 -O3 warns falsely
    out += text;
    const std::size_t width = dos::shown_width(text);
    const std::size_t drawn_width = dos::shown_width(drawn_);
    if (width < drawn_width) out += std::string(drawn_width - width, ' ');
    toolkit::write_to_console(out);
    drawn_ = std::move(text);
}

void progress_line::erase() {
    if (drawn_.empty()) return;
    std::string out(1, '\r');
    out.append(dos::shown_width(drawn_), ' ');
    out += '\r';
    toolkit::write_to_console(out);
    drawn_.clear();
}

}  // namespace vrem
