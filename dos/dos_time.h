// Conversion of host times into DOS packed dates and times.
#pragma once

#include <cstdint>
#include <ctime>

namespace dos {

// Local time of t as DOS packed date and time; before 1980 gives
// 1-Jan-1980 00:00, after 2107 gives 31-Dec-2107 23:59:58; seconds rounded
// down to even.
void to_dos_date_time(std::time_t t, std::uint16_t& date, std::uint16_t& time);

}  // namespace dos
