/*
 * Moves a gateway's settings between memory and the attributes of one XML element. Plain fields go
 * through the shared field helpers, while the three secrets pass through ScrambleText on the way
 * out and UnscrambleText on the way in, so both directions need the same machine key. A failed
 * write stops at once and returns false; a failed read goes on with the other fields and raises a
 * flag.
 */
#include "gateways/PayGatewayItem.h"

#include "gateways/ScrambleText.h"
#include "secnet/Qorvxml.h"

namespace {

// The attribute is set only after scrambling has succeeded, so a plain secret is never put into
// the element.
bool WriteSecret(tinyxml2::XMLElement* element, const char* attribute, const std::string& value,
                 const std::string& machineKey) {
  std::string scrambled;
  if (!ScrambleText(value, machineKey, scrambled)) return false;
  CQorvXml::SetAttrText(element, attribute, scrambled);
  return true;
}

// An empty stored text is an empty secret, not a lost one. The flag is raised here but never
// lowered, so the caller clears it first and one flag can serve several reads.
std::string ReadSecret(const tinyxml2::XMLElement* element, const char* attribute,
                       const std::string& machineKey, bool& secretLost) {
  const std::string stored = CQorvXml::GetAttrText(element, attribute);
  std::string value;
  if (!stored.empty() && !UnscrambleText(stored, machineKey, value)) {
    secretLost = true;
    return {};
  }
  return value;
}

constexpr char kStatementPathAttribute[] = "statement_path";
constexpr char kOpenPlatform[] = "open_platform";
constexpr char kAccountLog[] = "account_log";

}  // namespace

bool CPayGatewayItem::WriteXml(tinyxml2::XMLElement* element, const std::string& machineKey) const {
  QorvWriteFieldsXml<CQorvBaseNameItem, CQorvBaseMerchantStringIdItem,
                     CQorvBaseSubMerchantStringIdItem, CQorvBaseAppStringIdItem,
                     CQorvBaseSubAppStringIdItem, CQorvBaseLocalPublicKeyItem>(*this, element);
  // The secrets are written between the helper calls to keep the attribute order the class
  // documents.
  if (!WriteSecret(element, "local_private_key", LocalPrivateKey, machineKey)) return false;
  CQorvBaseRemotePublicKeyItem::WriteXml(element);
  if (!WriteSecret(element, "sign_cert", SignCert, machineKey) ||
      !WriteSecret(element, "sign_cert_password", SignCertPassword, machineKey))
    return false;
  QorvWriteFieldsXml<CQorvBaseRootCertItem, CQorvBaseMiddleCertItem, CQorvBaseRsaBitLenItem>(
      *this, element);
  CQorvXml::SetAttrText(element, kStatementPathAttribute,
                        StatementPath == kPayStatementAccountLog ? kAccountLog : kOpenPlatform);
  return true;
}

void CPayGatewayItem::ReadXml(const tinyxml2::XMLElement* element, const std::string& machineKey,
                              bool& secretLost) {
  QorvReadFieldsXml<CQorvBaseNameItem, CQorvBaseMerchantStringIdItem,
                    CQorvBaseSubMerchantStringIdItem, CQorvBaseAppStringIdItem,
                    CQorvBaseSubAppStringIdItem, CQorvBaseLocalPublicKeyItem,
                    CQorvBaseRemotePublicKeyItem, CQorvBaseRootCertItem, CQorvBaseMiddleCertItem,
                    CQorvBaseRsaBitLenItem>(*this, element);
  LocalPrivateKey = ReadSecret(element, "local_private_key", machineKey, secretLost);
  SignCert = ReadSecret(element, "sign_cert", machineKey, secretLost);
  SignCertPassword = ReadSecret(element, "sign_cert_password", machineKey, secretLost);
  // Anything but the exact text "open_platform" reads as the account log.
  StatementPath = CQorvXml::GetAttrText(element, kStatementPathAttribute) == kOpenPlatform
                      ? kPayStatementOpenPlatform
                      : kPayStatementAccountLog;
}

// ChineseName, Caption and KeyType are copied too, though the XML does not carry them. A new
// stored setting needs a line here as well as in WriteXml and ReadXml.
void CPayGatewayItem::CopySettingsFrom(const CPayGatewayItem& other) {
  Name = other.Name;
  ChineseName = other.ChineseName;
  Caption = other.Caption;
  MerchantStringId = other.MerchantStringId;
  SubMerchantStringId = other.SubMerchantStringId;
  AppStringId = other.AppStringId;
  SubAppStringId = other.SubAppStringId;
  LocalPublicKey = other.LocalPublicKey;
  LocalPrivateKey = other.LocalPrivateKey;
  RemotePublicKey = other.RemotePublicKey;
  SignCert = other.SignCert;
  SignCertPassword = other.SignCertPassword;
  RootCert = other.RootCert;
  MiddleCert = other.MiddleCert;
  RsaBitLen = other.RsaBitLen;
  KeyType = other.KeyType;
  StatementPath = other.StatementPath;
}
