// vrem's help text: 151 pieces in 15 topics. Topic 0 ("-ALL") is one empty
// piece, topic 1 the usage screen, then one topic per Command Modifier (or
// pair of modifiers) in alphabetical order, and "-VERSION" last. A piece is
// printed whole through the pager; no piece holds a "%".
#include "vrem/help_text.h"

#include "vrem/settings.h"

namespace vrem {

// Adjacent string literals with no comma between them join into one piece, so a piece may span
// several source lines, as several /secure paragraphs do; the indices in topic_first and
// topic_last count pieces, not lines, and a piece added or removed shifts every later bound.
const char* const help_lines[HELP_PIECE_COUNT] = {
    // 0: -ALL
    "",
    // 1: usage
    "\nvrem:    Delete files and directories found in one or more directories.\n\nusage:\n",
    "    vrem  file-spec  [/Command_Modifiers...]\n\nfile-spec:\n",
    "    A wildcarded, recursive file specification.\n\nCommand Modifiers:\n",
    "/before    /directories  /hidden  /list    /modified    /patterns  /pause\n",
    "/readonly  /secure       /since   /system  /unmodified  /verify\n\n",
    "Help for Command Modifiers:\n        vrem  -HELP  [/Command_Modifiers...]\n\n",
    "Other Help Topics:\n    -ALL    -HELP    -VERSION\n\n",
    // 2: /before
    "\n/before=date/time\n\n",
    "    Delete only those files whose creation/modification date/time\n",
    "    falls (noninclusively) before the given date/time.\n\n",
    "    See /since for the form of date/time and for examples.\n\n",
    "    Together with /since it selects a window of time: a file is deleted\n",
    "    when its date/time is on or after the /since one and before the\n",
    "    /before one.  Example:\n\n",
    "        vrem  *.BAK  /since=1-Jan-91  /before=1-Jul-91\n\n",
    "    deletes the .BAK files last changed in the first half of 1991.\n\n",
    // 3: /directories, /nodirectories
    "\n/directories    (d)\n/nodirectories\n\n",
    "    Empty directories are removed along with their files, except those\n",
    "    on the path of the drive's \"current\" directory.  Examples:\n\n",
    "    \"VREM  *.*\" issued in C:\\TEMP deletes the files in C:\\TEMP and leaves\n",
    "    the directory C:\\TEMP in place: it is the current directory.\n\n",
    "    \"VREM  TEMP\" issued from the root directory deletes the files in\n",
    "    C:\\TEMP and then removes the directory C:\\TEMP.\n\n",
    "    \"VREM  C:\\A...\" issued against the tree C:\\A\\B\\C\\D\\E with the current\n",
    "    directory at level C deletes all files from C:\\A down and removes\n",
    "    C:\\A\\B\\C\\D\\E and C:\\A\\B\\C\\D.  C:\\A\\B\\C is left standing, and so are\n",
    "    C:\\A\\B and C:\\A, which are not empty.\n\n",
    "    /nodirectories deletes the files only and keeps the directory\n",
    "    structure as it is.\n\n",
    "    A directory that is hidden, readonly or system is never entered\n",
    "    and never removed.\n\n",
    // 4: /hidden
    "\n/hidden\n\n    Delete hidden files along with all others meeting deletion criteria.\n\n",
    "    By default, hidden, readonly and system files are not deleted.\n\n",
    // 5: /list
    "\n/list[=all]\n     [=directories]   (d)\n\n",
    "    List the deleted directories and files on standard output as they\n",
    "    are deleted.  Only directories are listed unless \"/List=all\" is\n",
    "    given.\n\n",
    "    A listing looks like this:\n\n",
    "        Directory C:\\TEMP\\SUB\n",
    "             OLD.TXT\n",
    "        Removed directory C:\\TEMP\\SUB\n\n",
    "    Removed directories are listed only when /verify is not given.\n",
    "    With /verify or /verify=all the questions name the directories,\n",
    "    and with /verify=all the files too, in place of the listing.\n\n",
    // 6: /modified, /unmodified
    "\n/modified\n/unmodified\n\n",
    "    \"/Modified\" deletes only those files whose archive bit is set, that\n",
    "    is, the files modified since the last backup.\n\n",
    "    \"/Unmodified\" deletes only those files whose archive bit is clear.\n\n",
    "    By default the archive bit is ignored.\n\n",
    "    Example: \"VREM  C:\\WORK...*.BAK  /unmodified\" deletes only the\n",
    "    .BAK files that have been backed up since they last changed.\n\n",
    // 7: /patterns
    "\n/patterns=m[,n,o...]\n\n",
    "    Overwrite deleted disk sectors with the given byte patterns, each a\n",
    "    number from 0 to 255, in the order given.  Up to ten patterns may be\n",
    "    given.  When /patterns is given more than once, the last list\n",
    "    replaces the earlier ones.\n\n",
    "    /secure need not be given.  If it is, it must call for at least as\n",
    "    many overwrites as there are patterns; the extra overwrites are\n",
    "    changing random patterns, applied before the requested ones.\n\n",
    "    Directory entries always receive the blank/zero final pattern, and\n",
    "    so may be overwritten one more time than /patterns requests.\n\n",
    "    Example: \"/patterns=0,255\" overwrites the data with 00h, then FFh,\n",
    "    and the deleted directory entries with 00h, FFh, then blanks.\n\n",
    // 8: /pause, /nopause
    "\n/pause   (d)\n/nopause\n\n    Pause the output at the bottom of each page (25 lines) until\n",
    "    a key is pressed.\n\n",
    "    /Nopause lets the output run on without stopping; give it when the\n",
    "    output is redirected to a file.  A printable file of all help is\n",
    "    made with\n\n",
    "        vrem  -ALL  /nopause  >file\n\n",
    "    Output redirected to a file or a pipe never stops, and the\n",
    "    \"-- More --\" prompt, shown on the terminal, never goes into\n",
    "    the output.\n\n",
    // 9: /readonly, /noreadonly
    "\n/readonly\n\n    Delete readonly files along with all others meeting deletion criteria.\n\n",
    "    By default, hidden, readonly and system files are not deleted.\n\n",
    // 10: /secure
    "\n/secure[=n]\n\n    Overwrite deleted disk sectors with random data or patterns one or\n",
    "    more times, so that what was deleted cannot be read back.\n\n",
    "    An ordinary delete only frees the sectors of a file and writes the\n",
    "    byte \""
     "\xE5"
     "\" over the first character of its name.  The data stay on\n",
    "    the disk, and so do the rest of the name, the date, the size and\n",
    "    the first cluster: all of it can be read and the file undeleted.\n",
    "    See the example under -NOTES for VREM in the help reader vman.\n\n",
    "    /secure overwrites all bytes of all sectors of all clusters of the\n",
    "    deleted files with F6h, the pattern the formatter writes.  Deleted\n",
    "    directories are overwritten the same way, and the deleted directory\n",
    "    entries are blanked (name, attribute, dates, times, cluster and\n"
    "    size) except for their first byte, which stays E5h through every\n"
    "    pass.  This takes time.  On a terminal, an overwrite that takes\n"
    "    more than a second shows its file, pass and share done on one line\n"
    "    that is erased when the file is done.\n\n",
    "    A file that cannot be overwritten is not deleted: vrem says so,\n"
    "    goes on with the others and ends with status 2.  Any error while\n"
    "    overwriting ends the run with status 2.  Running the same command\n"
    "    again, after an error or an interruption, finishes the job.\n\n",
    "    One pass may not be enough: traces of the earlier data can remain\n",
    "    readable to special equipment.  /secure=3 is suggested: the first\n",
    "    two passes write byte-by-byte random data, the third F6h.  See\n",
    "    also /patterns.\n\n",
    "    /secure=n asks for n passes, n from 1 to 32767.  Each pass is on\n",
    "    the disk before the next pass over the same bytes is written.\n\n",
    "    /secure needs a FAT12 or FAT16 volume.  On a drive whose boot\n",
    "    sector cannot be read, vrem stops before anything is deleted.\n\n",
    "    NOTE:\n",
    "           Vrem writes scrubbed directory sectors through the same drive\n",
    "           layer that the file system reads, and every write reaches the\n",
    "           disk before vrem goes on.  No buffered copy of a directory can\n",
    "           bring a scrubbed name or first cluster back later: there is no\n",
    "           need to change directory or restart afterwards.\n\n",
    "    FLASH MEDIA:\n"
    "           On a USB stick, memory card or solid-state disk, the device\n"
    "           itself decides where a written sector goes.  To spread the\n"
    "           wear it writes the new bytes elsewhere and keeps the old copy\n"
    "           of the sector until it needs the room, out of reach of vrem\n"
    "           and of every program that works through sector numbers.  On\n"
    "           such media /secure cannot promise that the old data are gone;\n"
    "           only the device's own erase command, or encryption from the\n"
    "           start, can.\n\n"
    "    CAUTION:\n",
    "           /secure writes directories directly.  It presupposes\n",
    "           32-byte directory entries with 8-character names and\n",
    "           3-character extensions, as through MS-DOS 5.\n\n",
    // 11: /since
    "\n/since=date/time\n\n    Delete only those files whose creation/modification date/time\n",
    "    falls on or after the given date/time.\n\n",
    "    The date/time takes one of the forms\n\n",
    "        /since=DD-MMM-YY,HH:MM        /since=today\n",
    "        /since=MM-DD-YY,HH:MM         /since=yesterday\n\n",
    "    Parts may be left out: a missing date is today, a missing time is\n",
    "    00:00, a missing year is this year.  A lone number is an hour.  The\n",
    "    month is a number or three or more letters of its name, the year\n",
    "    two or four digits.  \"today\" and \"yesterday\" may be abbreviated.\n\n",
    "    Examples, today being 18-Dec-1991:\n\n",
    "        /since=16                   16:00 today\n",
    "        /since=5:30                 05:30 today\n",
    "        /since=6-Dec                6 December 1991, 00:00\n",
    "        /since=12-6                 6 December 1991, 00:00\n",
    "        /since=5-April-1990,8:15    5 April 1990, 08:15\n",
    "        /since=6-7-89,11            7 June 1989, 11:00\n",
    "        /since=18,4:00              the 18th of this month, 04:00\n",
    "        /since=18-DEC-4:00          18 December 1991, 04:00\n",
    "        /since=4.30                 04:30 today\n",
    "        /since=yest                 17 December 1991, 00:00\n\n",
    "    Years 80 to 99 are 1980 to 1999, 0 to 79 are 2000 to 2079; years\n",
    "    written with four digits run from 1980 to 2099.\n\n",
    // 12: /system
    "\n/system\n\n    Delete system files along with all others meeting deletion criteria.\n\n",
    "    By default, hidden, readonly and system files are not deleted.\n\n",
    // 13: /verify
    "\n/verify[=all]\n       [=directories]    (d)\n       [=disabled]\n\n",
    "    \"/verify\" or \"/verify=directories\" asks directory by directory\n",
    "    whether to delete the selected files of each directory.\n\n",
    "    \"/verify=all\" also asks file by file within each accepted\n",
    "    directory, in alphabetic order, with the choice to skip the rest\n",
    "    of the directory, and asks whether to remove a directory whose\n",
    "    files were all deleted (unless /nodirectories is given).\n\n",
    "    \"/Verify=disabled\" bypasses all questions, \"Are you sure\" too.  It\n",
    "    is meant for batch files.\n\n",
    "    The questions are\n\n",
    "        Delete files from C:\\TEMP  (Y or [N]) -\n",
    "        Delete OLD.TXT       (Y, [N], or (S)kip) -\n",
    "        Remove directory  C:\\TEMP  (Y or [N]) -\n\n",
    "    Each is answered with one key: Y for yes, S to skip the rest of\n",
    "    the directory; any other key, Enter included, means no.  When the\n",
    "    input is redirected and runs out, every question is answered no.\n\n",
    "    Answering no for a directory keeps all its files, and so keeps the\n",
    "    directory and every directory above it.\n\n",
    // 14: -VERSION
    "\n-VERSION\n\n    This is Version 1.1 of the VREM command, is\n\n",
    "    Copyright (C) the vtools authors.  Vrem is distributed with the\n",
    "    vtools sources, together with vlst and TOPICIN, and can be obtained\n",
    "    wherever those sources are published.\n\n",
};

// The first piece of each topic, indexed by topic number: topic 2, /before, starts at piece 8,
// right after the usage screen's pieces 1 to 7. Each entry is one more than the previous topic's
// last, so the topics cover the pieces without gap or overlap.
const short topic_first[TOPIC_COUNT] = {0, 1, 8, 17, 32, 34, 45, 52, 64, 73, 75, 105, 127, 129, 147};
// The last piece of each topic, inclusive: topic 0's bounds are 0 and 0 for its single empty
// piece, topic 4 (/hidden) runs from 32 to 33 for its two pieces, and topic 14 ends at 150, the
// last of the pieces.
const short topic_last[TOPIC_COUNT] = {0, 7, 16, 31, 33, 44, 51, 63, 72, 74, 104, 126, 128, 146, 150};

// Bundles the pieces, both bound tables and the topic count into one table; a topic number indexes
// both bound tables, so the topic order here must follow the topic numbers used to select help.
const toolkit::help_table help = {help_lines, topic_first, topic_last, TOPIC_COUNT};

}  // namespace vrem
