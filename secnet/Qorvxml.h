#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CQorvStream;

// The character sets an incoming XML document may come in.
enum class EQorvXmlCharset { Utf8, Utf16Le, Utf16Be, Ansi, Gbk, Big5 };

// One tinyxml2 document with charset detection on input and UTF-8 output. Text crosses as UTF-8.
// tinyxml2 knows only the five predefined entities and character references: a document type
// declaration is kept as it is, and no entity is ever expanded from it or read from a file.
class CQorvTinyXmlDoc {
 public:
  CQorvTinyXmlDoc();
  CQorvTinyXmlDoc(std::string_view encoding, bool compact);
  virtual ~CQorvTinyXmlDoc() = default;
  CQorvTinyXmlDoc(const CQorvTinyXmlDoc&) = delete;
  CQorvTinyXmlDoc& operator=(const CQorvTinyXmlDoc&) = delete;

  // Compact: printing without indentation and line breaks.
  bool IsCompact() const { return m_Compact; }
  void SetCompact(bool compact) { m_Compact = compact; }
  void Reset() { m_Compact = false; }
  // The declaration <?xml version="1.0" encoding="..."?> as the first child; an empty encoding
  // deletes it.
  bool SetDeclaration(std::string_view encoding);
  tinyxml2::XMLElement* NewRootElement(std::string_view name);
  tinyxml2::XMLElement* RootElement() { return m_Document->RootElement(); }
  const tinyxml2::XMLElement* RootElement() const { return m_Document->RootElement(); }
  // Deletes every child of the document.
  void Clear() { m_Document->Clear(); }
  tinyxml2::XMLDocument& Document() { return *m_Document; }

  // Each replaces the contents; false with "CQorvTinyXmlDoc->Parse XML text failed." when the
  // text is not well-formed or CQorvXml::ReadsOtherwiseThanWritten, "CQorvTinyXmlDoc->Convert
  // XML charset failed." when the bytes cannot be decoded.
  bool ParseUtf8(std::string_view bytes, std::string& error);
  bool ParseText(std::string_view text, std::string& error) { return ParseUtf8(text, error); }
  bool ParseUtf16(std::u16string_view chars, std::string& error);
  // Bytes in a code page of CQorvStrings (936, 950, 0 for the 8-bit system code page, ...).
  bool ParseCodePage(int codePage, std::string_view bytes, std::string& error);
  // Decodes the whole stream by DetectCharset of its first 8192 bytes, then parses it.
  bool LoadFromStream(const CQorvStream& stream, std::string& error);
  // False with "CQorvTinyXmlDoc->Load XML from file failed." when the file cannot be read.
  bool LoadFromFile(const std::string& path, std::string& error);

  // The whole document as UTF-8, never with a byte-order mark. Control characters (in texts
  // but line feeds and tabs) and the first character of a text of blanks alone are written as
  // character references, so the text reads back as the same document.
  std::string ToUtf8() const;
  // The same, checked to be valid UTF-8 ("CQorvTinyXmlDoc->Convert XML charset failed.").
  bool ToText(std::string& out, std::string& error) const;

  // The character set of a document from its head: a byte-order mark or the zero bytes of
  // UTF-16 decide first; otherwise the encoding named in the XML declaration, compared
  // case-insensitively: ISO-8859-1 (read in the 8-bit system code page), GB2312, GBK or
  // GB18030, BIG5; anything else, or no declaration, is UTF-8.
  static EQorvXmlCharset DetectCharset(std::string_view head);

 private:
  bool m_Compact = false;
  std::unique_ptr<tinyxml2::XMLDocument> m_Document;
};

// Helpers over nodes that may be null: getters of a null node give the empty or default
// value, setters give false.
namespace CQorvXml {

std::string GetAttrText(const tinyxml2::XMLElement* element, std::string_view name);
bool SetAttrText(tinyxml2::XMLElement* element, std::string_view name, std::string_view value);
// `defaultValue` when the attribute is missing or empty; 0 when it is not a number.
int32_t GetAttrInt(const tinyxml2::XMLElement* element, std::string_view name,
                   int32_t defaultValue);
bool SetAttrInt(tinyxml2::XMLElement* element, std::string_view name, int32_t value);
int64_t GetAttrInt64(const tinyxml2::XMLElement* element, std::string_view name,
                     int64_t defaultValue);
bool SetAttrInt64(tinyxml2::XMLElement* element, std::string_view name, int64_t value);
// 0 when missing or not a number; numbers are written with "." and 15 significant digits.
double GetAttrFloat(const tinyxml2::XMLElement* element, std::string_view name);
bool SetAttrFloat(tinyxml2::XMLElement* element, std::string_view name, double value);
// "true", "false", "t", "f" in any case, else a non-zero integer is true.
bool GetAttrBool(const tinyxml2::XMLElement* element, std::string_view name);
bool SetAttrBool(tinyxml2::XMLElement* element, std::string_view name, bool value);

std::string GetName(const tinyxml2::XMLNode* node);
std::string GetText(const tinyxml2::XMLElement* element);
bool SetText(tinyxml2::XMLElement* element, std::string_view text);
bool GetBool(const tinyxml2::XMLElement* element);
// Appends a new child element; null when `node` is null.
tinyxml2::XMLElement* AddChild(tinyxml2::XMLNode* node, std::string_view name);
// The first child element named `name` (and, when `text` is given, whose text equals it);
// without `caseSensitive` the letters A to Z match either case. Null when none.
const tinyxml2::XMLElement* FindChild(const tinyxml2::XMLNode* node, bool caseSensitive,
                                      std::string_view name,
                                      std::optional<std::string_view> text = std::nullopt);
tinyxml2::XMLElement* FindChild(tinyxml2::XMLNode* node, bool caseSensitive, std::string_view name,
                                std::optional<std::string_view> text = std::nullopt);
// True when tinyxml2 would read a text it parses otherwise than written: a character reference
// to no character, a surrogate or beyond U+10FFFF, a "&#" ending a text or attribute value,
// or an "&" that starts no reference after a reference or line end in the same value.
bool ReadsOtherwiseThanWritten(std::string_view text);
// Prints one node (and what it holds) as UTF-8; "Null pointer assigned." for a null node.
bool NodeToText(const tinyxml2::XMLNode* node, bool compact, std::string& out, std::string& error);

}  // namespace CQorvXml
