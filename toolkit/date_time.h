// Date/time values of "/since" and "/before", file times and their texts.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "toolkit/debug_report.h"
#include "toolkit/modifiers.h"
#include "toolkit/run_step.h"

namespace toolkit {

// Calendar time value: seconds since 1970 from local time, 64-bit.
// FAILED_TIME marks a conversion that failed.
using calendar_time = std::int64_t;
constexpr calendar_time FAILED_TIME = -1;

// The bound of the date window a value sets: "/since" or "/before".
enum class date_kind { since, before };

// The date window a tool selects files by.
struct date_window {
    bool since_given = false;
    calendar_time since_time = 0;
    bool before_given = false;
    calendar_time before_time = 0;
};

// What get_date_modifier made of a value.
struct [[nodiscard]] date_reading {
    bool faulty = false;                // refused: an error to count (never when quiet)
    run_step step = run_step::go_on();  // "/debug=date" reported it: the run ends with status 0
};

// Reads the value of "/since" or "/before" (kind) into value; quiet keeps
// its messages back. When debug is date, a date/time string that parses is
// reported and the run ends.
date_reading get_date_modifier(argument_reader& args, bool quiet, date_kind kind, debug_report debug,
                               calendar_time& value);

// get_date_modifier for the bound kind of window: the bound is given, its
// time read into it.
date_reading read_window_bound(argument_reader& args, bool quiet, date_kind kind, debug_report debug,
                               date_window& window);

// Parses a date/time string into tm (which holds the defaults on entry).
// Returns false when it is rejected (message receives the error text).
[[nodiscard]] bool parse_date_time(const std::string& text, std::tm& tm, std::string& message);

// Counts the characters of a number at the start of token; after receives
// the first character after them.
int scan_number(const char* token, const char** after);

// Local-time conversion used for every compared value; FAILED_TIME on failure.
calendar_time make_calendar_time(std::tm& tm);

calendar_time file_time_value(std::uint16_t date, std::uint16_t time);

// True when the window passes the entry over (before since, or at/after before).
bool outside_date_window(const date_window& window, std::uint16_t date, std::uint16_t time);

std::string format_file_date(std::uint16_t date);  // "%2d-%s-%d", 11 characters
std::string format_file_time(std::uint16_t time);  // "%2d:%.2d", 5 characters

// "Wed Dec 18 04:00:00 1991" (24 characters) of a calendar time value.
std::string format_calendar_time(calendar_time value);

}  // namespace toolkit
