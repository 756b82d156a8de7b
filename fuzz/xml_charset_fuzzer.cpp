// Charset detection and decoding of any bytes, then parsing. A document that loads with one
// root element and nothing but markup around it must print to text that loads again with the
// same elements, attribute values and texts. Printing never writes a control character (but a
// line feed or tab) that a UTF-8 input did not hold as it is: the options store refuses them.
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvstream.h"
#include "secnet/Qorvxml.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Names, attributes and texts of every element, in document order (tinyxml2 limits the depth).
void Describe(const tinyxml2::XMLElement* element, std::string& out) {
  for (; element; element = element->NextSiblingElement()) {
    out += "<" + CQorvXml::GetName(element);
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next())
      out += std::string(" ") + a->Name() + "=" + a->Value() + ";";
    out += ">" + CQorvXml::GetText(element);
    Describe(element->FirstChildElement(), out);
    out += "</>";
  }
}

// tinyxml2 accepts some texts it cannot read back once printed (text or stray end tags beside
// the root); only documents of the ordinary shape are compared.
bool OrdinaryShape(tinyxml2::XMLDocument& document) {
  int elements = 0;
  for (const tinyxml2::XMLNode* node = document.FirstChild(); node; node = node->NextSibling()) {
    if (node->ToText()) return false;
    if (node->ToElement()) ++elements;
  }
  return elements == 1;
}

// A control character a stored text may not hold; `lineEnd` allows carriage returns too.
bool HasControl(std::string_view text, bool lineEnd) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && !(lineEnd && c == '\r'))
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QorvLibraryStartup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool utf8 = CQorvTinyXmlDoc::DetectCharset(bytes) == EQorvXmlCharset::Utf8;
  CQorvStream stream;
  stream.WriteBytes(bytes);
  CQorvTinyXmlDoc doc;
  doc.SetCompact(true);
  std::string error;
  if (!doc.LoadFromStream(stream, error) || !OrdinaryShape(doc.Document())) return 0;
  const std::string printed = doc.ToUtf8();
  if (utf8 && !HasControl(bytes, true) && HasControl(printed, false)) std::abort();
  CQorvTinyXmlDoc again;
  if (!again.ParseUtf8(printed, error)) std::abort();
  std::string before;
  std::string after;
  Describe(doc.RootElement(), before);
  Describe(again.RootElement(), after);
  if (before != after) std::abort();
  return 0;
}
