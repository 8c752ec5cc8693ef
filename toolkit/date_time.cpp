// Date/time values of "/since" and "/before": the grammar of date/time
// strings, conversions of parsed moments and file times to calendar time
// values, and the date and time texts of file entries.
#include "toolkit/date_time.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "dos/dos.h"
#include "dos/base/shown_text.h"
#include "dos/base/ascii_case.h"
#include "toolkit/messages.h"
#include "toolkit/modifiers.h"
#include "toolkit/pager.h"

namespace toolkit {

static_assert(sizeof(std::time_t) >= 8, "calendar time values need a 64-bit time_t");

namespace {

// The keywords a date/time value may be instead of a date.
enum class day_keyword : std::int16_t { today = 1, yesterday };
const modifier_row date_keywords[] = {
    {"today", row_code(day_keyword::today)}, {"yesterday", row_code(day_keyword::yesterday)}, {"", 0}};

const char* const month_names[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                     "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char* const month_abbrevs[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

const char* const weekday_short = "SunMonTueWedThuFriSat";
const char* const month_short = "JanFebMarAprMayJunJulAugSepOctNovDec";

const char separators[] = "-/:,";
constexpr int CLASS_OTHER = 4;

// Next state by (state, class of the character after the token).
const int state_table[8][5] = {
    {1, 1, 2, 6, 2},  // 0 start
    {3, 0, 0, 7, 3},  // 1 first date part
    {0, 0, 0, 0, 5},  // 2 hour
    {4, 4, 2, 4, 4},  // 3 second date part
    {0, 0, 2, 0, 2},  // 4 year
    {0, 0, 0, 0, 0},  // 5 minute
    {0, 0, 2, 0, 2},  // 6 day followed by ","
    {0, 0, 2, 0, 2},  // 7 second date part followed by ","
};

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal value at the start of token (white space skipped), held
// within the range of int. Date parts are unsigned: a "-" is a separator,
// never a sign.
int number_value(const char* token) {
    while (is_white(*token)) ++token;
    long long value = 0;
    while (is_digit(*token)) {
        if (value < INT_MAX) value = value * 10 + (*token - '0');
        ++token;
    }
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

// The digits of text from pos (at most max_digits of them) as a number;
// count receives how many there were.
int read_digits(const std::string& text, std::size_t pos, std::size_t max_digits, std::size_t& count) {
    int value = 0;
    count = 0;
    while (pos + count < text.size() && count < max_digits && is_digit(text[pos + count])) {
        value = value * 10 + (text[pos + count] - '0');
        ++count;
    }
    return value;
}

constexpr int FIRST_YEAR = 1980;
constexpr int LAST_YEAR = 2099;

// The ISO form begins with a four-digit year from 1000 on and "-". No older
// form can begin so: a first part above 31 was never a day or a month.
bool is_iso_date(const std::string& text) {
    return text.size() > 4 && is_digit(text[0]) && text[0] != '0' && is_digit(text[1]) && is_digit(text[2]) &&
           is_digit(text[3]) && text[4] == '-';
}

// Reads "YYYY-MM-DD" (month and day of one or two digits) into tm. Returns
// false when it is malformed or the year lies outside 1980-2099; else cursor
// receives the position after the day, which must be the end or ",".
bool read_iso_date(const std::string& text, std::tm& tm, std::ptrdiff_t& cursor) {
    std::size_t count = 0;
    const int year = read_digits(text, 0, 4, count);
    std::size_t pos = 5;
    const int month = read_digits(text, pos, 2, count);
    if (count == 0) return false;
    pos += count;
    if (pos >= text.size() || text[pos] != '-') return false;
    ++pos;
    const int day = read_digits(text, pos, 2, count);
    if (count == 0) return false;
    pos += count;
    if (pos < text.size() && text[pos] != ',') return false;
    if (year < FIRST_YEAR || year > LAST_YEAR || month < 1) return false;
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    cursor = static_cast<std::ptrdiff_t>(pos);
    return true;
}

// Month of a word token: its first max(length, 3) characters compared with
// each month name, letter case ignored. -1 when no name matches.
int month_of_word(const std::string& text, std::size_t start, std::size_t length) {
    const std::size_t compared = length < 3 ? 3 : length;
    for (int month = 0; month < 12; ++month) {
        const char* name = month_names[month];
        const std::size_t name_length = std::strlen(name);
        bool same = true;
        for (std::size_t i = 0; i < compared && same; ++i) {
            const char c = start + i < text.size() ? text[start + i] : '\0';
            const char n = i < name_length ? name[i] : '\0';
            same = dos::upper_ascii(c) == n && n != '\0';
        }
        if (same) return month;
    }
    return -1;
}

bool is_leap(int years_since_1900) { return years_since_1900 % 4 == 0; }

}  // namespace

int scan_number(const char* token, const char** after) {
    const char* p = token;
    while (is_white(*p)) ++p;
    int count = 0;
    while (is_digit(*p)) {
        ++count;
        ++p;
    }
    if (after != nullptr) *after = p;
    return count;
}

calendar_time make_calendar_time(std::tm& tm) {
    // Moments before 1970 are no calendar time values either.
    std::time_t value = std::mktime(&tm);
    if (value < 0) return FAILED_TIME;
    return static_cast<calendar_time>(value);
}

bool parse_date_time(const std::string& text, std::tm& tm, std::string& message) {
    bool rejected = text.empty();
    int state = 0;
    // The cursor stands on the separator just consumed; -1 before the text.
    std::ptrdiff_t cursor = -1;
    const auto length = static_cast<std::ptrdiff_t>(text.size());

    if (!rejected && is_iso_date(text)) {
        // YYYY-MM-DD, then what may follow a year: "," and a time.
        rejected = !read_iso_date(text, tm, cursor);
        state = 4;
    }

    while (!rejected && cursor < length) {
        const std::ptrdiff_t token_start = cursor + 1;
        const char* token = text.c_str() + token_start;
        const char* after = nullptr;
        const bool numeric = scan_number(token, &after) > 0;
        int value = 0;
        std::size_t word_length = 0;
        if (numeric) {
            value = number_value(token);
            cursor = after - text.c_str();
        } else {
            word_length = std::strcspn(token, separators);
            cursor = token_start + static_cast<std::ptrdiff_t>(word_length);
        }

        int character_class = CLASS_OTHER;
        if (cursor < length) {
            const char* found = std::strchr(separators, text[static_cast<std::size_t>(cursor)]);
            if (found != nullptr && *found != '\0') character_class = static_cast<int>(found - separators);
        }

        state = state_table[state][character_class];
        if (!numeric && state != 3 && state != 7) state = 0;

        switch (state) {
        case 0:
            rejected = true;
            break;
        case 1:
        case 6:
            tm.tm_mday = value;
            break;
        case 2:
            tm.tm_hour = value;
            if (value > 23) rejected = true;
            break;
        case 3:
        case 7:
            if (numeric) {
                // MM-DD: the first part was the month.
                tm.tm_mon = tm.tm_mday - 1;
                tm.tm_mday = value;
            } else {
                const int month = month_of_word(text, static_cast<std::size_t>(token_start), word_length);
                if (month < 0) {
                    rejected = true;
                } else {
                    tm.tm_mon = month;
                }
            }
            break;
        case 4: {
            int year = value;
            if (year > 1979) year -= 1900;
            if (year < 80) year += 100;
            if (year > 199) {
                rejected = true;
            } else {
                tm.tm_year = year;
            }
            break;
        }
        case 5:
            tm.tm_min = value;
            if (value > 59) rejected = true;
            break;
        default:
            break;
        }

        if (cursor >= length) break;
    }

    // The day must exist in its month: day 0 is no day, and a month below 0
    // (a first part of 0 in the MM-DD form) is no month either.
    if (tm.tm_mon < 0 || tm.tm_mon >= 12) {
        rejected = true;
    } else {
        int days = month_days[tm.tm_mon];
        if (tm.tm_mon == 1 && is_leap(tm.tm_year)) days = 29;
        if (tm.tm_mday < 1 || tm.tm_mday > days) rejected = true;
    }

    if (!rejected && make_calendar_time(tm) == FAILED_TIME) rejected = true;

    if (rejected) {
        message = dos::shown(text, dos::text_source::host) + "  Error in date/time string.\n";
        return false;
    }
    return true;
}

date_reading get_date_modifier(argument_reader& args, bool quiet, date_kind kind, debug_report debug,
                               calendar_time& value) {
    const char* display = kind == date_kind::since ? "/since" : "/before";

    // Midnight at the start of today: the base value, and the record that
    // supplies every field a date/time string leaves out.
    std::tm today = dos::get_date_time();
    today.tm_sec = 0;
    today.tm_min = 0;
    today.tm_hour = 0;
    const calendar_time base = make_calendar_time(today);

    std::string word;
    const modifier_reading reading = get_modifier(args, date_keywords, word);

    bool error = false;
    if (reading.kind == word_kind::word) {
        std::string message;
        if (!parse_date_time(word, today, message)) {
            if (!quiet) report_error("\n  %s=%s\n", display, message.c_str());
            error = true;
        } else if (debug == debug_report::date) {
            std::printf("\n%.3s %.3s %02d %02d:%02d    %d\n", weekday_short + 3 * today.tm_wday,
                        month_short + 3 * today.tm_mon, today.tm_mday, today.tm_hour, today.tm_min,
                        today.tm_year + 1900);
            return date_reading{false, run_step::end_with(0)};
        }
        value = make_calendar_time(today);
    } else if (reading.kind == word_kind::row && reading.code == row_code(day_keyword::today)) {
        value = base;
    } else if (reading.kind == word_kind::row && reading.code == row_code(day_keyword::yesterday)) {
        value = base - 86400;
    } else {
        error = true;  // no value, an empty or "/"-led value, an unknown "/" word
    }

    if (error && !quiet) {
        report_error("\n  %s string expects form \"=DD-MMM-YY,HH:MM\"\n"
                     "                            \"=MM-DD-YY,HH:MM\"\n"
                     "                            \"=today\"\n"
                     "                            \"=yesterday\"\n",
                     display);
        return date_reading{true, run_step::go_on()};
    }
    return {};
}

date_reading read_window_bound(argument_reader& args, bool quiet, date_kind kind, debug_report debug,
                               date_window& window) {
    const bool since = kind == date_kind::since;
    (since ? window.since_given : window.before_given) = true;
    return get_date_modifier(args, quiet, kind, debug, since ? window.since_time : window.before_time);
}

calendar_time file_time_value(std::uint16_t date, std::uint16_t time) {
    std::tm tm{};
    tm.tm_year = (date >> 9) + 80;
    int month = (date >> 5) & 0x0F;
    int day = date & 0x1F;
    if (month == 0) {
        month = 1;
        day = 1;
    }
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = 0;

    calendar_time value = make_calendar_time(tm);
    if (value != FAILED_TIME && tm.tm_isdst > 0) {
        // The wall-clock time was read as standard time although daylight
        // saving is in effect on that date: read it again as daylight time.
        tm.tm_hour -= 1;
        value = make_calendar_time(tm);
        tm.tm_isdst = 0;
    }
    return value;
}

bool outside_date_window(const date_window& window, std::uint16_t date, std::uint16_t time) {
    if (!window.since_given && !window.before_given) return false;
    const calendar_time value = file_time_value(date, time);
    if (window.since_given && value < window.since_time) return true;
    if (window.before_given && value >= window.before_time) return true;
    return false;
}

std::string format_file_date(std::uint16_t date) {
    int month = (date >> 5) & 0x0F;
    int day = date & 0x1F;
    if (month == 0) {
        month = 1;
        day = 1;
    }
    // A month field of 13-15 is no month; it shows as "???" in the same width.
    const char* name = month <= 12 ? month_abbrevs[month - 1] : "???";
    return format_text("%2d-%s-%d", day, name, (date >> 9) + 1980);
}

std::string format_file_time(std::uint16_t time) {
    return format_text("%2d:%.2d", time >> 11, (time >> 5) & 0x3F);
}

std::string format_calendar_time(calendar_time value) {
    const std::time_t moment = static_cast<std::time_t>(value);
    const std::tm* tm = std::localtime(&moment);
    if (tm == nullptr || tm->tm_year > 9999 - 1900 || tm->tm_year < 1000 - 1900) {
        return "??? ??? ?? ??:??:?? ????";
    }
    return format_text("%.3s %.3s %02d %02d:%02d:%02d %d", weekday_short + 3 * tm->tm_wday,
                       month_short + 3 * tm->tm_mon, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec,
                       tm->tm_year + 1900);
}

}  // namespace toolkit
