#pragma once

#include "secnet/Qorvxml.h"

#include <cstdint>
#include <string>

// Field classes: a record lists the fields it holds as base classes, in a fixed order, and
// saves or loads itself by calling each base's WriteXml or ReadXml in that order on one element
// (QorvWriteFieldsXml, QorvReadFieldsXml). Each class owns one value named after the field;
// copying a record copies every value. Text fields start empty, Id starts at -1 and the other
// values at 0 unless the record sets another start.
//
// Stored fields write their value as one attribute of the element and read it back; a missing
// element or attribute gives the value in the comment of the class. Neither can fail.

#define QORV_STORED_FIELD_ITEM(Field, Type, start, attribute, write, read) \
  class CQorvBase##Field##Item {                                           \
   public:                                                                 \
    Type Field = start;                                                    \
    void WriteXml(tinyxml2::XMLElement* element) const {                   \
      CQorvXml::write(element, attribute, Field);                          \
    }                                                                      \
    void ReadXml(const tinyxml2::XMLElement* element) { Field = read; }    \
  }

#define QORV_TEXT_FIELD_ITEM(Field, attribute)                                      \
  QORV_STORED_FIELD_ITEM(Field, std::string, std::string(), attribute, SetAttrText, \
                         CQorvXml::GetAttrText(element, attribute))

#define QORV_VALUE_FIELD_ITEM(Field, Type, start) \
  class CQorvBase##Field##Item {                  \
   public:                                        \
    Type Field = start;                           \
  }

// "id", missing: -1.
QORV_STORED_FIELD_ITEM(Id, int64_t, -1, "id", SetAttrInt64,
                       CQorvXml::GetAttrInt64(element, "id", -1));
QORV_TEXT_FIELD_ITEM(Name, "name");
QORV_TEXT_FIELD_ITEM(ChineseName, "chinese_name");
QORV_TEXT_FIELD_ITEM(Caption, "caption");
QORV_TEXT_FIELD_ITEM(Username, "username");
QORV_TEXT_FIELD_ITEM(Password, "password");
QORV_TEXT_FIELD_ITEM(AppStringId, "app_string_id");
QORV_TEXT_FIELD_ITEM(SubAppStringId, "sub_app_string_id");
QORV_TEXT_FIELD_ITEM(MerchantStringId, "merchant_string_id");
QORV_TEXT_FIELD_ITEM(SubMerchantStringId, "sub_merchant_string_id");
QORV_TEXT_FIELD_ITEM(TerminalStringId, "terminal_string_id");
QORV_TEXT_FIELD_ITEM(StoreStringId, "store_string_id");
QORV_TEXT_FIELD_ITEM(OperatorStringId, "operator_string_id");
QORV_TEXT_FIELD_ITEM(LocalPublicKey, "local_public_key");
QORV_TEXT_FIELD_ITEM(LocalPrivateKey, "local_private_key");
QORV_TEXT_FIELD_ITEM(RemotePublicKey, "remote_public_key");
QORV_TEXT_FIELD_ITEM(SignCert, "sign_cert");
QORV_TEXT_FIELD_ITEM(SignCertPassword, "sign_cert_password");
QORV_TEXT_FIELD_ITEM(RootCert, "root_cert");
QORV_TEXT_FIELD_ITEM(MiddleCert, "middle_cert");
// "rsa_bit_len", missing: 0.
QORV_STORED_FIELD_ITEM(RsaBitLen, int32_t, 0, "rsa_bit_len", SetAttrInt,
                       CQorvXml::GetAttrInt(element, "rsa_bit_len", 0));
// "created", a date-time (days since 1899-12-30), missing: 0.
QORV_STORED_FIELD_ITEM(Created, double, 0, "created", SetAttrFloat,
                       CQorvXml::GetAttrFloat(element, "created"));

// "attributes", a set of 64 bits written as a signed 64-bit integer, missing: 0.
class CQorvBaseAttributesItem {
 public:
  uint64_t Attributes = 0;

  // Sets or clears the bit; a bit number outside 0..63 changes nothing.
  void SetAttribute(int bit, bool on);
  // False for a bit number outside 0..63.
  bool HasAttribute(int bit) const;
  void WriteXml(tinyxml2::XMLElement* element) const;
  void ReadXml(const tinyxml2::XMLElement* element);
};

// Fields kept elsewhere than in XML (the bill table): value only.
QORV_VALUE_FIELD_ITEM(GatewayName, std::string, std::string());
QORV_VALUE_FIELD_ITEM(Subject, std::string, std::string());
QORV_VALUE_FIELD_ITEM(CustomerName, std::string, std::string());
QORV_VALUE_FIELD_ITEM(OpenStringId, std::string, std::string());
QORV_VALUE_FIELD_ITEM(SheetNo, std::string, std::string());
QORV_VALUE_FIELD_ITEM(OnlineTradeNo, std::string, std::string());
QORV_VALUE_FIELD_ITEM(Remark, std::string, std::string());
QORV_VALUE_FIELD_ITEM(Realname, std::string, std::string());
QORV_VALUE_FIELD_ITEM(PrinterTitle, std::string, std::string());
QORV_VALUE_FIELD_ITEM(Title, std::string, std::string());
QORV_VALUE_FIELD_ITEM(TradeTime, double, 0);
// Money in currency units.
QORV_VALUE_FIELD_ITEM(Total, double, 0);
QORV_VALUE_FIELD_ITEM(Payment, double, 0);
QORV_VALUE_FIELD_ITEM(Discount, double, 0);
QORV_VALUE_FIELD_ITEM(UndiscountAble, double, 0);
QORV_VALUE_FIELD_ITEM(Income, double, 0);
QORV_VALUE_FIELD_ITEM(Outgo, double, 0);
QORV_VALUE_FIELD_ITEM(Remain, double, 0);
QORV_VALUE_FIELD_ITEM(ScorePayment, double, 0);
QORV_VALUE_FIELD_ITEM(VoucherPayment, double, 0);

#undef QORV_VALUE_FIELD_ITEM
#undef QORV_TEXT_FIELD_ITEM
#undef QORV_STORED_FIELD_ITEM

// Writes, then reads, the stored fields of a record in the order given, for example
// QorvWriteFieldsXml<CQorvBaseIdItem, CQorvBaseNameItem>(record, element). The record is cast to
// each base rather than named through it (record.Fields::WriteXml): clang does not see the pack
// in a qualified member name.
template <typename... Fields, typename Record>
void QorvWriteFieldsXml(const Record& record, tinyxml2::XMLElement* element) {
  (static_cast<const Fields&>(record).WriteXml(element), ...);
}

template <typename... Fields, typename Record>
void QorvReadFieldsXml(Record& record, const tinyxml2::XMLElement* element) {
  (static_cast<Fields&>(record).ReadXml(element), ...);
}
