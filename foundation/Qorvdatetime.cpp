#include "foundation/Qorvdatetime.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvmath.h"
#include "foundation/Qorvstrings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace CQorvAppUtil {

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

// `value` in `width` digits, zero-padded (a negative or wider one as printf writes it). Bills
// are sent and stored by the hundred thousand, so this avoids printf's cost for every field.
void AppendDigits(std::string& out, int value, int width) {
  constexpr int kLimits[] = {1, 10, 100, 1000, 10000};
  if (value < 0 || value >= kLimits[width]) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    out += buffer;
    return;
  }
  char digits[4];
  for (int i = width - 1; i >= 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
  out.append(digits, static_cast<size_t>(width));
}

// The next field of ParseDateTime: the text up to any of `stops` (exclusive).
int TakeField(std::string_view text, size_t& i, std::string_view stops) {
  const size_t end = std::min(text.find_first_of(stops, i), text.size());
  const int value = CQorvStrings::TextToInt(text.substr(i, end - i), 0);
  i = end < text.size() ? end + 1 : end;
  return value;
}

std::string JoinDurationParts(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + " " + second;
}

std::string DurationPart(const char* key, int64_t value) {
  return value != 0 ? TranslateFormat(key, static_cast<int32_t>(value)) : std::string();
}

}  // namespace

bool EncodeDate(int year, int month, int day, double& value) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > CQorvMath::DaysInMonth(year, month))
    return false;
  value = static_cast<double>(DaysFromCivil(year, month, day) - kEpochDays);
  return true;
}

bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                    double& value) {
  double date = 0;
  if (!EncodeDate(year, month, day, date)) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    return false;
  const double time =
      static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMsPerDay;
  value = date >= 0 ? date + time : date - time;
  return true;
}

DateTimeParts DecodeDateTime(double value) {
  int64_t days = static_cast<int64_t>(std::trunc(value));
  int64_t ms = std::llround(std::fabs(value - static_cast<double>(days)) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounding reached midnight
    ms -= kMsPerDay;
    days += value >= 0 ? 1 : -1;
  }
  DateTimeParts parts;
  CivilFromDays(days + kEpochDays, parts.year, parts.month, parts.day);
  parts.hour = static_cast<int>(ms / 3600000);
  parts.minute = static_cast<int>(ms / 60000 % 60);
  parts.second = static_cast<int>(ms / 1000 % 60);
  parts.millisecond = static_cast<int>(ms % 1000);
  return parts;
}

double DateOf(double value) {
  const DateTimeParts parts = DecodeDateTime(value);
  double date = 0;
  EncodeDate(parts.year, parts.month, parts.day, date);
  return date;
}

bool ParseCompactDateTime(std::string_view text, double& value) {
  value = 0;
  const std::string trimmed = CQorvStrings::Trim(text);
  const auto field = [&](size_t at, size_t length) {
    return CQorvStrings::TextToInt(std::string_view(trimmed).substr(at, length), 0);
  };
  bool ok = false;
  switch (trimmed.size()) {
    case 4:
      ok = EncodeDateTime(field(0, 4), 1, 1, 0, 0, 0, 0, value);
      break;
    case 8:
      ok = EncodeDateTime(field(0, 4), field(4, 2), field(6, 2), 0, 0, 0, 0, value);
      break;
    case 14:
      ok = EncodeDateTime(field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2),
                          field(12, 2), 0, value);
      break;
    default:
      break;
  }
  if (!ok) value = 0;
  return ok;
}

double ParseDateTime(std::string_view text) {
  size_t i = 0;
  int year = TakeField(text, i, "-/");
  int month = i < text.size() ? TakeField(text, i, "-/") : 0;
  int day = i < text.size() ? TakeField(text, i, " ") : 0;
  int hour = i < text.size() ? TakeField(text, i, ":") : 0;
  int minute = i < text.size() ? TakeField(text, i, ":") : 0;
  int second = i < text.size() ? CQorvStrings::TextToInt(text.substr(i, 2), 0) : 0;
  year = std::max(year, 1899);
  month = std::clamp(month, 1, 12);
  day = std::clamp(day, 1, 31);
  hour = std::min(hour, 23);
  minute = std::min(minute, 59);
  second = std::min(second, 59);
  double value = 0;
  return EncodeDateTime(year, month, day, hour, minute, second, 0, value) ? value : 0;
}

std::string FormatDateTime(std::string_view format, double value) {
  const DateTimeParts p = DecodeDateTime(value);
  std::string out;
  out.reserve(format.size() + 4);
  for (size_t i = 0; i < format.size();) {
    const std::string_view rest = format.substr(i);
    if (rest.starts_with("yyyy")) {
      AppendDigits(out, p.year, 4);
      i += 4;
    } else if (rest.starts_with("zzz")) {
      AppendDigits(out, p.millisecond, 3);
      i += 3;
    } else if (rest.starts_with("yy")) {
      AppendDigits(out, p.year % 100, 2);
      i += 2;
    } else if (rest.starts_with("mm") || rest.starts_with("dd") || rest.starts_with("hh") ||
               rest.starts_with("nn") || rest.starts_with("ss")) {
      const char token = rest[0];
      AppendDigits(out,
                   token == 'm'   ? p.month
                   : token == 'd' ? p.day
                   : token == 'h' ? p.hour
                   : token == 'n' ? p.minute
                                  : p.second,
                   2);
      i += 2;
    } else {
      out += format[i++];
    }
  }
  return out;
}

std::string DateToText(double value) {
  return FormatDateTime("yyyy-mm-dd", value);
}

std::string NowText(const IQorvClock& clock) {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss", clock.Now());
}

double SameDayPreviousMonth(double value) {
  const DateTimeParts p = DecodeDateTime(value);
  const int year = p.month == 1 ? p.year - 1 : p.year;
  const int month = p.month == 1 ? 12 : p.month - 1;
  return value - CQorvMath::DaysInMonth(year, month);
}

double SameDayNextMonth(double value) {
  const DateTimeParts p = DecodeDateTime(value);
  return value + CQorvMath::DaysInMonth(p.year, p.month);
}

std::string DurationText(int64_t seconds) {
  std::string text = DurationPart("CQorvAppUtil->%d Hour(s)", seconds / 3600);
  text = JoinDurationParts(text, DurationPart("CQorvAppUtil->%d Minute(s)", seconds / 60 % 60));
  return JoinDurationParts(text, DurationPart("CQorvAppUtil->%d Second(s)", seconds % 60));
}

std::string LongDurationText(int64_t seconds) {
  std::string text = DurationPart("CQorvStrings->%d Days", seconds / 86400);
  text = JoinDurationParts(text, DurationPart("CQorvStrings->%d Hours", seconds / 3600 % 24));
  text = JoinDurationParts(text, DurationPart("CQorvStrings->%d Minutes", seconds / 60 % 60));
  return JoinDurationParts(text, DurationPart("CQorvStrings->%d Seconds", seconds % 60));
}

}  // namespace CQorvAppUtil
