/*
 * Packs a host time, read as local time, into DOS fields: date holds year-1980 in bits 9-15, month
 * in 5-8 and day in 0-4; time holds hour, minute and seconds/2. Years outside 1980-2107 are
 * clamped.
 */
#include "dos/base/dos_time.h"

#include <time.h>

namespace dos {

void to_dos_date_time(std::time_t t, std::uint16_t& date, std::uint16_t& time) {
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr || local.tm_year < 80) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    // tm_year counts from 1900, so 207 is 2107, the last year seven bits hold.
    if (local.tm_year > 207) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                      local.tm_mday);
    // A leap second (60) is held at 59.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
}

}  // namespace dos
