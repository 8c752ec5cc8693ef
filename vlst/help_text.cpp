// The help pieces of vlst. Every topic from 2 on opens with its modifier
// form(s) on lines of their own, "(d)" marking the default, followed by
// indented prose. No piece holds a percent sign: the pager passes pieces
// through the formatted-print routine.
#include "vlst/help_text.h"

#include <iterator>

namespace vlst {

namespace {

// Each piece is printed as it stands, so a topic's text may be split between pieces at any point,
// and one piece may hold several lines. Pieces follow the order of topic numbers: 0 is -ALL, 1 is
// the usage, 2 to 23 are the modifiers in alphabetical order, and 24 is -VERSION. Piece 0 is
// empty, so topic 0's own range prints nothing. Inside the strings, "\\" prints a single backslash
// and "\"" a quote. Adding a modifier means inserting its pieces at its alphabetical place and
// shifting both index tables below to match.
const char* const help_lines[] = {
    // 0: -ALL
    "",
    // 1-9: usage
    "vlst:  List the names of and information about files found in one or more\n",
    "       directories.\n\nusage:\n    vlst  [file-spec]  [/Command_Modifiers...]\n\nfile-spec:\n",
    "    A wildcarded file specification.  If none is given, the current\n",
    "    directory is assumed.\n\nCommand Modifiers:\n",
    "/allocated /archive   /attributes  /before    /bydate  /bysize     /columns\n",
    "/date      /debug     /directories /foot      /full    /grandtotal /heading\n",
    "/hidden    /modified  /pause       /readonly  /since   /size       /system\n/total\n\n",
    "Help for Command Modifiers:\n        vlst  -HELP  [/Command_Modifiers...]\n\n",
    "Other Help Topics:\n    -ALL    -HELP    -VERSION\n\n",
    // 10-13: /allocated
    "\n/allocated\n\n",
    "    Shows the number of bytes each file takes from the disk's free space.\n",
    "    Space is allocated in whole clusters: multiples of 512, 2048 or 8192\n",
    "    bytes, depending on the disk's size and type and on the DOS version.\n",
    // 14-19: /archive
    "\n/archive\n/noarchive\n    \n",
    "    Lists only the files whose archive bit is set, that is, the files\n",
    "    waiting to be archived (backed up).\n",
    "    With /noarchive, lists only the files whose archive bit is clear.\n",
    "    By default the archive bit is ignored.\n",
    "    /modified is the same as /archive, /unmodified as /noarchive.\n",
    // 20-27: /attributes
    "\n/attributes\n\n",
    "    Shows the attribute bits of each file:\n",
    "        A      the file is waiting to be archived\n",
    "        R      the file is read-only\n",
    "        Hid    the file is hidden\n",
    "        Sys    the file is a system file\n",
    "    The directory attribute shows elsewhere, and the volume-name entry of\n",
    "    a root directory is ignored.  By default attributes are not shown.\n",
    // 28-31: /before
    "\n/before=date/time\n\n",
    "    Lists only the files whose date/time falls (noninclusively) before\n",
    "    the given date/time.\n",
    "    See /since for the forms of the date/time.\n",
    // 32-33: /bydate
    "\n/bydate\n\n",
    "    Orders the listing by date/time, latest first, not by name.\n    Shows the dates too.\n",
    // 34-35: /bysize
    "\n/bysize\n\n",
    "    Orders the listing by size, largest first.  Shows the sizes too.\n",
    // 36-38: /columns
    "\n/columns=n\n\n",
    "    Arranges the display in n columns; by default n is 5.\n",
    "    Modifiers that show more than the name force n to 1.\n",
    // 39: /date
    "\n/date\n\n    Shows the date and time of creation or last modification.\n",
    // 40-49: /debug
    "\n/debug=date\n      =path\n\n",
    "    Shows how a date/time or a file-spec on the command line is read.\n",
    "    /debug must come before the modifier or file-spec it is to explain.\n",
    "    The normal listing is not shown.  Examples:\n\n",
    "        vlst  /debug=date  /since=4\n",
    "    shows the date/time meant, in the form\n        Mon Dec 18 04:00  1989\n",
    "\n        vlst  /debug=path  A:\n",
    "    shows the directory and the file name meant, in the form\n",
    "        [Recursive flag set]\n        dir_path = 'A:\\cur_path'\n",
    "        filename = '*.*'\n",
    // 50-53: /directories
    "\n/directories\n/nodirectories\n\n",
    "    Lists only directories, or with /nodirectories only regular files.\n",
    "    Directories are listed in upper case, regular files in lower case.\n",
    "    By default both are listed.\n",
    // 54-56: /foot
    "\n/foot   (d)\n/nofoot\n\n",
    "    Shows (or with /nofoot hides) the total lines after each directory.\n",
    "    /grandtotal forces the grand total even with /nofoot.\n",
    // 57-58: /full
    "\n/full\n\n",
    "    Shows all information about each file.  The default is the names only.\n",
    // 59-65: /grandtotal
    "\n/grandtotal\n\n",
    "    Shows only the grand total line, without the files and without the\n",
    "    total lines of the directories.  Its counts are:\n",
    "        directories   the directories listed, those in which at least\n",
    "                      one file was found\n",
    "        files         the files found in them, directories included\n",
    "        bytes         the sizes and the allocated bytes of those files\n",
    // 66-67: /heading
    "\n/heading    (d)\n/noheading\n\n",
    "    Shows (or with /noheading hides) the heading before each directory.\n",
    // 68-70: /hidden
    "\n/hidden\n\n",
    "    Lists only hidden files.  By default directories and regular files\n",
    "    are shown, but not hidden or system files.\n",
    // 71: /modified
    "\n/modified\n\n    Same as /archive.\n",
    // 72-75: /pause
    "\n/pause   (d)\n/nopause\n\n",
    "    Pauses at the bottom of each page (25 lines) until a key is pressed.\n",
    "    /nopause runs on without stopping.  A printable file of all help\n",
    "    is made with:\n        vlst  -ALL  /nopause  >file\n",
    // 76-78: /readonly
    "\n/readonly\n/noreadonly\n\n",
    "    Lists only files whose read-only bit is set, or with /noreadonly only\n",
    "    those whose bit is clear.  By default the bit is ignored.\n",
    // 79-98: /since
    "\n/since=date/time\n\n",
    "    Lists only the files whose date/time is the same as or later than\n",
    "    the given date/time, which has one of the forms\n",
    "        DD-MMM-YY,hh:mm      MMM: a month name, 3 letters or more\n",
    "        MM-DD-YY,hh:mm       all numbers\n",
    "        today                today at 00:00\n",
    "        yesterday            yesterday at 00:00\n",
    "    Parts may be left out.  A date without a time means 00:00 of that\n",
    "    day; a time without a date (hh or hh:mm, 24-hour) means today.\n",
    "    A date without a year is in the current year, and a day of the\n",
    "    month alone before a time (18,4:00) is in the current month.\n",
    "    Years 1980 through 2099 are accepted: 80-99 stand for 1980-1999,\n",
    "    0-79 for 2000-2079.\n",
    "    Examples:\n        /since=16                  16:00 today\n",
    "        /since=5:30                05:30 today\n",
    "        /since=6-Dec               6 December of this year\n",
    "        /since=12-6                6 December of this year\n",
    "        /since=5-April-1990,8:15   5 April 1990 at 08:15\n",
    "        /since=6-7-89,11           7 June 1989 at 11:00\n",
    "    \"/\" cannot stand for \"-\" in a date: it starts a Command Modifier.\n",
    // 99: /size
    "\n/size\n\n    Shows each file's size in bytes; /allocated shows the space it takes.\n",
    // 100-102: /system
    "\n/system\n\n",
    "    Lists only system files.  By default directories and regular files\n",
    "    are shown, but not hidden or system files.\n",
    // 103-104: /total
    "\n/total\n\n",
    "    Shows only the directory headings and totals, not the files.\n",
    // 105-108: -VERSION
    "\n-VERSION\n\n    This is Version 1.1 of the VLST command, is\n\n",
    "    owned by the vtools authors.\n",
    "    It is available together with its source code\n",
    "    from the vtools authors.",
};

// topic_first[t] is the first piece of topic t and topic_last[t] its last, both inclusive. For
// example, topic 3 (/archive) is pieces 14 to 19, and topic 9 (/date) is the single piece 39. Each
// first equals the previous topic's last plus one, so the 25 ranges cover pieces 0 to 108 with no
// gap or overlap. Adding, removing or splitting a piece therefore shifts every later entry in both
// tables.
const short topic_first[] = {0,  1,  10, 14, 20, 28, 32, 34, 36,  39,  40,  50, 54,
                              57, 59, 66, 68, 71, 72, 76, 79, 99, 100, 103, 105};
// This table is indexed by the same topic number as topic_first. Here no last is below its first,
// and the one-piece topics 0, 9, 17 and 21 have equal entries in both tables.
const short topic_last[] = {0,  9,  13, 19, 27, 31, 33, 35, 38,  39,  49,  53, 56,
                             58, 65, 67, 70, 71, 75, 78, 98, 99, 102, 104, 108};
// The build fails if either table gains or loses an entry against the topic count. It cannot catch
// a wrong range, which would only show up as help text printed under the wrong topic.
static_assert(std::size(topic_first) == TOPIC_COUNT && std::size(topic_last) == TOPIC_COUNT);

}  // namespace

// Bundles the pieces and both range tables, in that order, into the one object handed to the
// pager's help printer. All three arrays have static storage, so the pointers it holds stay valid
// for the whole run.
const toolkit::help_table help_text = {help_lines, topic_first, topic_last};

}  // namespace vlst
