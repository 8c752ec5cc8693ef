// The date and time of day, local time.
#include <sys/time.h>
#include <time.h>

#include "dos/dos.h"

namespace dos {

time_of_day get_time() {
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    struct tm local {};
    const time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    time_of_day out;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    // Microseconds become hundredths by truncating, never rounding: 456789 µs / 10000 gives 45, so
    // the value stays within 0 to 99.
    out.hundredths = static_cast<int>(now.tv_usec / 10000);
    return out;
}

// Reads the clock again on its own, so a date taken here and a time from get_time can straddle a
// second boundary.
std::tm get_date_time() {
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    return local;
}

}  // namespace dos
