// The text of the progress line of a long overwrite: the file, the pass and
// the share done, kept within the terminal's width by shortening the name
// from the left.
#include <gtest/gtest.h>

#include <string>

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
    };
    for (const row& r : rows) {
        const std::string text = vrem::progress_text(r.name, r.pass, r.passes, r.percent, r.width);
        EXPECT_EQ(text, r.text);
        if (r.width >= 40) {
            EXPECT_LE(text.size(), static_cast<std::size_t>(r.width));
        }
    }
}

// Without a terminal nothing is ever written, however long the overwrite.
TEST(ProgressLine, NothingWithoutATerminal) {
    ::testing::internal::CaptureStderr();
    {
        vrem::progress_line line(false, 80, "A:\\BIG.DAT", 3);
        for (int k = 0; k < 3; ++k) line.update(k, 100, 100);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
