#include "foundation/Qorvstrings.h"

#include "foundation/Qorvtextdecoder.h"
#include "foundation/platform/Qorviconv.h"

#include <locale.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cwctype>
#include <iterator>
#include <limits>

namespace CQorvStrings {

namespace {

std::atomic<int> g_AnsiCodePage{936};

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Decodes one code point at `i` and advances `i`; malformed input gives U+FFFD and one byte.
char32_t DecodeAt(std::string_view s, size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  size_t length;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + length > s.size()) {
    ++i;
    return kReplacement;
  }
  for (size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(s[i + k]);
    if (!IsContinuation(byte)) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (byte & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u32string DecodeAll(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out += DecodeAt(s, i);
  return out;
}

std::string EncodeAll(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (const char32_t cp : cps) AppendUtf8(out, cp);
  return out;
}

// The first UTF-16 code unit of a code point.
char32_t FirstUnit(char32_t cp) {
  return cp < 0x10000 ? cp : 0xD800 + ((cp - 0x10000) >> 10);
}

int Sign(long long v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// UTF-8 byte order is code-point order; it differs from UTF-16 order only between a character
// of U+E000..U+FFFF and one beyond the Basic Multilingual Plane, which is fixed up here.
template <typename Fold>
int CompareUtf16Order(std::string_view a, std::string_view b, Fold fold) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && fold(a[i]) == fold(b[i])) ++i;
  if (i == n) return Sign(static_cast<long long>(a.size()) - static_cast<long long>(b.size()));
  // An ASCII byte orders by its folded value, and before every byte of a longer sequence.
  const auto fa = static_cast<unsigned char>(fold(a[i]));
  const auto fb = static_cast<unsigned char>(fold(b[i]));
  if (fa < 0x80 || fb < 0x80) return fa < fb ? -1 : 1;
  size_t start = i;
  while (start > 0 && IsContinuation(static_cast<unsigned char>(a[start]))) --start;
  size_t ia = start, ib = start;
  const char32_t ca = DecodeAt(a, ia), cb = DecodeAt(b, ib);
  if (ca != cb && ca != kReplacement && cb != kReplacement) {
    const char32_t ua = FirstUnit(ca), ub = FirstUnit(cb);
    if (ua != ub) return ua < ub ? -1 : 1;
    return ca < cb ? -1 : 1;
  }
  return fa < fb ? -1 : 1;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, unsigned char byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

char32_t LowerCodePoint(char32_t cp) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  if (!utf8) return cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
}

size_t FindSeparator(std::string_view rest, const std::vector<std::string>& separators,
                     size_t& length) {
  for (const auto& separator : separators) {
    if (separator.empty()) continue;
    const size_t at = rest.find(separator);
    if (at != std::string_view::npos) {
      length = separator.size();
      return at;
    }
  }
  return std::string_view::npos;
}

// "chr(n)" becomes two hexadecimal digits; an unclosed "chr(" stays as it is.
std::string ExpandChrCalls(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const bool isChr = i + 4 <= text.size() && SameTextAscii(text.substr(i, 4), "chr(");
    const size_t close = isChr ? text.find(')', i + 4) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out += text[i++];
      continue;
    }
    int64_t number = -1;
    if (TryParseInt64(Trim(text.substr(i + 4, close - i - 4)), number) && number >= 0 &&
        number <= 255)
      AppendHex(out, static_cast<unsigned char>(number));
    i = close + 1;
  }
  return out;
}

// Apostrophes switch literal mode, in which every byte becomes two hexadecimal digits.
std::string ExpandLiterals(std::string_view text) {
  std::string out;
  bool literal = false;
  for (const char c : text) {
    if (c == '\'') {
      if (!out.empty() && out.back() == '\\')
        out.back() = '\'';
      else
        literal = !literal;
    } else if (literal) {
      AppendHex(out, static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void SetAnsiCodePage(int codePage) {
  g_AnsiCodePage = codePage;
}

int GetAnsiCodePage() {
  return g_AnsiCodePage;
}

bool ToCodePage(int codePage, std::string_view text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  if (codePage == kAnsiCodePage) codePage = GetAnsiCodePage();
  if (codePage == kUtf8CodePage) {
    out = FromUtf8(text);
    return true;
  }
  if (!QorvPlatform::EncodeFromUtf8(codePage, text, out)) {
    out.clear();
    return false;
  }
  return true;
}

bool FromCodePage(int codePage, std::string_view bytes, std::string& out) {
  CQorvTextDecoder decoder(codePage);
  return decoder.Decode(bytes, out);
}

std::string ToAnsi(std::string_view text) {
  std::string out;
  ToCodePage(kAnsiCodePage, text, out);
  return out;
}

std::string FromAnsi(std::string_view bytes) {
  std::string out;
  FromCodePage(kAnsiCodePage, bytes, out);
  return out;
}

std::string FromUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) AppendUtf8(out, DecodeAt(bytes, i));
  return out;
}

std::string AnsiToUtf8(std::string_view bytes) {
  return FromAnsi(bytes);
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = DecodeAt(text, i);
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string FromUtf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

size_t Utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) units += DecodeAt(text, i) < 0x10000 ? 1 : 2;
  return units;
}

std::string LowBytes(std::string_view text) {
  std::string out;
  for (const char16_t unit : ToUtf16(text)) out += static_cast<char>(unit & 0xFF);
  return out;
}

std::string StringOfByte(char byte, int count) {
  return count > 0 ? std::string(static_cast<size_t>(count), byte) : std::string();
}

namespace {

bool IsControlChar(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

}  // namespace

bool HasControlChars(std::string_view text) {
  return std::any_of(text.begin(), text.end(), IsControlChar);
}

std::string RemoveControlChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(out),
               [](char c) { return !IsControlChar(c); });
  return out;
}

int Pos(std::string_view text, std::string_view sub) {
  const std::u16string units = ToUtf16(text);
  const size_t at = units.find(ToUtf16(sub));
  return at == std::u16string::npos ? 0 : static_cast<int>(at) + 1;
}

std::string Copy(std::string_view text, int start, int count) {
  if (start < 0 || count < 1) return {};
  const std::u16string units = ToUtf16(text);
  if (static_cast<size_t>(start) >= units.size()) return {};
  return FromUtf16(std::u16string_view(units).substr(start, count));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

int CompareOrdinal(std::string_view a, std::string_view b) {
  return CompareUtf16Order(a, b, [](char c) { return c; });
}

int CompareIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return CompareUtf16Order(a, b, FoldAscii);
}

int ComparePrefix(std::string_view a, std::string_view b, size_t n) {
  const std::u16string ua = ToUtf16(a).substr(0, n), ub = ToUtf16(b).substr(0, n);
  return Sign(ua.compare(ub));
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareIgnoreAsciiCase(a, b) == 0;
}

std::string Trim(std::string_view text) {
  return std::string(TrimView(text));
}

std::string_view TrimView(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

std::string ReplaceAll(bool caseSensitive, std::string_view text, std::string_view oldText,
                       std::string_view newText) {
  if (oldText.empty()) return std::string(text);
  if (caseSensitive) {
    std::string out;
    size_t from = 0;
    for (size_t at; (at = text.find(oldText, from)) != std::string_view::npos;) {
      out.append(text.substr(from, at - from)).append(newText);
      from = at + oldText.size();
    }
    return out.append(text.substr(from));
  }
  // Search lower-cased code points so that positions map back one to one.
  const std::u32string original = DecodeAll(text);
  std::u32string lowered = original, needle = DecodeAll(oldText);
  for (char32_t& cp : lowered) cp = LowerCodePoint(cp);
  for (char32_t& cp : needle) cp = LowerCodePoint(cp);
  std::string out;
  size_t from = 0;
  for (size_t at; (at = lowered.find(needle, from)) != std::u32string::npos;) {
    out += EncodeAll(std::u32string_view(original).substr(from, at - from));
    out.append(newText);
    from = at + needle.size();
  }
  return out + EncodeAll(std::u32string_view(original).substr(from));
}

int SplitText(std::string_view text, const std::vector<std::string>& separators,
              std::vector<std::string>& list) {
  list.clear();
  if (text.empty()) return 0;
  std::string_view rest = text;
  for (;;) {
    size_t length = 0;
    const size_t at = FindSeparator(rest, separators, length);
    if (at == std::string_view::npos) {
      list.emplace_back(rest);
      break;
    }
    if (at > 0) list.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + length);
  }
  return static_cast<int>(list.size());
}

int SplitText(std::string_view text, std::string_view separator, std::vector<std::string>& list) {
  return SplitText(text, std::vector<std::string>{std::string(separator)}, list);
}

size_t FindOutsideQuotes(std::string_view text, std::string_view sub) {
  if (sub.empty()) return std::string_view::npos;
  bool quoted = false;
  size_t i = 0;
  const auto at = [&](std::string_view piece) { return text.substr(i, piece.size()) == piece; };
  while (i < text.size()) {
    if (quoted) {
      if (at("\\\\") || at("\\\"")) {
        i += 2;
        continue;
      }
      if (text[i] == '"') quoted = false;
      ++i;
      continue;
    }
    if (at("/*")) {
      const size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close + 2;
      continue;
    }
    if (at("'\"'")) {
      i += 3;
      continue;
    }
    if (at("'\\\\'") || at("'\\\"'")) {
      i += 4;
      continue;
    }
    if (at(sub)) return i;
    if (text[i] == '"') quoted = true;
    ++i;
  }
  return std::string_view::npos;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      const char* replacement = nullptr;
      switch (next) {
        case 'r':
          replacement = "\r";
          break;
        case 'n':
          replacement = "\n";
          break;
        case '\\':
          replacement = "\\";
          break;
        case '"':
          replacement = "\"";
          break;
        case '\'':
          replacement = "'";
          break;
        default:
          break;
      }
      if (replacement) {
        out += replacement;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string FlattenLines(std::string_view text, bool trim) {
  std::string out = ReplaceAll(true, text, "\r\n", " ");
  out = ReplaceAll(true, out, "\r", " ");
  out = ReplaceAll(true, out, "\n", " ");
  if (!trim) return out;
  const size_t begin = out.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return out.substr(begin, out.find_last_not_of(' ') - begin + 1);
}

std::string BytesToHex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char byte : bytes) AppendHex(out, static_cast<unsigned char>(byte));
  return out;
}

std::string HexToBytes(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (!IsHexDigit(hex[i]) || !IsHexDigit(hex[i + 1])) break;
    out += static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
  }
  return out;
}

std::string PadText(int codePage, std::string_view text, int width, bool padAfter, bool padBefore,
                    char fill) {
  std::string bytes;
  if (!ToCodePage(codePage, text, bytes)) return std::string(text);
  const int length = static_cast<int>(bytes.size());
  if (length >= width || width <= 0 || (!padAfter && !padBefore)) return std::string(text);
  const int missing = width - length;
  int before = 0;
  if (padAfter && padBefore)
    before = missing / 2;
  else if (padBefore)
    before = missing;
  const std::string padded =
      std::string(before, fill) + bytes + std::string(missing - before, fill);
  std::string out;
  FromCodePage(codePage, padded, out);
  return out;
}

std::string CommandTextToBytes(std::string_view command) {
  const std::string hex = ExpandLiterals(ExpandChrCalls(command));
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    if (IsHexDigit(hex[i]) && IsHexDigit(hex[i + 1]))
      out += static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
  return out;
}

bool TryParseInt64(std::string_view text, int64_t& value) {
  std::string_view digits = TrimView(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return false;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size();
}

bool TryParseFloat(std::string_view text, double& value) {
  std::string_view number = TrimView(text);
  if (number.empty()) return false;
  for (const char c : number)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
      return false;
  if (number.front() == '+') {
    number.remove_prefix(1);
    if (number.empty() || number.front() == '-' || number.front() == '+') return false;
  }
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  return error == std::errc() && end == number.data() + number.size() && std::isfinite(value);
}

int64_t TextToInt64(std::string_view text, int64_t defaultValue) {
  if (text.find('.') != std::string_view::npos) {
    double value = 0;
    if (!TryParseFloat(text, value)) return defaultValue;
    const double truncated = std::trunc(value);
    if (truncated < -9.2e18 || truncated > 9.2e18) return defaultValue;
    return static_cast<int64_t>(truncated);
  }
  int64_t value = 0;
  return TryParseInt64(text, value) ? value : defaultValue;
}

int32_t TextToInt(std::string_view text, int32_t defaultValue) {
  const int64_t value = TextToInt64(text, static_cast<int64_t>(INT32_MAX) + 1);
  if (value < INT32_MIN || value > INT32_MAX) return defaultValue;
  return static_cast<int32_t>(value);
}

double TextToFloat(std::string_view text, double defaultValue) {
  double value = 0;
  return TryParseFloat(text, value) ? value : defaultValue;
}

std::string FloatToText(double value) {
  if (value == 0) return "0";
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  const size_t e = text.find('e');
  if (e == std::string::npos) return text;
  // 1e+20 is written 1E20 and 1e-05 is written 1E-5.
  std::string mantissa = text.substr(0, e), exponent = text.substr(e + 1);
  std::string sign = exponent[0] == '-' ? "-" : "";
  exponent.erase(0, exponent.find_first_not_of("+-"));
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return mantissa + "E" + sign + exponent;
}

std::string UrlEncode(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      AppendHex(out, byte);
    }
  }
  return out;
}

}  // namespace CQorvStrings
