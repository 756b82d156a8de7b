#pragma once

#include "foundation/Qorvsystem.h"

#include <string>
#include <string_view>

// Date-times are doubles counting days since 1899-12-30 00:00 with the time of day as the
// fraction; before that day the integer part counts back and the fraction still adds time.
namespace CQorvAppUtil {

struct DateTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// False when the calendar rejects the date or time.
bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                    double& value);
bool EncodeDate(int year, int month, int day, double& value);
DateTimeParts DecodeDateTime(double value);
// The date part: the day at 00:00.
double DateOf(double value);
// The fields of a 4-, 8- or 14-digit text (yyyy, yyyymmdd, yyyymmddhhnnss).
bool ParseCompactDateTime(std::string_view text, double& value);
// Gateway times such as 2019-01-30 08:33:55; fields are clamped; 0 when the date is invalid.
double ParseDateTime(std::string_view text);
// Formats with the tokens yyyy, yy, mm, dd, hh, nn, ss, zzz; other characters are copied.
std::string FormatDateTime(std::string_view format, double value);
std::string DateToText(double value);
std::string NowText(const IQorvClock& clock = QorvSystemClock());
double SameDayPreviousMonth(double value);
double SameDayNextMonth(double value);
std::string DurationText(int64_t seconds);
std::string LongDurationText(int64_t seconds);

}  // namespace CQorvAppUtil
