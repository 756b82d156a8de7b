#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A value for a statement parameter. Texts, long texts and date-times are bound as text, bytes
// as a blob; an unset parameter is bound as NULL.
class CQorvTSqlValue {
 public:
  enum class EKind { Null, Int64, Float, DateTime, Text, Memo, Bytes };

  CQorvTSqlValue() = default;
  static CQorvTSqlValue FromInt64(int64_t value);
  static CQorvTSqlValue FromFloat(double value);
  // Days since 1899-12-30 with the time of day as the fraction.
  static CQorvTSqlValue FromDateTime(double value);
  static CQorvTSqlValue FromText(std::string_view text);
  static CQorvTSqlValue FromMemo(std::string_view text);
  static CQorvTSqlValue FromBytes(const void* bytes, size_t length);

  EKind Kind() const { return m_Kind; }
  int64_t AsInt64() const { return m_Int; }
  double AsFloat() const { return m_Float; }
  // The text, the bytes, or the stored form of a date-time.
  const std::string& AsText() const { return m_Text; }

 private:
  EKind m_Kind = EKind::Null;
  int64_t m_Int = 0;
  double m_Float = 0;
  std::string m_Text;
};

// Date-times are stored as "yyyy-mm-dd hh:nn:ss.zzz" so that they sort and compare as text in
// SQL, and read back from that form, from "yyyy-mm-dd", "yyyy-mm-dd hh:nn" and
// "yyyy-mm-dd hh:nn:ss" (a "T" may separate date and time).
std::string QorvSqlDateTimeText(double value);
bool QorvParseSqlDateTime(std::string_view text, double& value);
