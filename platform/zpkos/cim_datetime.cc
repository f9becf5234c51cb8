/*
 * Holds the eight fields of a CIM datetime and formats them as its fixed-width text.
 */
#include "platform/zpkos/cim_datetime.h"

#include <cstdio>
#include <cstdlib>

namespace NORXZPK20 {

TCIMDateTime::TCIMDateTime(int year, int month, int day, int hour, int minute, int second,
                           int microsecond, int utcOffsetMinutes)
    : year_(year), month_(month), day_(day), hour_(hour), minute_(minute), second_(second),
      microsecond_(microsecond), utcOffsetMinutes_(utcOffsetMinutes) {}

std::string TCIMDateTime::ToString() const {
  char text[64];
  // Each field is reduced modulo its width before printing, and the offset is printed as a sign
  // plus a three-digit magnitude. For example, an offset of -60 prints as "-060" and year 2026 as
  // "2026".
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d.%06d%c%03d", year_ % 10000,
                month_ % 100, day_ % 100, hour_ % 100, minute_ % 100, second_ % 100,
                microsecond_ % 1000000, utcOffsetMinutes_ < 0 ? '-' : '+',
                std::abs(utcOffsetMinutes_) % 1000);
  return text;
}

}  // namespace NORXZPK20
