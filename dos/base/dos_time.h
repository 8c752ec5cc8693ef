// Conversion of host times into DOS packed dates and times.
#pragma once

#include <cstdint>
#include <ctime>

namespace dos {

// Local time of t as DOS packed date and time; before 1980 gives
// 1-Jan-1980 00:00, after 2107 gives 31-Dec-2107 23:59:58; seconds rounded
// down to even.
void to_dos_date_time(std::time_t t, std::uint16_t& date, std::uint16_t& time);

// The same conversion, remembering the last time it converted: the files of
// one directory often carry the same modification second, which is then
// converted once.
class dos_time_converter {
public:
    void convert(std::time_t t, std::uint16_t& date, std::uint16_t& time) {
        if (!known_ || t != last_) {
            to_dos_date_time(t, date_, time_);
            last_ = t;
            known_ = true;
        }
        date = date_;
        time = time_;
    }

private:
    std::time_t last_ = 0;
    std::uint16_t date_ = 0;
    std::uint16_t time_ = 0;
    bool known_ = false;
};

}  // namespace dos
