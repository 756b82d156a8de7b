#include "data/fields/Qorvfields.h"

#include "foundation/Qorvdatetime.h"

#include <gtest/gtest.h>

namespace {

// A record composed the way the program's records are: field bases in a fixed order.
class CTestGatewayItem : public CQorvBaseIdItem,
                         public CQorvBaseNameItem,
                         public CQorvBaseMerchantStringIdItem,
                         public CQorvBaseLocalPrivateKeyItem,
                         public CQorvBaseRsaBitLenItem,
                         public CQorvBaseCreatedItem,
                         public CQorvBaseAttributesItem,
                         public CQorvBaseTotalItem {
 public:
  void WriteXml(tinyxml2::XMLElement* element) const {
    QorvWriteFieldsXml<CQorvBaseIdItem, CQorvBaseNameItem, CQorvBaseMerchantStringIdItem,
                       CQorvBaseLocalPrivateKeyItem, CQorvBaseRsaBitLenItem, CQorvBaseCreatedItem,
                       CQorvBaseAttributesItem>(*this, element);
  }
  void ReadXml(const tinyxml2::XMLElement* element) {
    QorvReadFieldsXml<CQorvBaseIdItem, CQorvBaseNameItem, CQorvBaseMerchantStringIdItem,
                      CQorvBaseLocalPrivateKeyItem, CQorvBaseRsaBitLenItem, CQorvBaseCreatedItem,
                      CQorvBaseAttributesItem>(*this, element);
  }
};

CTestGatewayItem Filled() {
  CTestGatewayItem item;
  item.Id = 9007199254740993;  // not exact as a double
  item.Name = "Alipay";
  item.MerchantStringId = "2088\"<&>'";
  item.LocalPrivateKey = "-----BEGIN RSA PRIVATE KEY-----\r\nMIIC\r\n";
  item.RsaBitLen = 2048;
  double created = 0;
  EXPECT_TRUE(CQorvAppUtil::EncodeDateTime(2019, 1, 30, 8, 33, 55, 123, created));
  item.Created = created;
  item.SetAttribute(63, true);
  item.SetAttribute(4, true);
  item.Total = 12.5;
  return item;
}

}  // namespace

TEST(FieldsTest, RecordWritesEachFieldUnderItsAttributeAndReadsItBack) {
  CQorvTinyXmlDoc doc("UTF-8", true);
  tinyxml2::XMLElement* element = doc.NewRootElement("PayGateway");
  const CTestGatewayItem item = Filled();
  item.WriteXml(element);
  EXPECT_EQ(CQorvXml::GetAttrText(element, "id"), "9007199254740993");
  EXPECT_EQ(CQorvXml::GetAttrText(element, "name"), "Alipay");
  EXPECT_EQ(CQorvXml::GetAttrText(element, "merchant_string_id"), "2088\"<&>'");
  EXPECT_EQ(CQorvXml::GetAttrText(element, "rsa_bit_len"), "2048");
  EXPECT_EQ(CQorvXml::GetAttrText(element, "attributes"), "-9223372036854775792");
  EXPECT_EQ(element->Attribute("total"), nullptr);

  CQorvTinyXmlDoc reread;
  std::string error;
  ASSERT_TRUE(reread.ParseUtf8(doc.ToUtf8(), error)) << error;
  CTestGatewayItem copy;
  copy.ReadXml(reread.RootElement());
  EXPECT_EQ(copy.Id, item.Id);
  EXPECT_EQ(copy.Name, item.Name);
  EXPECT_EQ(copy.MerchantStringId, item.MerchantStringId);
  EXPECT_EQ(copy.LocalPrivateKey, item.LocalPrivateKey);
  EXPECT_EQ(copy.RsaBitLen, 2048);
  EXPECT_NEAR(copy.Created, item.Created, 1e-9);
  EXPECT_EQ(copy.Attributes, item.Attributes);
  EXPECT_EQ(copy.Total, 0);  // value-only fields are not stored in XML
}

TEST(FieldsTest, MissingAttributesAndElementsGiveTheDefaults) {
  CQorvTinyXmlDoc doc;
  std::string error;
  ASSERT_TRUE(doc.ParseUtf8("<Operator name=\"clerk\"/>", error));
  const tinyxml2::XMLElement* elements[] = {doc.RootElement(), nullptr};
  for (const tinyxml2::XMLElement* element : elements) {
    CTestGatewayItem item = Filled();
    item.ReadXml(element);
    EXPECT_EQ(item.Id, -1);
    EXPECT_EQ(item.Name, element ? "clerk" : "");
    EXPECT_EQ(item.MerchantStringId, "");
    EXPECT_EQ(item.LocalPrivateKey, "");
    EXPECT_EQ(item.RsaBitLen, 0);
    EXPECT_EQ(item.Created, 0);
    EXPECT_EQ(item.Attributes, 0u);
  }
  const CTestGatewayItem fresh;
  EXPECT_EQ(fresh.Id, -1);
  EXPECT_EQ(fresh.Name, "");
  EXPECT_EQ(fresh.Attributes, 0u);
}

TEST(FieldsTest, AttributeBitsChangeOneAtATimeWithinSixtyFour) {
  CQorvBaseAttributesItem item;
  item.SetAttribute(8, true);
  item.SetAttribute(40, true);
  EXPECT_EQ(item.Attributes, (uint64_t{1} << 40) | (uint64_t{1} << 8));
  EXPECT_TRUE(item.HasAttribute(40));
  EXPECT_TRUE(item.HasAttribute(8));
  EXPECT_FALSE(item.HasAttribute(41));
  for (const int outside : {64, -1, 1000, INT32_MIN}) {
    item.SetAttribute(outside, true);
    item.SetAttribute(outside, false);
    EXPECT_FALSE(item.HasAttribute(outside));
  }
  EXPECT_EQ(item.Attributes, (uint64_t{1} << 40) | (uint64_t{1} << 8));
  item.SetAttribute(40, false);
  item.SetAttribute(0, true);
  item.SetAttribute(63, true);
  EXPECT_EQ(item.Attributes, (uint64_t{1} << 63) | (uint64_t{1} << 8) | 1u);
}
