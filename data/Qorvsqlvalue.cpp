#include "data/Qorvsqlvalue.h"

#include "foundation/Qorvdatetime.h"

namespace {

// Reads exactly `width` digits at `pos`.
bool TakeDigits(std::string_view text, size_t pos, size_t width, int& value) {
  if (pos + width > text.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool SeparatorAt(std::string_view text, size_t pos, std::string_view allowed) {
  return pos < text.size() && allowed.find(text[pos]) != std::string_view::npos;
}

}  // namespace

CQorvTSqlValue CQorvTSqlValue::FromInt64(int64_t value) {
  CQorvTSqlValue result;
  result.m_Kind = EKind::Int64;
  result.m_Int = value;
  return result;
}

CQorvTSqlValue CQorvTSqlValue::FromFloat(double value) {
  CQorvTSqlValue result;
  result.m_Kind = EKind::Float;
  result.m_Float = value;
  return result;
}

CQorvTSqlValue CQorvTSqlValue::FromDateTime(double value) {
  CQorvTSqlValue result;
  result.m_Kind = EKind::DateTime;
  result.m_Float = value;
  result.m_Text = QorvSqlDateTimeText(value);
  return result;
}

CQorvTSqlValue CQorvTSqlValue::FromText(std::string_view text) {
  CQorvTSqlValue result;
  result.m_Kind = EKind::Text;
  result.m_Text = text;
  return result;
}

CQorvTSqlValue CQorvTSqlValue::FromMemo(std::string_view text) {
  CQorvTSqlValue result = FromText(text);
  result.m_Kind = EKind::Memo;
  return result;
}

CQorvTSqlValue CQorvTSqlValue::FromBytes(const void* bytes, size_t length) {
  CQorvTSqlValue result;
  result.m_Kind = EKind::Bytes;
  if (bytes && length) result.m_Text.assign(static_cast<const char*>(bytes), length);
  return result;
}

std::string QorvSqlDateTimeText(double value) {
  return CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value);
}

bool QorvParseSqlDateTime(std::string_view text, double& value) {
  CQorvAppUtil::DateTimeParts p;
  if (!TakeDigits(text, 0, 4, p.year) || !SeparatorAt(text, 4, "-") ||
      !TakeDigits(text, 5, 2, p.month) || !SeparatorAt(text, 7, "-") ||
      !TakeDigits(text, 8, 2, p.day))
    return false;
  size_t end = 10;
  if (text.size() > end) {
    if (!SeparatorAt(text, 10, " T") || !TakeDigits(text, 11, 2, p.hour) ||
        !SeparatorAt(text, 13, ":") || !TakeDigits(text, 14, 2, p.minute))
      return false;
    end = 16;
    if (text.size() > end) {
      if (!SeparatorAt(text, 16, ":") || !TakeDigits(text, 17, 2, p.second)) return false;
      end = 19;
    }
    if (text.size() > end) {
      if (!SeparatorAt(text, 19, ".") || !TakeDigits(text, 20, 3, p.millisecond)) return false;
      end = 23;
    }
  }
  return end == text.size() &&
         CQorvAppUtil::EncodeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second,
                                      p.millisecond, value);
}
