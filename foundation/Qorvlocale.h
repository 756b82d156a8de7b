#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

// A message key is an owner name, "->" and the English text. Translate looks the key up in the
// table of the calling thread's language; without an entry it shows the text after the first "->"
// (or the key itself when it has no arrow).
std::string Translate(std::string_view key);

// One argument of a formatted message.
class CQorvFormatArg {
 public:
  CQorvFormatArg(const char* text) : m_Value(std::string(text ? text : "")) {}  // NOLINT
  CQorvFormatArg(std::string_view text) : m_Value(std::string(text)) {}         // NOLINT
  CQorvFormatArg(const std::string& text) : m_Value(text) {}                    // NOLINT
  template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  CQorvFormatArg(T value)  // NOLINT
      : m_Value(std::is_signed_v<T> ? Value(static_cast<int64_t>(value))
                                    : Value(static_cast<uint64_t>(value))) {}
  CQorvFormatArg(double value) : m_Value(value) {}  // NOLINT

  std::string AsText() const;
  std::string AsSigned() const;
  std::string AsUnsigned() const;
  std::string AsFloat() const;

 private:
  using Value = std::variant<std::string, int64_t, uint64_t, double>;
  Value m_Value;
};

// The printf subset: %s, %d, %ld, %u, %f, %lf and %%; a "%" before anything else is copied.
// Arguments are taken in order; a directive without an argument left is copied as it is.
std::string FormatMessageText(std::string_view pattern, std::initializer_list<CQorvFormatArg> args);

template <typename... Args>
std::string TranslateFormat(std::string_view key, const Args&... args) {
  return FormatMessageText(Translate(key), {CQorvFormatArg(args)...});
}

namespace CQorvLocale {

// Loads install root + "lang/" + fileName into the table of `id` (later entries win).
bool LoadLanguageFile(const std::string& id, const std::string& fileName, std::string& error);
// Reads the language id from "lang.cfg" in the data folder (copied from "lang.default.cfg"
// when missing), sets it for the process and the calling thread, and loads the library's
// Chinese texts.
bool LoadLanguageSettings(std::string& error);
void SetLanguage(const std::string& id);
void SetThreadLanguage(const std::string& id);
std::string GetLanguage();
// 936 for "chs", 0 (ANSI) for "enu", 65001 otherwise.
int GetLanguageCodePage();
// Frees every table and thread id; runs once.
void ReleaseLanguages();

}  // namespace CQorvLocale
