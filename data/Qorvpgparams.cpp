#include "data/Qorvpgparams.h"

#include "foundation/Qorvstrings.h"

#include <cctype>

namespace {

bool IsNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsNamePart(char c) {
  return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

// The end of the quoted run opening at `at` ('...', E'...' or "..."); npos when it is open.
size_t QuotedEnd(std::string_view sql, size_t at, bool backslashEscapes) {
  const char quote = sql[at];
  for (size_t i = at + 1; i < sql.size(); ++i) {
    if (backslashEscapes && sql[i] == '\\') {
      ++i;
    } else if (sql[i] == quote) {
      if (i + 1 < sql.size() && sql[i + 1] == quote) {
        ++i;  // a doubled quote stands for itself
        continue;
      }
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The end of a "/* */" comment, which nests; npos when it is open.
size_t BlockCommentEnd(std::string_view sql, size_t at) {
  int depth = 0;
  for (size_t i = at; i + 1 < sql.size(); ++i) {
    if (sql[i] == '/' && sql[i + 1] == '*') {
      ++depth;
      ++i;
    } else if (sql[i] == '*' && sql[i + 1] == '/') {
      ++i;
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

// The end of a dollar-quoted body opening at `at` ("$tag$ ... $tag$"); 0 when `at` opens none,
// npos when the body is open.
size_t DollarQuotedEnd(std::string_view sql, size_t at) {
  size_t tagEnd = at + 1;
  while (tagEnd < sql.size() && IsNamePart(sql[tagEnd]) &&
         !(tagEnd == at + 1 && std::isdigit(static_cast<unsigned char>(sql[tagEnd]))))
    ++tagEnd;
  if (tagEnd >= sql.size() || sql[tagEnd] != '$') return 0;
  const std::string_view tag = sql.substr(at, tagEnd - at + 1);
  const size_t close = sql.find(tag, tagEnd + 1);
  return close == std::string_view::npos ? close : close + tag.size();
}

size_t NumberOf(std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (CQorvStrings::SameTextAscii(names[i], name)) return i + 1;
  names.emplace_back(name);
  return names.size();
}

}  // namespace

void QorvPgNumberParams(std::string_view sql, std::string& text, std::vector<std::string>& names) {
  text.clear();
  names.clear();
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    size_t end = i + 1;
    if (c == '\'' || c == '"') {
      const bool escapes = c == '\'' && i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                           (i < 2 || !IsNamePart(sql[i - 2]));
      end = QuotedEnd(sql, i, escapes);
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      end = sql.find('\n', i);
      if (end == std::string_view::npos) end = sql.size();
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      end = BlockCommentEnd(sql, i);
    } else if (c == '$' && (i == 0 || !IsNamePart(sql[i - 1]))) {
      end = DollarQuotedEnd(sql, i);
      if (end == 0) end = i + 1;
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      end = i + 2;
    } else if (c == ':' && i + 1 < sql.size() && IsNameStart(sql[i + 1])) {
      end = i + 1;
      while (end < sql.size() && IsNamePart(sql[end])) ++end;
      text += "$" + std::to_string(NumberOf(names, sql.substr(i + 1, end - i - 1)));
      i = end;
      continue;
    }
    // An open quote or comment runs to the end; the server reports it.
    if (end == std::string_view::npos) end = sql.size();
    text.append(sql.substr(i, end - i));
    i = end;
  }
}
