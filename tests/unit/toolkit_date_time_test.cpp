// Date/time strings, file times and their texts. Times are compared in UTC
// unless a test sets a zone with daylight saving.
#include <gtest/gtest.h>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/capture_output.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/date_time.h"
#include "toolkit/file_spec.h"
#include "toolkit/modifiers.h"
#include "toolkit/pager.h"

namespace {

using toolkit::calendar_time;

// Seconds since 1970 of a UTC date and time (proleptic Gregorian).
calendar_time utc_seconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    // Computes days since 1970 by treating March as the first month, so that 29 February falls at
    // the end of the counting year. Traced for 1 January 1970: y = 1969, era = 4, yoe = 369, doy =
    // 306, doe = 135080, and 4 * 146097 + 135080 - 719468 = 0.
    const int y = month <= 2 ? year - 1 : year;
    // Rounds the 400-year era toward minus infinity, so that years before 0 still give a yoe
    // between 0 and 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Day of the year counted from 1 March: month 3 maps to 0 and January to 10, so doy for 1
    // January is (153 * 10 + 2) / 5 = 306.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// DOS packed date: the year minus 1980 from bit 9 up, the month in bits 5 to 8, the day in bits 0
// to 4. For 18 December 1989 this is (9 << 9) | (12 << 5) | 18 = 5010.
std::uint16_t packed_date(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// DOS packed time keeps seconds in two-second steps, so an odd second is lost: 3:59:59 packs the
// same as 3:59:58. For this reason the tests use even seconds only.
std::uint16_t packed_time(int hour, int minute, int second) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// Sets TZ for one test and puts UTC back afterwards.
class zone {
public:
    // Overwrites TZ for as long as the object lives. The destructor puts back the "UTC" that
    // DateTimeTest::SetUp sets.
    explicit zone(const char* tz) { setenv("TZ", tz, 1); }
    ~zone() { setenv("TZ", "UTC", 1); }
    // Copying is deleted so that only one object can put the zone back.
    zone(const zone&) = delete;
    zone& operator=(const zone&) = delete;
};

class DateTimeTest : public testing::Test {
protected:
    void SetUp() override {
        // With TZ set to UTC, make_calendar_time and mktime read wall-clock fields as UTC, so
        // their results can be compared directly with utc_seconds.
        setenv("TZ", "UTC", 1);
    }

    // Wednesday 18 December 1991, midnight: the defaults a parse starts from.
    static std::tm today() {
        // tm_year counts from 1900 (91 is 1991) and tm_mon from 0 (11 is December).
        std::tm tm{};
        tm.tm_year = 91;
        tm.tm_mon = 11;
        tm.tm_mday = 18;
        // A value of -1 lets mktime decide whether daylight saving applies.
        tm.tm_isdst = -1;
        // mktime normalises the fields and fills in tm_wday and tm_yday. The parser receives this
        // normalised copy, so every case starts from 18 December 1991, 00:00.
        std::mktime(&tm);
        return tm;
    }
};

struct date_case {
    const char* text;
    // The same sentinel that the parser's callers test; a row that holds it has to be refused,
    // with the error message.
    calendar_time expected;  // FAILED_TIME: rejected
};

TEST_F(DateTimeTest, ParsesTheDateGrammar) {
    const calendar_time rejected = toolkit::FAILED_TIME;
    // Parts that a text leaves out come from today(): "16" gives 18 December 1991 at 16:00. The
    // rows show a two-digit year up to 79 mapping to 20xx and from 80 to 19xx. They also show a
    // three-digit year counting from 1900, with only years 1980 to 2099 accepted.
    const std::vector<date_case> cases = {
        // a lone number is an hour; times today
        {"16", utc_seconds(1991, 12, 18, 16)},
        {"5:30", utc_seconds(1991, 12, 18, 5, 30)},
        {"4.30", utc_seconds(1991, 12, 18, 4, 30)},
        {"0:00", utc_seconds(1991, 12, 18)},
        {"23:59", utc_seconds(1991, 12, 18, 23, 59)},
        // day-month and month-day
        {"6-Dec", utc_seconds(1991, 12, 6)},
        {"12-6", utc_seconds(1991, 12, 6)},
        {"5-April-1990,8:15", utc_seconds(1990, 4, 5, 8, 15)},
        {"6-7-89,11", utc_seconds(1989, 6, 7, 11)},
        {"18-DEC-4:00", utc_seconds(1991, 12, 18, 4)},
        {"18,4:00", utc_seconds(1991, 12, 18, 4)},
        {"1-SEPT-91", utc_seconds(1991, 9, 1)},
        {"1-sep-91", utc_seconds(1991, 9, 1)},
        {"6-Dec,8:00", utc_seconds(1991, 12, 6, 8)},
        {"12/18", utc_seconds(1991, 12, 18)},
        // years
        {"1-JAN-3", utc_seconds(2003, 1, 1)},
        {"1-JAN-89", utc_seconds(1989, 1, 1)},
        {"1-JAN-1989", utc_seconds(1989, 1, 1)},
        {"1-JAN-80", utc_seconds(1980, 1, 1)},
        {"1-JAN-37", utc_seconds(2037, 1, 1)},
        {"19-JAN-38,4:00", utc_seconds(2038, 1, 19, 4)},
        {"1-JAN-40", utc_seconds(2040, 1, 1)},
        {"1-JAN-79", utc_seconds(2079, 1, 1)},
        {"1-JAN-100", utc_seconds(2000, 1, 1)},
        {"31-DEC-199,23:59", utc_seconds(2099, 12, 31, 23, 59)},
        {"31-DEC-2099", utc_seconds(2099, 12, 31)},
        {"1-JAN-1979", rejected},
        {"1-JAN-2100", rejected},
        {"1-JAN-200", rejected},
        // days of the month
        {"29-FEB-92", utc_seconds(1992, 2, 29)},
        {"29-FEB-2000", utc_seconds(2000, 2, 29)},
        {"29-FEB-91", rejected},
        {"31-APR-92", rejected},
        {"2-30", rejected},
        {"13-1", rejected},
        {"0-5", rejected},
        // month words
        {"1-JA-91", rejected},
        {"1-SEPTEMBERS-91", rejected},
        {"1-FOO-91", rejected},
        // form
        {"4:00:00", rejected},
        {"18-DEC-", rejected},
        {"4.", rejected},
        {"", rejected},
        {"today", rejected},
        {"24", rejected},
        {"5:60", rejected},
        {"18/12", rejected},
        {"1-2-3-4", utc_seconds(2003, 1, 2, 4)},
        // parts are unsigned: a "-" is never a sign, and day 0 is no day
        {"0-MAR-91", rejected},
        {"0-JAN-80", rejected},
        {"-1", rejected},
        {"12:-5", rejected},
        {"-5-MAR-91", rejected},
        {"5--MAR-91", rejected},
        {"3-0", rejected},
        {"0-DEC", rejected},
        {"+5", rejected},
        {" 5", utc_seconds(1991, 12, 18, 5)},
        // ISO dates, with a time as after any year
        {"2026-12-01", utc_seconds(2026, 12, 1)},
        {"2026-12-01,4:30", utc_seconds(2026, 12, 1, 4, 30)},
        {"2026-12-01,16", utc_seconds(2026, 12, 1, 16)},
        {"2026-1-5,4.30", utc_seconds(2026, 1, 5, 4, 30)},
        {"1980-01-01", utc_seconds(1980, 1, 1)},
        {"2099-12-31,23:59", utc_seconds(2099, 12, 31, 23, 59)},
        {"2028-02-29", utc_seconds(2028, 2, 29)},
        {"2026-02-29", rejected},
        {"2026-13-01", rejected},
        {"2026-00-10", rejected},
        {"2026-12-00", rejected},
        {"2026-12-32", rejected},
        {"1979-12-31", rejected},
        {"2100-01-01", rejected},
        {"2026-12", rejected},
        {"2026-12-01,", rejected},
        {"2026-12-01-4", rejected},
        {"2026-12-01,24:00", rejected},
        {"2026-123-01", rejected},
        {"2026-DEC-01", rejected},
        // a zero-padded older form keeps its meaning
        {"0012-05-91", utc_seconds(1991, 12, 5)},
    };
    // Each case starts from a fresh today(), so a field set by one case never leaks into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::tm tm = today();
        std::string message;
        const bool accepted = toolkit::parse_date_time(c.text, tm, message);
        if (c.expected == rejected) {
            EXPECT_FALSE(accepted);
            // A refused text is echoed in full, followed by two blanks and the fixed error
            // sentence with its own newline.
            EXPECT_EQ(message, std::string(c.text) + "  Error in date/time string.\n");
        } else {
            ASSERT_TRUE(accepted) << message;
            // The grammar has no seconds field ("4:00:00" is refused), so an accepted time always
            // leaves tm_sec at zero.
            EXPECT_EQ(tm.tm_sec, 0);
            EXPECT_EQ(toolkit::make_calendar_time(tm), c.expected);
        }
    }
}

// count is the number of digits read. after is how far the scan moved, measured from the start of
// the token.
TEST_F(DateTimeTest, ScanNumberMeasuresTheNumber) {
    struct scan_case {
        const char* token;
        int count;
        int after;
    };
    // Leading blanks and tabs are skipped even when no digit follows: " \t-7," moves 2 and counts
    // 0. A sign is never read as part of the number ("-" and "+5" give 0 and 0).
    const std::vector<scan_case> cases = {
        {"12-DEC", 2, 2}, {" \t7,", 1, 3}, {" \t-7,", 0, 2}, {"-", 0, 0}, {"DEC", 0, 0},
        {"+5", 0, 0},     {"", 0, 0},      {"2x", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        const char* after = nullptr;
        EXPECT_EQ(toolkit::scan_number(c.token, &after), c.count);
        // Subtracting the pointers gives the offset where scanning stopped, which is checked
        // against after.
        EXPECT_EQ(after - c.token, c.after);
    }
}

// A packed file date and time is read as wall-clock time in the local zone. Under UTC it therefore
// equals utc_seconds of the same fields.
TEST_F(DateTimeTest, FileTimesAreLocalWallClockTimes) {
    EXPECT_EQ(toolkit::file_time_value(packed_date(1989, 12, 18), packed_time(4, 0, 0)),
              utc_seconds(1989, 12, 18, 4));
    // The year field has 7 bits, so 1980 + 127 = 2107 is the latest date it can hold. The value is
    // also well past the 2^31 seconds reached in January 2038.
    EXPECT_EQ(toolkit::file_time_value(packed_date(2107, 12, 31), packed_time(23, 59, 58)),
              utc_seconds(2107, 12, 31, 23, 59, 58));
    EXPECT_EQ(toolkit::file_time_value(packed_date(2040, 6, 1), packed_time(12, 0, 0)),
              utc_seconds(2040, 6, 1, 12));
    // A month of 0 stands for 1 January.
    EXPECT_EQ(toolkit::file_time_value(static_cast<std::uint16_t>(10 << 9), 0), utc_seconds(1990, 1, 1));
}

TEST_F(DateTimeTest, FileTimesUnderDaylightSavingUseTheFilesOwnDate) {
    // POSIX TZ rule: CET one hour ahead of UTC, CEST from the last Sunday of March to the last
    // Sunday of October at 3:00.
    zone cet("CET-1CEST,M3.5.0,M10.5.0/3");
    // Summer: 12:00 local is 10:00 UTC; winter: 12:00 local is 11:00 UTC.
    EXPECT_EQ(toolkit::file_time_value(packed_date(2020, 7, 1), packed_time(12, 0, 0)),
              utc_seconds(2020, 7, 1, 10));
    EXPECT_EQ(toolkit::file_time_value(packed_date(2020, 1, 1), packed_time(12, 0, 0)),
              utc_seconds(2020, 1, 1, 11));
    // The offset still depends on the file's own date in 2045, so the summer rule applies past
    // 2038.
    EXPECT_EQ(toolkit::file_time_value(packed_date(2045, 7, 1), packed_time(12, 0, 0)),
              utc_seconds(2045, 7, 1, 10));
}

// The moment is parsed the same way a /since or /before value would be, so the window is checked
// against what the parser produces.
TEST_F(DateTimeTest, DateWindowIsInclusiveAtSinceAndExclusiveAtBefore) {
    std::tm tm = today();
    std::string message;
    ASSERT_TRUE(toolkit::parse_date_time("18-DEC-89,4:00", tm, message));
    const calendar_time moment = toolkit::make_calendar_time(tm);
    const std::uint16_t date = packed_date(1989, 12, 18);

    toolkit::date_window since;
    since.since_given = true;
    since.since_time = moment;
    // since is inclusive: a file stamped at exactly 4:00:00 is inside. The closest earlier packed
    // time, 3:59:58, is outside.
    EXPECT_FALSE(toolkit::outside_date_window(since, date, packed_time(4, 0, 0)));
    EXPECT_TRUE(toolkit::outside_date_window(since, date, packed_time(3, 59, 58)));

    toolkit::date_window before;
    before.before_given = true;
    before.before_time = moment;
    // before is exclusive: 4:00:00 itself is outside, and 3:59:58 is inside.
    EXPECT_TRUE(toolkit::outside_date_window(before, date, packed_time(4, 0, 0)));
    EXPECT_FALSE(toolkit::outside_date_window(before, date, packed_time(3, 59, 58)));

    toolkit::date_window none;
    // With neither bound given, nothing is outside, not even a zero time.
    EXPECT_FALSE(toolkit::outside_date_window(none, date, 0));

    // A window after 2038.
    toolkit::date_window late;
    late.since_given = true;
    late.since_time = utc_seconds(2040, 1, 1);
    // 23:59:58 on 31 December 2039 is just before a since of 1 January 2040, so it is outside.
    // Midnight on the new day is inside.
    EXPECT_TRUE(toolkit::outside_date_window(late, packed_date(2039, 12, 31), packed_time(23, 59, 58)));
    EXPECT_FALSE(toolkit::outside_date_window(late, packed_date(2040, 1, 1), 0));
}

TEST_F(DateTimeTest, FileDateAndTimeTexts) {
    // (11 << 9) | (12 << 5) | 5 is 5 December 1991. The day is padded to two characters with a
    // blank.
    EXPECT_EQ(toolkit::format_file_date(static_cast<std::uint16_t>((11 << 9) | (12 << 5) | 5)), " 5-DEC-1991");
    EXPECT_EQ(toolkit::format_file_date(static_cast<std::uint16_t>(10 << 9)), " 1-JAN-1990");
    EXPECT_EQ(toolkit::format_file_date(packed_date(2107, 12, 31)), "31-DEC-2107");
    EXPECT_EQ(toolkit::format_file_date(static_cast<std::uint16_t>((11 << 9) | (13 << 5) | 5)), " 5-?\?\?-1991");
    // Seconds are dropped. The hour is padded with a blank and the minute with a zero.
    EXPECT_EQ(toolkit::format_file_time(packed_time(4, 5, 58)), " 4:05");
    EXPECT_EQ(toolkit::format_file_time(packed_time(23, 59, 0)), "23:59");
}

TEST_F(DateTimeTest, CalendarTimeText) {
    EXPECT_EQ(toolkit::format_calendar_time(utc_seconds(1991, 12, 18, 4)), "Wed Dec 18 04:00:00 1991");
    EXPECT_EQ(toolkit::format_calendar_time(utc_seconds(2040, 1, 1, 0, 0, 7)), "Sun Jan 01 00:00:07 2040");
}

// get_date_modifier reads its value through the shared command-line reader.
class DateModifierTest : public DateTimeTest {
protected:
    // The pager is reset so that lines counted by an earlier test cannot make this test's output
    // pause or change.
    void SetUp() override {
        DateTimeTest::SetUp();
        toolkit::reset_pager();
    }

    // Runs the reader on args (the first is the modifier) and returns the
    // reading; output receives what it printed.
    toolkit::date_reading read_value(std::vector<std::string> args, bool quiet, toolkit::date_kind kind,
                                     calendar_time& value, std::string& output,
                                     toolkit::debug_report debug = toolkit::debug_report::none) {
        // The first argument stands in for the program name, as argv[0] does for main.
        args.insert(args.begin(), "tool");
        std::vector<char*> argv;
        // The pointers refer into args, a by-value parameter that lives for the whole call and so
        // outlives reader.
        for (auto& a : args) argv.push_back(a.data());
        // A null entry closes the list, as it does for main's argv.
        argv.push_back(nullptr);
        toolkit::argument_reader reader(static_cast<int>(args.size()), argv.data());
        // The row with an empty name ends the table. The codes are the ones get_modifier reports
        // for the matching word.
        const toolkit::modifier_row table[] = {{"/since", 6}, {"/before", 7}, {"/list", 5}, {"", 0}};
        toolkit::date_reading result;
        output = capture_both([&] {
            std::string word;
            // A failing ASSERT returns only from this lambda, which leaves result at its default
            // value.
            ASSERT_EQ(toolkit::get_modifier(reader, table, word).kind, toolkit::word_kind::row);
            result = toolkit::get_date_modifier(reader, quiet, kind, debug, value);
            // Whatever follows is still readable.
            (void)toolkit::get_modifier(reader, table, word);
            next_word = word;
        });
        return result;
    }

    std::string next_word;
};

// The text printed after every refused or missing /since value. Its first line begins with a
// newline.
const std::string since_forms =
    "\n  /since string expects form \"=DD-MMM-YY,HH:MM\"\n"
    "                            \"=MM-DD-YY,HH:MM\"\n"
    "                            \"=today\"\n"
    "                            \"=yesterday\"\n";

// "T" and "YEST" are accepted for today and yesterday. In "/since=T/list" the value stops at the
// "/", so "/list" is still there to be read.
TEST_F(DateModifierTest, TodayAndYesterday) {
    calendar_time today_value = 0;
    calendar_time yesterday_value = 0;
    std::string output;
    // The wall clock is read before and after, which bounds today's midnight without fixing a date
    // in the test.
    const calendar_time before = static_cast<calendar_time>(std::time(nullptr));
    EXPECT_FALSE(read_value({"/since=T/list"}, false, toolkit::date_kind::since, today_value, output).faulty);
    EXPECT_EQ(output, "");
    EXPECT_EQ(next_word, "/list");
    EXPECT_FALSE(read_value({"/before", "YEST"}, false, toolkit::date_kind::before, yesterday_value, output).faulty);
    EXPECT_EQ(output, "");
    const calendar_time after = static_cast<calendar_time>(std::time(nullptr));

    // Under UTC, midnight is an exact multiple of 86400 seconds.
    EXPECT_EQ(today_value % 86400, 0);  // midnight in UTC
    EXPECT_LE(today_value, after);
    EXPECT_GT(today_value, before - 86400);
    // UTC has no daylight saving, so yesterday is exactly one day of seconds earlier.
    EXPECT_EQ(yesterday_value, today_value - 86400);
}

TEST_F(DateModifierTest, ParsedValueFillsTodayForMissingParts) {
    calendar_time value = 0;
    std::string output;
    EXPECT_FALSE(read_value({"/since=1-JAN-40,8:30"}, false, toolkit::date_kind::since, value, output).faulty);
    EXPECT_EQ(value, utc_seconds(2040, 1, 1, 8, 30));

    calendar_time today_value = 0;
    (void)read_value({"/since=today"}, false, toolkit::date_kind::since, today_value, output);
    EXPECT_FALSE(read_value({"/since=16"}, false, toolkit::date_kind::since, value, output).faulty);
    EXPECT_EQ(value, today_value + 16 * 3600);
}

TEST_F(DateModifierTest, RejectedValueShowsTheTextAndTheForms) {
    calendar_time value = 0;
    std::string output;
    // A refused value counts as a fault and prints the modifier as it was written, including its
    // value.
    EXPECT_TRUE(read_value({"/since=18-FOO-89"}, false, toolkit::date_kind::since, value, output).faulty);
    // The message ends its line, the report adds a blank one.
    EXPECT_EQ(output, "\n  /since=18-FOO-89  Error in date/time string.\n\n" + since_forms);

    // A value of 122 characters is echoed without being cut. Only the start of the output is
    // compared, by checking for a match at position 0.
    const std::string long_value = "1-" + std::string(120, 'X');
    EXPECT_TRUE(read_value({"/before=" + long_value}, false, toolkit::date_kind::before, value, output).faulty);
    const std::string first_lines = "\n  /before=" + long_value + "  Error in date/time string.\n\n\n  /before string";
    EXPECT_EQ(output.rfind(first_lines, 0), 0u);
}

TEST_F(DateModifierTest, MissingValuesShowOnlyTheForms) {
    calendar_time value = 0;
    std::string output;
    // An empty value after "=", a value that is the next modifier, or no value at all: each prints
    // the forms and no error line.
    EXPECT_TRUE(read_value({"/since="}, false, toolkit::date_kind::since, value, output).faulty);
    EXPECT_EQ(output, since_forms);
    EXPECT_TRUE(read_value({"/since=/list"}, false, toolkit::date_kind::since, value, output).faulty);
    EXPECT_EQ(output, since_forms);
    // The modifier that stood where the value should be is not consumed.
    EXPECT_EQ(next_word, "/list");
    EXPECT_TRUE(read_value({"/since"}, false, toolkit::date_kind::since, value, output).faulty);
    EXPECT_EQ(output, since_forms);
    // An unknown "/" word as the value: the reader's own message first.
    EXPECT_TRUE(read_value({"/before", "/xyz"}, false, toolkit::date_kind::before, value, output).faulty);
    EXPECT_EQ(output,
              "\nUnknown Command Modifier \"/xyz\"\n"
              "\n  /before string expects form \"=DD-MMM-YY,HH:MM\"\n"
              "                            \"=MM-DD-YY,HH:MM\"\n"
              "                            \"=today\"\n"
              "                            \"=yesterday\"\n");
}

// Quiet mode reports no fault and prints nothing, even for a text that would otherwise be refused.
TEST_F(DateModifierTest, QuietCountsNothingAndPrintsNothing) {
    calendar_time value = 0;
    std::string output;
    EXPECT_FALSE(read_value({"/since=18-FOO-89"}, true, toolkit::date_kind::since, value, output).faulty);
    EXPECT_EQ(output, "");
    EXPECT_FALSE(read_value({"/since="}, true, toolkit::date_kind::since, value, output).faulty);
    EXPECT_EQ(output, "");
}

TEST_F(DateModifierTest, DebugDateReportsTheParsedMomentAndEnds) {
    calendar_time value = 0;
    std::string output;
    const toolkit::date_reading reading = read_value({"/since=18-DEC-91,4:00"}, false, toolkit::date_kind::since,
                                                     value, output, toolkit::debug_report::date);
    EXPECT_FALSE(reading.faulty);
    // The debug report ends the run with status 0 once the parsed moment has been printed.
    EXPECT_TRUE(reading.step.ends_run());
    EXPECT_EQ(reading.step.status(), 0);
    EXPECT_EQ(output, "\nWed Dec 18 04:00    1991\n");
}

TEST_F(DateModifierTest, RefusedFormsCountAnError) {
    // Day 0 and a "-" used as a sign get the same message and forms as any other unreadable text.
    for (const char* text : {"0-MAR-91", "-1", "12:-5", "0-JAN-80"}) {
        SCOPED_TRACE(text);
        calendar_time value = 0;
        std::string output;
        EXPECT_TRUE(
            read_value({std::string("/since=") + text}, false, toolkit::date_kind::since, value, output).faulty);
        EXPECT_EQ(output, "\n  /since=" + std::string(text) + "  Error in date/time string.\n\n" + since_forms);
    }
}

TEST_F(DateModifierTest, DebugDateIsSilentForKeywords) {
    calendar_time value = 0;
    std::string output;
    const toolkit::date_reading reading =
        read_value({"/since=today"}, false, toolkit::date_kind::since, value, output, toolkit::debug_report::date);
    EXPECT_FALSE(reading.faulty);
    // The keywords are not reported, and the run continues.
    EXPECT_FALSE(reading.step.ends_run());
    EXPECT_EQ(output, "");
}

}  // namespace
