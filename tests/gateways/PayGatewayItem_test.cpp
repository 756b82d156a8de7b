/*
 * Covers how gateway settings are stored and how endpoint addresses are found. Secrets pass
 * through ScrambleText on their way into XML attributes and through UnscrambleText on the way
 * back, so a record read under another key loses its secrets but keeps its plain fields. The
 * endpoint tests name a table file and then look up addresses in it. That table is shared by the
 * whole process, so these tests reset it at their end.
 */
#include "gateways/PayGatewayItem.h"
#include "gateways/PayEndpoints.h"
#include "gateways/ScrambleText.h"
#include "secnet/Qorvxml.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(ScrambleTextTest, RoundTripAndLineBreaks) {
  const std::string text(300, 'x');
  std::string scrambled, back;
  ASSERT_TRUE(ScrambleText(text + "中文\r\n", "machine-key", scrambled));
  // The text is long enough to need several lines; the first break comes after 76 characters, and
  // the reader has to accept such breaks.
  EXPECT_EQ(scrambled.find("\r\n"), 76u);
  ASSERT_TRUE(UnscrambleText(scrambled, "machine-key", back));
  EXPECT_EQ(back, text + "中文\r\n");
  // A wrong key and input that is not base64 are both reported as failure, not returned as text.
  EXPECT_FALSE(UnscrambleText(scrambled, "other-key", back));
  EXPECT_FALSE(UnscrambleText("not base64 at all!", "machine-key", back));
  // An empty text is valid input and must come back as empty with success, distinct from a failed
  // read.
  ASSERT_TRUE(ScrambleText("", "k", scrambled));
  ASSERT_TRUE(UnscrambleText(scrambled, "k", back));
  EXPECT_EQ(back, "");
}

// The container has no check of its own: secrets came back as garbage under a wrong key now
// and then (one or two characters still can: their garbage may be text).
TEST(ScrambleTextTest, AnotherKeyNeverGivesAText) {
  std::string scrambled, back;
  // Secrets of 6, 7 and 32 characters, long enough that garbage from a wrong key is very unlikely
  // to look like text.
  for (const char* secret : {"secret", "pa\"ss<2", "0123456789abcdef0123456789abcdef"}) {
    ASSERT_TRUE(ScrambleText(secret, "machine-key", scrambled));
    int accepted = 0;
    for (int key = 0; key < 2000; ++key)
      accepted += UnscrambleText(scrambled, "other-key-" + std::to_string(key), back);
    EXPECT_EQ(accepted, 0) << secret;
  }
}

TEST(PayGatewayItemTest, StoredFormInOrderWithScrambledSecrets) {
  CPayGatewayItem item;
  item.Name = "Alipay";
  item.ChineseName = "支付宝";
  item.MerchantStringId = "2088";
  item.LocalPrivateKey = "private";
  item.SignCertPassword = "secret";
  item.RsaBitLen = 2048;
  tinyxml2::XMLDocument document;
  tinyxml2::XMLElement* element = document.NewElement("Alipay");
  document.InsertEndChild(element);
  ASSERT_TRUE(item.WriteXml(element, "key-1"));

  std::vector<std::string> names;
  for (const auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
    names.push_back(attribute->Name());
  // Compares the whole list, so an added, missing or moved attribute fails. Fields left empty are
  // written too, and the Chinese name is not.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "name", "merchant_string_id", "sub_merchant_string_id", "app_string_id",
                       "sub_app_string_id", "local_public_key", "local_private_key",
                       "remote_public_key", "sign_cert", "sign_cert_password", "root_cert",
                       "middle_cert", "rsa_bit_len", "statement_path"}));
  // The secret must not be readable in the stored attribute.
  EXPECT_EQ(std::string(element->Attribute("local_private_key")).find("private"),
            std::string::npos);

  CPayGatewayItem loaded;
  bool lost = false;
  loaded.ReadXml(element, "key-1", lost);
  EXPECT_FALSE(lost);
  EXPECT_EQ(loaded.LocalPrivateKey, "private");
  EXPECT_EQ(loaded.SignCertPassword, "secret");
  EXPECT_EQ(loaded.RsaBitLen, 2048);
  EXPECT_EQ(loaded.ChineseName, "");  // not stored

  EXPECT_EQ(loaded.StatementPath, kPayStatementOpenPlatform);

  CPayGatewayItem elsewhere;
  // Under another key the private key comes back empty instead of as garbage, and the flag tells
  // the caller that a secret was lost. The merchant id is stored plainly and survives.
  elsewhere.ReadXml(element, "key-2", lost);
  EXPECT_TRUE(lost);
  EXPECT_EQ(elsewhere.LocalPrivateKey, "");
  EXPECT_EQ(elsewhere.MerchantStringId, "2088");
}

// New settings take the open platform's statement file; a record stored before the setting
// existed keeps the account log, and either choice reads back as written.
TEST(PayGatewayItemTest, TheStatementPathOfStoredAndNewSettings) {
  EXPECT_EQ(CPayGatewayItem().StatementPath, kPayStatementOpenPlatform);
  tinyxml2::XMLDocument document;
  tinyxml2::XMLElement* element = document.NewElement("Alipay");
  document.InsertEndChild(element);
  // Only the name is present, as in a record without a statement path. ReadXml must then replace
  // the constructor's open platform default with the account log.
  element->SetAttribute("name", "Alipay");
  CPayGatewayItem stored;
  bool lost = false;
  stored.ReadXml(element, "key-1", lost);
  EXPECT_EQ(stored.StatementPath, kPayStatementAccountLog);
  for (const int32_t path : {kPayStatementAccountLog, kPayStatementOpenPlatform}) {
    CPayGatewayItem item;
    item.StatementPath = path;
    // The same element is written twice, so the second pass also shows that a new value replaces
    // the stored one.
    ASSERT_TRUE(item.WriteXml(element, "key-1"));
    CPayGatewayItem loaded;
    loaded.ReadXml(element, "key-1", lost);
    EXPECT_EQ(loaded.StatementPath, path);
    CPayGatewayItem copy;
    // Copying settings between items must carry the path as well, not leave the copy at its
    // default.
    copy.CopySettingsFrom(loaded);
    EXPECT_EQ(copy.StatementPath, path);
  }
}

TEST(PayEndpointsTest, TableFileAndDefault) {
  CTempDir dir;
  WriteFileBytes(dir.File("endpoints.ini"),
                 "[Endpoints]\nAlipayPayInterfaceUrl=https://127.0.0.1:4443/alipay/gateway.do\n");
  SetEndpointTableFile(dir.File("endpoints.ini"));
  EXPECT_EQ(GetEndpointUrl("AlipayPayInterfaceUrl"), "https://127.0.0.1:4443/alipay/gateway.do");
  // A name absent from the table gives an empty address, not an error.
  EXPECT_EQ(GetEndpointUrl("Unknown"), "");
  SetEndpointTableFile(SourceDir() + "/others/endpoints.ini");
  EXPECT_EQ(GetEndpointUrl("WeixinPayInterfaceUrl"), "https://api.mch.weixin.qq.com/pay/micropay");
  // Drops this test's table so that later tests do not look up addresses in it.
  SetEndpointTableFile("");
}

TEST(PayEndpointsTest, TheTableIsKeptUntilAFileIsNamedAgain) {
  CTempDir dir;
  const std::string path = dir.File("endpoints.ini");
  // The file does not exist yet; naming it is allowed, and the lookup below finds nothing.
  SetEndpointTableFile(path);
  // A file that cannot be read is not kept as an empty table.
  EXPECT_EQ(GetEndpointUrl("AlipayPayInterfaceUrl"), "");
  WriteFileBytes(path, "[Endpoints]\nAlipayPayInterfaceUrl=https://one.example/gateway.do\n");
  // The failed read was not kept, so this lookup tries again and finds the file. From here on the
  // table is held in memory.
  EXPECT_EQ(GetEndpointUrl("AlipayPayInterfaceUrl"), "https://one.example/gateway.do");
  WriteFileBytes(path, "[Endpoints]\nAlipayPayInterfaceUrl=https://two.example/gateway.do\n");
  // Rewriting the file goes unnoticed, because lookups use the table already read.
  EXPECT_EQ(GetEndpointUrl("AlipayPayInterfaceUrl"), "https://one.example/gateway.do");
  // Naming a file drops the held table even when the path is the same, so the next lookup reads
  // the new content.
  SetEndpointTableFile(path);
  EXPECT_EQ(GetEndpointUrl("AlipayPayInterfaceUrl"), "https://two.example/gateway.do");
  SetEndpointTableFile("");
}
