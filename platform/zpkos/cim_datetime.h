#pragma once
// A point in local time in the CIM datetime form
// "yyyymmddhhmmss.mmmmmmsutc" (utc: offset from UTC in minutes, with sign).

#include <cstdint>
#include <string>

namespace NORXZPK20 {

class TCIMDateTime {
 public:
  TCIMDateTime() = default;
  TCIMDateTime(int year, int month, int day, int hour, int minute, int second,
               int microsecond = 0, int utcOffsetMinutes = 0);

  int GetYear() const { return year_; }
  int GetMonth() const { return month_; }
  int GetDay() const { return day_; }
  int GetHour() const { return hour_; }
  int GetMinute() const { return minute_; }
  int GetSecond() const { return second_; }
  int GetMicrosecond() const { return microsecond_; }
  int GetUTCOffset() const { return utcOffsetMinutes_; }

  // "20261215031743.123456+060": always 25 characters, digits only apart from
  // the dot and the sign, so it is safe in file names.
  std::string ToString() const;

  friend bool operator==(const TCIMDateTime&, const TCIMDateTime&) = default;

 private:
  int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0;
  int microsecond_ = 0, utcOffsetMinutes_ = 0;
};

}  // namespace NORXZPK20
