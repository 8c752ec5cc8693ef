// Text and path helpers of the installer.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/dos_error_printer.h"
#include "dos/base/ascii_case.h"
#include "topicin/text_helpers.h"

namespace {

using namespace topicin;

// trim removes only the blank character, not tabs. upper_ascii changes only a through z and leaves
// braces, digits and bytes above 7Fh alone. pad_right both pads and cuts, so the result is always
// exactly the width.
TEST(TopicinText, TrimUpperPad) {
    EXPECT_EQ(trim("  a b  "), "a b");
    EXPECT_EQ(trim("     "), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim("\tx\t"), "\tx\t");  // only the blank counts
    EXPECT_EQ(dos::upper_ascii("abz{AZ}09\xe9"), "ABZ{AZ}09\xe9");
    EXPECT_EQ(pad_right("AB", 9), "AB       ");
    EXPECT_EQ(pad_right("ABCDEFGHIJ", 9), "ABCDEFGHI");
    EXPECT_EQ(pad_right("", 3), "   ");
}

TEST(TopicinText, AddDefaultExtension) {
    struct row {
        const char* name;
        const char* ext;
        const char* result;
    };
    // An extension is added only when the rows treat the name as having none, so a dot in "MY.DIR"
    // prevents it but "." and ".." do not. A dot is put in front of an extension given without
    // one. The added extension stops at its second dot and is cut to a dot and three characters.
    // An empty name stays empty.
    const row rows[] = {
        {"C:\\HELP\\NEW", ".HLP", "C:\\HELP\\NEW.HLP"},
        {"C:\\HELP\\NEW.TXT", ".HLP", "C:\\HELP\\NEW.TXT"},
        {"C:\\MY.DIR\\NEW", ".HLP", "C:\\MY.DIR\\NEW"},
        {"..\\NEW", ".HLP", "..\\NEW.HLP"},
        {".\\NEW", ".HLP", ".\\NEW.HLP"},
        {"..\\.\\NEW.X", ".HLP", "..\\.\\NEW.X"},
        {"NEW", "HLP", "NEW.HLP"},
        {"NEW", ".H.L", "NEW.HL"},
        {"NEW", ".HLPXYZ", "NEW.HLP"},
        {"", ".HLP", ""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(add_default_extension(r.name, r.ext), r.result) << r.name;
    }
}

TEST(TopicinText, DriveAndDirectory) {
    struct row {
        const char* path;
        const char* drive;
        const char* dir;
    };
    // The drive is the first two characters when the second is a colon. Surrounding blanks are
    // ignored. The directory runs from after the drive up to and including the last backslash. "C"
    // alone has neither part.
    const row rows[] = {
        {"C:\\DOS\\DOSHELP.HLP", "C:", "\\DOS\\"},
        {"DOSHELP.HLP", "", ""},
        {"  D:\\DOSHELP.HLP ", "D:", "\\"},
        {"C:DOSHELP.HLP", "C:", ""},
        {"SUB\\DOSHELP.HLP", "", "SUB\\"},
        {"C:", "C:", ""},
        {"C", "", ""},
        {"\\A\\B\\C", "", "\\A\\B\\"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(drive_part(r.path), r.drive) << r.path;
        EXPECT_EQ(dir_part(r.path), r.dir) << r.path;
        EXPECT_EQ(drive_and_dir(r.path), std::string(r.drive) + r.dir) << r.path;
    }
}

// -32768 is the smallest 16-bit value. The first form is chosen only for exactly 1, so 0 takes the
// plural.
TEST(TopicinText, NumbersAndPlurals) {
    EXPECT_EQ(int_to_text(128), "128");
    EXPECT_EQ(int_to_text(0), "0");
    EXPECT_EQ(int_to_text(-32768), "-32768");
    EXPECT_EQ(singular_or_plural(1, "", "s"), "");
    EXPECT_EQ(singular_or_plural(0, "", "s"), "s");
    EXPECT_EQ(singular_or_plural(2, "", "s"), "s");
}

}  // namespace
