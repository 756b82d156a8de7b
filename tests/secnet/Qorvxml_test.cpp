#include "secnet/Qorvxml.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstream.h"
#include "foundation/Qorvstrings.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string Utf16(const std::string& text, bool bigEndian, bool mark) {
  std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (const char16_t unit : CQorvStrings::ToUtf16(text)) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

std::string Repeated(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

std::string InCodePage(int codePage, const std::string& text) {
  std::string bytes;
  EXPECT_TRUE(CQorvStrings::ToCodePage(codePage, text, bytes));
  return bytes;
}

bool Load(CQorvTinyXmlDoc& doc, const std::string& bytes, std::string& error) {
  CQorvStream stream;
  stream.WriteBytes(bytes);
  return doc.LoadFromStream(stream, error);
}

}  // namespace

TEST(TinyXmlDocTest, CharsetComesFromTheMarkOrTheDeclaration) {
  const struct {
    std::string head;
    EQorvXmlCharset charset;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", EQorvXmlCharset::Utf8},
      {"<a>encoding=gbk</a>", EQorvXmlCharset::Utf8},
      {"<?xml version='1.0' encoding='gbk'?>", EQorvXmlCharset::Gbk},
      {"\r\n <?xml version=\"1.0\" encoding = \"GB2312\" ?>", EQorvXmlCharset::Gbk},
      {"<?xml version=\"1.0\" encoding=\"gb18030\"?>", EQorvXmlCharset::Gbk},
      {"<?xml version=\"1.0\" ENCODING=\"Big5\"?>", EQorvXmlCharset::Big5},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", EQorvXmlCharset::Ansi},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", EQorvXmlCharset::Utf8},
      {"<?xml version=\"1.0\" encoding=?>", EQorvXmlCharset::Utf8},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", EQorvXmlCharset::Utf8},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"gbk\"?>", EQorvXmlCharset::Utf8},
      {Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", false, true), EQorvXmlCharset::Utf16Le},
      {Utf16("<a/>", false, false), EQorvXmlCharset::Utf16Le},
      {Utf16("<?xml version=\"1.0\"?>", true, true), EQorvXmlCharset::Utf16Be},
      {Utf16("<a/>", true, false), EQorvXmlCharset::Utf16Be},
      {"", EQorvXmlCharset::Utf8},
      {"<", EQorvXmlCharset::Utf8},
  };
  for (const auto& item : cases)
    EXPECT_EQ(CQorvTinyXmlDoc::DetectCharset(item.head), item.charset) << item.head;
}

TEST(TinyXmlDocTest, DocumentsInEachCharsetReadAsTheSameText) {
  const std::string text = "<r><t>中文 咖啡</t></r>";
  const int ansi = CQorvStrings::GetAnsiCodePage();
  CQorvStrings::SetAnsiCodePage(936);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no declaration", text},
      {"UTF-8 with a mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + text},
      {"gbk in single quotes", "<?xml version='1.0' encoding='gbk'?>" + InCodePage(936, text)},
      {"BIG5", "<?xml version=\"1.0\" encoding=\"BIG5\"?>" + InCodePage(950, text)},
      {"UTF-16 little-endian",
       Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + text, false, true)},
      {"UTF-16 big-endian", Utf16(text, true, true)},
      {"ISO-8859-1 read in the system code page",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + InCodePage(936, text)},
  };
  for (const auto& item : cases) {
    CQorvTinyXmlDoc doc;
    std::string error;
    ASSERT_TRUE(Load(doc, item.bytes, error)) << item.name << ": " << error;
    EXPECT_EQ(CQorvXml::GetText(CQorvXml::FindChild(doc.RootElement(), true, "t")), "中文 咖啡")
        << item.name;
  }
  CQorvStrings::SetAnsiCodePage(ansi);
}

TEST(TinyXmlDocTest, BadInputFailsWithAMessage) {
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"not well-formed", "<a><b></a>", "CQorvTinyXmlDoc->Parse XML text failed."},
      {"empty", "", "CQorvTinyXmlDoc->Parse XML text failed."},
      {"unknown charset with stray bytes",
       "<?xml version=\"1.0\" encoding=\"x-unknown\"?><a>\xFF\xFE\x00</a", ""},
      {"odd UTF-16", Utf16("<a>x</a", false, true) + "\x01", ""},
      {"deeply nested", Repeated("<a>", 100000) + Repeated("</a>", 100000), ""},
  };
  for (const auto& item : cases) {
    CQorvTinyXmlDoc doc;
    std::string error;
    EXPECT_FALSE(Load(doc, item.bytes, error)) << item.name;
    EXPECT_NE(error, "") << item.name;
    if (!item.message.empty()) {
      EXPECT_EQ(error, Translate(item.message)) << item.name;
    }
    EXPECT_EQ(doc.RootElement(), nullptr) << item.name;
  }
  CQorvTinyXmlDoc doc;
  std::string error;
  EXPECT_FALSE(doc.LoadFromFile("/nonexistent/file.xml", error));
  EXPECT_EQ(error, Translate("CQorvTinyXmlDoc->Load XML from file failed."));
}

TEST(TinyXmlDocTest, EntitiesNeverReachOutsideTheDocument) {
  CTempDir dir;
  WriteFileBytes(dir.File("secret.txt"), "TOP-SECRET-CONTENT");
  const std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" +
                          dir.File("secret.txt") +
                          "\"><!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                          "<r><t>&x;</t><u>&b;</u><v>&lt;&amp;&#x4e2d;</v></r>";
  CQorvTinyXmlDoc doc;
  std::string error;
  ASSERT_TRUE(doc.ParseUtf8(xml, error)) << error;
  EXPECT_THAT(doc.ToUtf8(), Not(HasSubstr("TOP-SECRET-CONTENT")));
  EXPECT_THAT(CQorvXml::GetText(CQorvXml::FindChild(doc.RootElement(), true, "u")),
              Not(HasSubstr("aaaaaaaaaa")));
  EXPECT_EQ(CQorvXml::GetText(CQorvXml::FindChild(doc.RootElement(), true, "v")), "<&中");
}

TEST(TinyXmlDocTest, OutputHasNoByteOrderMarkWhileFilesKeepIt) {
  CQorvTinyXmlDoc doc("UTF-8", false);
  tinyxml2::XMLElement* root = doc.NewRootElement("xml");
  CQorvXml::SetText(CQorvXml::AddChild(root, "appid"), "wx<&>\"'");
  CQorvXml::AddChild(root, "empty");
  EXPECT_EQ(
      doc.ToUtf8(),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml>\n    <appid>wx&lt;&amp;&gt;\"'</appid>\n"
      "    <empty/>\n</xml>\n");
  doc.SetCompact(true);
  const std::string compact = doc.ToUtf8();
  EXPECT_EQ(compact,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml><appid>wx&lt;&amp;&gt;\"'</appid>"
            "<empty/></xml>");
  std::string text;
  std::string error;
  ASSERT_TRUE(doc.ToText(text, error));
  EXPECT_EQ(text, compact);

  CTempDir dir;
  ASSERT_EQ(doc.Document().SaveFile(dir.File("doc.xml").c_str(), true), tinyxml2::XML_SUCCESS);
  EXPECT_EQ(ReadFileBytes(dir.File("doc.xml")), "\xEF\xBB\xBF" + compact);

  CQorvTinyXmlDoc reread;
  ASSERT_TRUE(reread.ParseUtf8(ReadFileBytes(dir.File("doc.xml")), error));
  EXPECT_EQ(reread.ToUtf8().substr(0, 5), "<?xml");
}

TEST(TinyXmlDocTest, DeclarationIsAddedReplacedAndRemoved) {
  CQorvTinyXmlDoc doc;
  doc.SetCompact(true);
  doc.NewRootElement("r");
  EXPECT_EQ(doc.ToUtf8(), "<r/>");
  ASSERT_TRUE(doc.SetDeclaration("GBK"));
  EXPECT_EQ(doc.ToUtf8(), "<?xml version=\"1.0\" encoding=\"GBK\"?><r/>");
  ASSERT_TRUE(doc.SetDeclaration("UTF-8"));
  EXPECT_EQ(doc.ToUtf8(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>");
  ASSERT_TRUE(doc.SetDeclaration(""));
  EXPECT_EQ(doc.ToUtf8(), "<r/>");
  doc.Clear();
  EXPECT_EQ(doc.ToUtf8(), "");
  doc.Reset();
  EXPECT_FALSE(doc.IsCompact());
}

TEST(TinyXmlDocTest, TextThatIsNotUtf8IsRefusedOnTheWayOut) {
  CQorvTinyXmlDoc doc;
  CQorvXml::SetText(doc.NewRootElement("r"), "\xC3");
  std::string text = "stale";
  std::string error;
  EXPECT_FALSE(doc.ToText(text, error));
  EXPECT_EQ(error, Translate("CQorvTinyXmlDoc->Convert XML charset failed."));
  EXPECT_FALSE(CQorvXml::NodeToText(doc.RootElement(), true, text, error));
  EXPECT_FALSE(CQorvXml::NodeToText(nullptr, true, text, error));
  EXPECT_EQ(error, Translate("Null pointer assigned."));
}

TEST(XmlHelpersTest, AttributesConvertWithTheirDefaults) {
  CQorvTinyXmlDoc doc;
  std::string error;
  ASSERT_TRUE(
      doc.ParseUtf8("<r n=\"abc\" e=\"\" i=\"-12\" big=\"-9223372036854775808\" f=\"7.99\" "
                    "t=\"T\" z=\"0\" one=\"1\"/>",
                    error));
  const tinyxml2::XMLElement* r = doc.RootElement();
  EXPECT_EQ(CQorvXml::GetAttrInt(r, "missing", 7), 7);
  EXPECT_EQ(CQorvXml::GetAttrInt(r, "e", 7), 7);
  EXPECT_EQ(CQorvXml::GetAttrInt(r, "n", 7), 0);
  EXPECT_EQ(CQorvXml::GetAttrInt(r, "i", 7), -12);
  EXPECT_EQ(CQorvXml::GetAttrInt64(r, "big", 1), INT64_MIN);
  EXPECT_EQ(CQorvXml::GetAttrInt64(r, "missing", -1), -1);
  EXPECT_DOUBLE_EQ(CQorvXml::GetAttrFloat(r, "f"), 7.99);
  EXPECT_EQ(CQorvXml::GetAttrFloat(r, "n"), 0);
  EXPECT_TRUE(CQorvXml::GetAttrBool(r, "t"));
  EXPECT_TRUE(CQorvXml::GetAttrBool(r, "one"));
  EXPECT_FALSE(CQorvXml::GetAttrBool(r, "z"));
  EXPECT_FALSE(CQorvXml::GetAttrBool(r, "missing"));
  EXPECT_EQ(CQorvXml::GetAttrText(r, "missing"), "");

  tinyxml2::XMLElement* w = doc.NewRootElement("w");
  ASSERT_TRUE(CQorvXml::SetAttrFloat(w, "f", 0.1));
  ASSERT_TRUE(CQorvXml::SetAttrInt64(w, "i", INT64_MAX));
  ASSERT_TRUE(CQorvXml::SetAttrBool(w, "b", true));
  ASSERT_TRUE(CQorvXml::SetAttrText(w, "s", "a\"<b>&'中"));
  std::string text;
  ASSERT_TRUE(CQorvXml::NodeToText(w, true, text, error));
  EXPECT_EQ(
      text,
      "<w f=\"0.1\" i=\"9223372036854775807\" b=\"true\" s=\"a&quot;&lt;b&gt;&amp;&apos;中\"/>");
  CQorvTinyXmlDoc reread;
  ASSERT_TRUE(reread.ParseUtf8(text, error));
  EXPECT_EQ(CQorvXml::GetAttrText(reread.RootElement(), "s"), "a\"<b>&'中");
}

TEST(XmlHelpersTest, AbsentNodesGiveDefaultsAndRefuseChanges) {
  tinyxml2::XMLElement* none = nullptr;
  EXPECT_EQ(CQorvXml::GetAttrText(none, "a"), "");
  EXPECT_EQ(CQorvXml::GetAttrInt(none, "a", 5), 5);
  EXPECT_EQ(CQorvXml::GetAttrInt64(none, "a", -1), -1);
  EXPECT_EQ(CQorvXml::GetAttrFloat(none, "a"), 0);
  EXPECT_FALSE(CQorvXml::GetAttrBool(none, "a"));
  EXPECT_EQ(CQorvXml::GetName(none), "");
  EXPECT_EQ(CQorvXml::GetText(none), "");
  EXPECT_FALSE(CQorvXml::GetBool(none));
  EXPECT_FALSE(CQorvXml::SetAttrText(none, "a", "b"));
  EXPECT_FALSE(CQorvXml::SetAttrInt(none, "a", 1));
  EXPECT_FALSE(CQorvXml::SetAttrInt64(none, "a", 1));
  EXPECT_FALSE(CQorvXml::SetAttrFloat(none, "a", 1));
  EXPECT_FALSE(CQorvXml::SetAttrBool(none, "a", true));
  EXPECT_FALSE(CQorvXml::SetText(none, "a"));
  EXPECT_EQ(CQorvXml::AddChild(none, "a"), nullptr);
  EXPECT_EQ(CQorvXml::FindChild(none, false, "a"), nullptr);
}

TEST(XmlHelpersTest, FindChildMatchesNameAndTextByTheChosenRule) {
  CQorvTinyXmlDoc doc;
  std::string error;
  ASSERT_TRUE(
      doc.ParseUtf8("<xml><RETURN_CODE>SUCCESS</RETURN_CODE><row>a</row><Row>B</Row>"
                    "<is_success>T</is_success></xml>",
                    error));
  tinyxml2::XMLElement* root = doc.RootElement();
  EXPECT_EQ(CQorvXml::FindChild(root, true, "return_code"), nullptr);
  EXPECT_EQ(CQorvXml::GetText(CQorvXml::FindChild(root, false, "return_code")), "SUCCESS");
  EXPECT_EQ(CQorvXml::GetName(CQorvXml::FindChild(root, false, "ROW", "b")), "Row");
  EXPECT_EQ(CQorvXml::FindChild(root, true, "row", "b"), nullptr);
  EXPECT_EQ(CQorvXml::GetName(CQorvXml::FindChild(root, true, "row", "a")), "row");
  EXPECT_TRUE(CQorvXml::GetBool(CQorvXml::FindChild(root, true, "is_success")));
}

TEST(XmlHelpersTest, LineBreaksAndTabsSurviveASaveAndLoad) {
  const std::string key = "-----BEGIN RSA PRIVATE KEY-----\r\nMIIC\tXQ\r\nAB\nCD\r-----END\r\n";
  CQorvTinyXmlDoc doc("UTF-8", false);
  tinyxml2::XMLElement* gateway = doc.NewRootElement("PayGateway");
  CQorvXml::SetAttrText(gateway, "local_private_key", key);
  CQorvXml::SetText(CQorvXml::AddChild(gateway, "note"), key);
  CQorvTinyXmlDoc reread;
  std::string error;
  ASSERT_TRUE(reread.ParseUtf8(doc.ToUtf8(), error)) << error;
  EXPECT_EQ(CQorvXml::GetAttrText(reread.RootElement(), "local_private_key"), key);
  EXPECT_EQ(CQorvXml::GetText(CQorvXml::FindChild(reread.RootElement(), true, "note")), key);
}

TEST(XmlHelpersTest, ControlCharactersAndBlankTextsSurviveASaveAndLoad) {
  // Printed raw, the reader would drop a text of blanks alone, and the options store refuses
  // control characters.
  const std::string texts[] = {" ", "\n", "\t \r\n", "\f", "\v", "a\fb", "\x01\x1f", "\x1b@"};
  for (const std::string& text : texts) {
    CQorvTinyXmlDoc doc;
    tinyxml2::XMLElement* root = doc.NewRootElement("r");
    CQorvXml::SetAttrText(root, "a", text);
    CQorvXml::SetText(CQorvXml::AddChild(root, "t"), text);
    tinyxml2::XMLElement* mixed = CQorvXml::AddChild(root, "m");
    CQorvXml::SetText(mixed, text);
    CQorvXml::AddChild(mixed, "after");
    const std::string printed = doc.ToUtf8();
    for (const char c : printed)
      EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
          << testing::PrintToString(text);
    CQorvTinyXmlDoc reread;
    std::string error;
    ASSERT_TRUE(reread.ParseUtf8(printed, error)) << error;
    EXPECT_EQ(CQorvXml::GetAttrText(reread.RootElement(), "a"), text);
    for (const char* child : {"t", "m"})
      EXPECT_EQ(CQorvXml::GetText(CQorvXml::FindChild(reread.RootElement(), true, child)), text)
          << child << " " << testing::PrintToString(text);
  }
}

TEST(XmlHelpersTest, OrdinaryDocumentsPrintAsTheyWereRead) {
  const std::string documents[] = {
      "<r a=\"x &amp; y\" b=\"&lt;&gt;&quot;&apos;\">text &amp; more<b/> tail</r>",
      "<r k=\"line&#13;&#10;next&#9;tab\"><t>one&#13;\ntwo\tthree</t><e/></r>",
      "<r><t>  padded  </t><c><![CDATA[ <raw> ]]></c></r>",
      "<r>中文 \x7f</r>",
  };
  for (const std::string& xml : documents) {
    CQorvTinyXmlDoc doc;
    doc.SetCompact(true);
    std::string error;
    ASSERT_TRUE(doc.ParseUtf8(xml, error)) << xml;
    EXPECT_EQ(doc.ToUtf8(), xml);
  }
}

TEST(TinyXmlDocTest, ReferencesTinyXmlWouldReadOtherwiseAreRefused) {
  // tinyxml2 reads a reference to no character as the end of the text, those to surrogates or
  // beyond U+10FFFF as bytes that are no UTF-8 or as nothing, "&#" at the end as "#", the
  // digits back from ";" to the nearest "#" or "x" alone, and an "&" that starts no reference
  // after a reference or a line end as a stale byte.
  const std::string refused[] = {
      "<r>\f&#;</r>",          "<r>a&#0;b</r>",   "<r a=\"&#x;\"/>",   "<r>&#x0000;</r>",
      "<r>&#xD800;</r>",       "<r>&#xDFFF;</r>", "<r>&#x110000;</r>", "<r>&#4294967361;</r>",
      "<r><t/>&#x200000;</r>", "<r>a&#</r>",      "<r>&amp;&x;</r>",   "<r a=\"x&#13;y&z\"/>",
      "<r>a\r\nb&c</r>",       "<r>a&#b#65;</r>", "<r>&#xZx41;</r>",
  };
  for (const std::string& xml : refused) {
    CQorvTinyXmlDoc doc;
    std::string error;
    EXPECT_FALSE(doc.ParseUtf8(xml, error)) << xml;
    EXPECT_EQ(error, Translate("CQorvTinyXmlDoc->Parse XML text failed.")) << xml;
    EXPECT_EQ(doc.RootElement(), nullptr) << xml;
  }
  // References that read as written, and text that only looks like one.
  const struct {
    std::string xml;
    std::string text;
  } read[] = {
      {"<r>&#12;&#x10FFFF;&#xd7ff;&#57344;</r>", "\f\xF4\x8F\xBF\xBF\xED\x9F\xBF\xEE\x80\x80"},
      {"<r>&#12a;&#X41;&#x&#12</r>", "&#12a;&#X41;&#x&#12"},
      {"<r><![CDATA[&#0;]]></r>", "&#0;"},
      {"<r>x<!-- &#0; --></r>", "x"},
      {"<r>a & b &#12a;&#65;</r>", "a & b &#12a;A"},
  };
  for (const auto& item : read) {
    CQorvTinyXmlDoc doc;
    std::string error;
    ASSERT_TRUE(doc.ParseUtf8(item.xml, error)) << item.xml;
    EXPECT_EQ(CQorvXml::GetText(doc.RootElement()), item.text) << item.xml;
  }
}
