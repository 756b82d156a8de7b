#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text functions. Text is UTF-8 in std::string; where a result depends on UTF-16 code units
// (positions, lengths, ordinal order) the function works in those units. 8-bit text in a code
// page is also held in std::string. Code page 0 is the "ANSI" code page (SetAnsiCodePage,
// default 936) and 65001 is UTF-8.
namespace CQorvStrings {

constexpr int kAnsiCodePage = 0;
constexpr int kUtf8CodePage = 65001;

void SetAnsiCodePage(int codePage);
int GetAnsiCodePage();

// Code pages. Characters without an exact mapping become '?'. A failed conversion (an unknown
// code page) leaves `out` empty.
bool ToCodePage(int codePage, std::string_view text, std::string& out);
bool FromCodePage(int codePage, std::string_view bytes, std::string& out);
std::string ToAnsi(std::string_view text);
std::string FromAnsi(std::string_view bytes);
// Valid UTF-8 of the text: malformed sequences become U+FFFD.
std::string FromUtf8(std::string_view bytes);
std::string AnsiToUtf8(std::string_view bytes);

// UTF-16 views of the text.
std::u16string ToUtf16(std::string_view text);
std::string FromUtf16(std::u16string_view units);
size_t Utf16Length(std::string_view text);
// The low byte of every UTF-16 code unit.
std::string LowBytes(std::string_view text);
std::string StringOfByte(char byte, int count);
// Control bytes are 0 to 31 (C0) and 127 (DEL).
bool HasControlChars(std::string_view text);
std::string RemoveControlChars(std::string_view text);

// 1-based position of `sub` in code units; 0 when absent.
int Pos(std::string_view text, std::string_view sub);
// `count` code units from the 0-based `start`; empty when start lies beyond the text or
// count < 1.
std::string Copy(std::string_view text, int start, int count);
bool StartsWith(std::string_view text, std::string_view prefix);

// Ordinal comparison in UTF-16 code-unit order; -1, 0 or 1.
int CompareOrdinal(std::string_view a, std::string_view b);
// As CompareOrdinal, folding only the letters A to Z.
int CompareIgnoreAsciiCase(std::string_view a, std::string_view b);
// Compares at most n code units.
int ComparePrefix(std::string_view a, std::string_view b, size_t n);

std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);
// Spaces and control characters removed at both ends.
std::string Trim(std::string_view text);
// The same, as a view into `text`.
std::string_view TrimView(std::string_view text);

std::string ReplaceAll(bool caseSensitive, std::string_view text, std::string_view oldText,
                       std::string_view newText);
// Leading and repeated separators give no empty pieces; a trailing one gives an empty last
// piece.
int SplitText(std::string_view text, std::string_view separator, std::vector<std::string>& list);
// Each search uses the first separator of the list that occurs anywhere in the rest.
int SplitText(std::string_view text, const std::vector<std::string>& separators,
              std::vector<std::string>& list);
// Byte offset of `sub` outside /* */ comments and double-quoted runs; npos when absent.
size_t FindOutsideQuotes(std::string_view text, std::string_view sub);
std::string Unescape(std::string_view text);
std::string FlattenLines(std::string_view text, bool trim);
std::string BytesToHex(std::string_view bytes);
// Stops at the first pair that is not hexadecimal.
std::string HexToBytes(std::string_view hex);

// Pads to `width` bytes in the code page; never truncates. Both flags centre the text.
std::string PadText(int codePage, std::string_view text, int width, bool padAfter, bool padBefore,
                    char fill);
// Printer command text ("chr(27)'A'", "1B41") to bytes.
std::string CommandTextToBytes(std::string_view command);

// Numbers. Number texts always use "." whatever the user's locale.
int32_t TextToInt(std::string_view text, int32_t defaultValue);
int64_t TextToInt64(std::string_view text, int64_t defaultValue);
// A plain decimal integer; false for anything else.
bool TryParseInt64(std::string_view text, int64_t& value);
double TextToFloat(std::string_view text, double defaultValue);
bool TryParseFloat(std::string_view text, double& value);
// General form with 15 significant digits: 0.1, 7.99, 1E20, 1E-5.
std::string FloatToText(double value);

// Letters, digits and "-._~" kept, space as "+", every other byte as %XX.
std::string UrlEncode(std::string_view utf8);

}  // namespace CQorvStrings
