// The text of the progress line of a long overwrite: the file, the pass and
// the share done, kept within the terminal's width by shortening the name
// from the left.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/unit/dos_error_printer.h"
#include "vrem/progress_line.h"

namespace {

TEST(ProgressLine, TextFitsTheWidth) {
    struct row {
        std::string name;
        int pass, passes, percent, width;
        std::string text;
    };
    const std::string deep = "A:\\" + std::string(70, 'D') + "\\FILE.DAT";
    const row rows[] = {
        {"A:\\BIG.DAT", 2, 3, 45, 79, "Overwriting A:\\BIG.DAT  pass 2/3  45%"},
        {"A:\\BIG.DAT", 1, 1, 0, 79, "Overwriting A:\\BIG.DAT  pass 1/1  0%"},
        // Too long for 79 columns: the tail of the name stays, after "...".
        {deep, 12, 32767, 99, 79,
         "Overwriting ..." + deep.substr(deep.size() - (79 - 12 - 3 - 20)) + "  pass 12/32767  99%"},
        // A terminal too narrow for the fixed parts: only "..." of the name.
        {"A:\\BIG.DAT", 2, 3, 45, 20, "Overwriting ...  pass 2/3  45%"},
        // Control bytes of a name never reach the terminal.
        {"A:\\E\x1b]0;X\x07.DAT", 1, 2, 50, 79, "Overwriting A:\\E_]0;X_.DAT  pass 1/2  50%"},
    };
    for (const row& r : rows) {
        const std::string text = vrem::progress_text(r.name, r.pass, r.passes, r.percent, r.width);
        EXPECT_EQ(text, r.text);
        if (r.width >= 40) {
            EXPECT_LE(text.size(), static_cast<std::size_t>(r.width));
        }
    }
}

// Past its first quiet second the line appears on a terminal, and without
// one nothing is ever written, however long the overwrite.
TEST(ProgressLine, ShownOnATerminalOnlyAfterTheQuietSecond) {
    vrem::progress_line on_terminal(true, 80, "A:\\BIG.DAT", 3);
    vrem::progress_line redirected(false, 80, "A:\\BIG.DAT", 3);
    ::testing::internal::CaptureStderr();
    on_terminal.update(0, 10, 100);
    redirected.update(0, 10, 100);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "within the quiet second";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ::testing::internal::CaptureStderr();
    redirected.update(1, 50, 100);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "without a terminal";
    ::testing::internal::CaptureStderr();
    on_terminal.update(1, 50, 100);
    on_terminal.erase();
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Overwriting A:\\BIG.DAT  pass 2/3  50%"), std::string::npos) << shown;
}

}  // namespace
