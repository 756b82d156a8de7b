#include "secnet/Qorvxml.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstream.h"
#include "foundation/Qorvstrings.h"
#include "foundation/Qorvvariant.h"

#include <algorithm>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

constexpr size_t kHeadSize = 8192;

bool ConvertFailed(std::string& error) {
  error = Translate("CQorvTinyXmlDoc->Convert XML charset failed.");
  return false;
}

std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  return units;
}

bool IsNameEnd(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\'' || c == '?' ||
         c == '>';
}

// The encoding named in the XML declaration at the start of the head; empty when none.
std::string DeclaredEncoding(std::string_view head) {
  size_t at = 0;
  while (at < head.size() &&
         (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
    ++at;
  if (head.substr(at, 5) != "<?xml") return {};
  const std::string declaration =
      CQorvStrings::LowerAscii(head.substr(at, head.find("?>", at) - at));
  size_t name = declaration.find("encoding");
  if (name == std::string::npos) return {};
  name += 8;
  while (name < declaration.size() && (declaration[name] == ' ' || declaration[name] == '\t' ||
                                       declaration[name] == '\r' || declaration[name] == '\n'))
    ++name;
  if (name >= declaration.size() || declaration[name] != '=') return {};
  ++name;
  while (name < declaration.size() && IsNameEnd(declaration[name]) && declaration[name] != '?' &&
         declaration[name] != '>')
    ++name;
  size_t end = name;
  while (end < declaration.size() && !IsNameEnd(declaration[end])) ++end;
  return declaration.substr(name, end - name);
}

std::string CharacterReference(char c) {
  return "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
}

bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 0x20;
}

// Line feeds and tabs in a text are read back as they are.
bool IsControlInText(char c) {
  return IsControl(c) && c != '\n' && c != '\t';
}

// A character the reader would not give back as it was is written as a character reference,
// which tinyxml2 reads back as that character: a carriage return would be read as a line feed,
// in attributes a conforming reader reads line breaks and tabs as blanks, other control
// characters are no XML text (and the options store refuses them), and the reader drops a text
// made of blanks alone, so such a text starts with a reference.
class CExactPrinter : public tinyxml2::XMLPrinter {
 public:
  explicit CExactPrinter(bool compact) : XMLPrinter(nullptr, compact) {}

  bool VisitEnter(const XMLElement& element, const tinyxml2::XMLAttribute* attribute) override {
    const XMLElement* parent = element.Parent() ? element.Parent()->ToElement() : nullptr;
    OpenElement(element.Name(), parent ? CompactMode(*parent) : CompactMode(element));
    for (; attribute; attribute = attribute->Next()) {
      Putc(' ');
      Write(attribute->Name());
      Write("=\"");
      Write(EscapedAttribute(attribute->Value()).c_str());
      Putc('"');
    }
    return true;
  }

  bool Visit(const tinyxml2::XMLText& text) override {
    if (text.CData()) return XMLPrinter::Visit(text);
    const std::string_view value = text.Value();
    const bool blank = std::all_of(value.begin(), value.end(), tinyxml2::XMLUtil::IsWhiteSpace);
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
      if (!(blank && i == 0) && !IsControlInText(value[i])) continue;
      PushText(std::string(value.substr(start, i - start)).c_str());
      Write(CharacterReference(value[i]).c_str());
      start = i + 1;
    }
    PushText(std::string(value.substr(start)).c_str());
    return true;
  }

 private:
  static std::string EscapedAttribute(std::string_view value) {
    std::string out;
    for (const char c : value) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += "&apos;";
          break;
        default:
          if (IsControl(c))
            out += CharacterReference(c);
          else
            out += c;
      }
    }
    return out;
  }
};

// The value of a hexadecimal or decimal digit; -1 for any other character.
int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// How tinyxml2 reads an "&": as the text written, as a reference, or otherwise than written.
enum class EReference { Text, Read, Misread };

// The value of the digits, at most 0x110000.
uint32_t ReferenceValue(std::string_view digits, bool hex) {
  uint32_t value = 0;
  for (const char c : digits)
    value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(DigitValue(c, hex)),
                               0x110000);
  return value;
}

// `rest` follows "&#". tinyxml2 looks for the first ";" and reads the digits before it back to
// the nearest "#" (decimal) or "x" (after "&#x", hexadecimal); any other character there keeps
// the "&" as text. It drops whatever stands between the "&#" (or "&#x") and that mark, reads no
// digits or zero as the end of the text, a surrogate as bytes that are no UTF-8, a number
// beyond U+10FFFF as such bytes or as nothing, and drops the "&" of a "&#" that ends the text.
EReference CharacterReferenceAt(std::string_view rest) {
  if (rest.empty()) return EReference::Misread;
  const bool hex = rest[0] == 'x';
  const size_t end = rest.find(';', hex ? 1 : 0);
  if (end == std::string_view::npos) return EReference::Text;
  const char mark = hex ? 'x' : '#';
  size_t start = end;
  for (; start > 0 && rest[start - 1] != mark; --start)
    if (DigitValue(rest[start - 1], hex) < 0) return EReference::Text;
  const uint32_t value = ReferenceValue(rest.substr(start, end - start), hex);
  const bool skipped = start != (hex ? 1 : 0);
  return skipped || start == end || value == 0 || (value >= 0xD800 && value <= 0xDFFF) ||
                 value > 0x10FFFF
             ? EReference::Misread
             : EReference::Read;
}

bool StartsEntity(std::string_view rest) {
  for (const std::string_view entity : {"amp;", "lt;", "gt;", "quot;", "apos;"})
    if (rest.starts_with(entity)) return true;
  return false;
}

// tinyxml2 decodes a value in place: once a reference or a line end (CR LF becomes one LF) has
// made it shorter, an "&" that starts no reference is not copied and a stale byte stands in
// its place. Every line end counts, as the CR LF of a text is already one LF here.
bool HasMisreadReference(std::string_view value) {
  bool shorter = false;
  for (size_t at = 0; at < value.size(); ++at) {
    const std::string_view rest = value.substr(at + 1);
    if (value[at] == '\r' || value[at] == '\n') {
      shorter = true;
    } else if (value[at] != '&') {
      continue;
    } else if (rest.starts_with('#')) {
      const EReference reference = CharacterReferenceAt(rest.substr(1));
      if (reference == EReference::Misread) return true;
      shorter = shorter || reference == EReference::Read;
    } else if (StartsEntity(rest)) {
      shorter = true;
    } else if (shorter) {
      return true;
    }
  }
  return false;
}

// Finds misread references where tinyxml2 reads references: in attribute values and texts
// outside CDATA sections.
class CReferenceCheck : public tinyxml2::XMLVisitor {
 public:
  bool VisitEnter(const XMLElement& /*element*/, const tinyxml2::XMLAttribute* attribute) override {
    for (; attribute && !m_Found; attribute = attribute->Next())
      m_Found = HasMisreadReference(attribute->Value());
    return !m_Found;
  }
  bool VisitExit(const XMLElement& /*element*/) override { return !m_Found; }
  bool Visit(const tinyxml2::XMLText& text) override {
    if (!text.CData() && HasMisreadReference(text.Value())) m_Found = true;
    return !m_Found;
  }
  bool Found() const { return m_Found; }

 private:
  bool m_Found = false;
};

std::string PrintNode(const XMLNode& node, bool compact) {
  CExactPrinter printer(compact);
  node.Accept(&printer);
  // CStrSize counts the closing zero byte.
  return std::string(printer.CStr(), static_cast<size_t>(std::max(printer.CStrSize() - 1, 0)));
}

}  // namespace

CQorvTinyXmlDoc::CQorvTinyXmlDoc()
    : m_Document(std::make_unique<XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE)) {
  m_Document->SetBOM(true);
}

CQorvTinyXmlDoc::CQorvTinyXmlDoc(std::string_view encoding, bool compact) : CQorvTinyXmlDoc() {
  m_Compact = compact;
  SetDeclaration(encoding);
}

bool CQorvTinyXmlDoc::SetDeclaration(std::string_view encoding) {
  XMLNode* first = m_Document->FirstChild();
  tinyxml2::XMLDeclaration* existing = first ? first->ToDeclaration() : nullptr;
  if (encoding.empty()) {
    if (existing) m_Document->DeleteChild(existing);
    return true;
  }
  const std::string text = "xml version=\"1.0\" encoding=\"" + std::string(encoding) + "\"";
  if (existing) {
    existing->SetValue(text.c_str());
    return true;
  }
  tinyxml2::XMLDeclaration* declaration = m_Document->NewDeclaration(text.c_str());
  return declaration && m_Document->InsertFirstChild(declaration);
}

XMLElement* CQorvTinyXmlDoc::NewRootElement(std::string_view name) {
  return CQorvXml::AddChild(m_Document.get(), name);
}

bool CQorvTinyXmlDoc::ParseUtf8(std::string_view bytes, std::string& error) {
  if (m_Document->Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS ||
      CQorvXml::ReadsOtherwiseThanWritten(bytes)) {
    m_Document->Clear();
    error = Translate("CQorvTinyXmlDoc->Parse XML text failed.");
    return false;
  }
  return true;
}

bool CQorvTinyXmlDoc::ParseUtf16(std::u16string_view chars, std::string& error) {
  return ParseUtf8(CQorvStrings::FromUtf16(chars), error);
}

bool CQorvTinyXmlDoc::ParseCodePage(int codePage, std::string_view bytes, std::string& error) {
  std::string text;
  if (!CQorvStrings::FromCodePage(codePage, bytes, text)) return ConvertFailed(error);
  return ParseUtf8(text, error);
}

EQorvXmlCharset CQorvTinyXmlDoc::DetectCharset(std::string_view head) {
  head = head.substr(0, kHeadSize);
  if (head.substr(0, 3) == "\xEF\xBB\xBF") return EQorvXmlCharset::Utf8;
  if (head.size() >= 2) {
    if (head.substr(0, 2) == "\xFF\xFE" || (head[0] != '\0' && head[1] == '\0'))
      return EQorvXmlCharset::Utf16Le;
    if (head.substr(0, 2) == "\xFE\xFF" || (head[0] == '\0' && head[1] != '\0'))
      return EQorvXmlCharset::Utf16Be;
  }
  const std::string name = DeclaredEncoding(head);
  if (name == "iso-8859-1") return EQorvXmlCharset::Ansi;
  if (name == "gb2312" || name == "gbk" || name == "gb18030") return EQorvXmlCharset::Gbk;
  if (name == "big5") return EQorvXmlCharset::Big5;
  return EQorvXmlCharset::Utf8;
}

bool CQorvTinyXmlDoc::LoadFromStream(const CQorvStream& stream, std::string& error) {
  const std::string_view bytes = stream.View();
  switch (DetectCharset(bytes)) {
    case EQorvXmlCharset::Utf16Le:
      return ParseUtf16(Utf16Units(bytes, false), error);
    case EQorvXmlCharset::Utf16Be:
      return ParseUtf16(Utf16Units(bytes, true), error);
    case EQorvXmlCharset::Ansi:
      return ParseCodePage(CQorvStrings::kAnsiCodePage, bytes, error);
    case EQorvXmlCharset::Gbk:
      return ParseCodePage(936, bytes, error);
    case EQorvXmlCharset::Big5:
      return ParseCodePage(950, bytes, error);
    case EQorvXmlCharset::Utf8:
      break;
  }
  return ParseUtf8(bytes, error);
}

bool CQorvTinyXmlDoc::LoadFromFile(const std::string& path, std::string& error) {
  CQorvStream stream;
  if (!stream.LoadFromFile(path)) {
    error = Translate("CQorvTinyXmlDoc->Load XML from file failed.");
    return false;
  }
  return LoadFromStream(stream, error);
}

std::string CQorvTinyXmlDoc::ToUtf8() const {
  // The byte-order mark belongs to files; text handed on never starts with one.
  const bool bom = m_Document->HasBOM();
  m_Document->SetBOM(false);
  std::string out = PrintNode(*m_Document, m_Compact);
  m_Document->SetBOM(bom);
  return out;
}

bool CQorvTinyXmlDoc::ToText(std::string& out, std::string& error) const {
  out = ToUtf8();
  if (CQorvStrings::FromUtf8(out) != out) {
    out.clear();
    return ConvertFailed(error);
  }
  return true;
}

namespace CQorvXml {

bool ReadsOtherwiseThanWritten(std::string_view text) {
  // Parsed again with references left as written, and only when the text holds one.
  if (text.find('&') == std::string_view::npos) return false;
  XMLDocument raw(false, tinyxml2::PRESERVE_WHITESPACE);
  if (raw.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return true;
  CReferenceCheck check;
  raw.Accept(&check);
  return check.Found();
}

std::string GetAttrText(const XMLElement* element, std::string_view name) {
  const char* value = element ? element->Attribute(std::string(name).c_str()) : nullptr;
  return value ? value : "";
}

bool SetAttrText(XMLElement* element, std::string_view name, std::string_view value) {
  if (!element) return false;
  element->SetAttribute(std::string(name).c_str(), std::string(value).c_str());
  return true;
}

int32_t GetAttrInt(const XMLElement* element, std::string_view name, int32_t defaultValue) {
  const std::string text = GetAttrText(element, name);
  return text.empty() ? defaultValue : CQorvStrings::TextToInt(text, 0);
}

bool SetAttrInt(XMLElement* element, std::string_view name, int32_t value) {
  return SetAttrText(element, name, std::to_string(value));
}

int64_t GetAttrInt64(const XMLElement* element, std::string_view name, int64_t defaultValue) {
  const std::string text = GetAttrText(element, name);
  return text.empty() ? defaultValue : CQorvStrings::TextToInt64(text, 0);
}

bool SetAttrInt64(XMLElement* element, std::string_view name, int64_t value) {
  return SetAttrText(element, name, std::to_string(value));
}

double GetAttrFloat(const XMLElement* element, std::string_view name) {
  return CQorvStrings::TextToFloat(GetAttrText(element, name), 0);
}

bool SetAttrFloat(XMLElement* element, std::string_view name, double value) {
  return SetAttrText(element, name, CQorvStrings::FloatToText(value));
}

bool GetAttrBool(const XMLElement* element, std::string_view name) {
  return CQorvVariant(GetAttrText(element, name)).AsBool();
}

bool SetAttrBool(XMLElement* element, std::string_view name, bool value) {
  return SetAttrText(element, name, CQorvVariant::BoolToText(value));
}

std::string GetName(const XMLNode* node) {
  const char* name = node ? node->Value() : nullptr;
  return name ? name : "";
}

std::string GetText(const XMLElement* element) {
  const char* text = element ? element->GetText() : nullptr;
  return text ? text : "";
}

bool SetText(XMLElement* element, std::string_view text) {
  if (!element) return false;
  element->SetText(std::string(text).c_str());
  return true;
}

bool GetBool(const XMLElement* element) {
  return CQorvVariant(GetText(element)).AsBool();
}

XMLElement* AddChild(XMLNode* node, std::string_view name) {
  if (!node || !node->GetDocument()) return nullptr;
  XMLElement* child = node->GetDocument()->NewElement(std::string(name).c_str());
  if (node->InsertEndChild(child)) return child;
  node->GetDocument()->DeleteNode(child);
  return nullptr;
}

const XMLElement* FindChild(const XMLNode* node, bool caseSensitive, std::string_view name,
                            std::optional<std::string_view> text) {
  const auto same = [caseSensitive](std::string_view a, std::string_view b) {
    return caseSensitive ? a == b : CQorvStrings::SameTextAscii(a, b);
  };
  for (const XMLElement* child = node ? node->FirstChildElement() : nullptr; child;
       child = child->NextSiblingElement()) {
    if (same(child->Name(), name) && (!text || same(GetText(child), *text))) return child;
  }
  return nullptr;
}

XMLElement* FindChild(XMLNode* node, bool caseSensitive, std::string_view name,
                      std::optional<std::string_view> text) {
  return const_cast<XMLElement*>(
      FindChild(static_cast<const XMLNode*>(node), caseSensitive, name, text));
}

bool NodeToText(const XMLNode* node, bool compact, std::string& out, std::string& error) {
  out.clear();
  if (!node) {
    error = Translate("Null pointer assigned.");
    return false;
  }
  out = PrintNode(*node, compact);
  if (CQorvStrings::FromUtf8(out) != out) {
    out.clear();
    return ConvertFailed(error);
  }
  return true;
}

}  // namespace CQorvXml
