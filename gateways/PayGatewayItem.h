#pragma once

#include "data/fields/Qorvfields.h"

#include <cstdint>
#include <string>

// Which secret material a gateway uses and which option checks apply.
enum EPayKeyType : int32_t {
  kPayKeyTypeNone = -1,
  kPayKeyTypeRsa = 0,          // local key pair, the gateway's public key, 1024 or 2048 bits
  kPayKeyTypeToken = 1,        // a 32-character token key in the local-private-key field
  kPayKeyTypeKey = 2,          // a plain key in the local-private-key field
  kPayKeyTypeCertificate = 3,  // a PKCS#12 signing certificate, its password, root and middle
};

// Where a gateway's statement comes from, where it has more than one way (Alipay).
enum EPayStatementPath : int32_t {
  kPayStatementAccountLog = 0,    // the account-log interface, for merchants with its contract
  kPayStatementOpenPlatform = 1,  // the statement file of the open platform
};

// The settings of one gateway. Stored as the attributes of one element, in this order: "name",
// "merchant_string_id", "sub_merchant_string_id", "app_string_id", "sub_app_string_id",
// "local_public_key", "local_private_key", "remote_public_key", "sign_cert",
// "sign_cert_password", "root_cert", "middle_cert", "rsa_bit_len", "statement_path". The local
// private key, the
// signing certificate and its password are stored scrambled with the machine key; in memory
// they are plain.
class CPayGatewayItem : public CQorvBaseNameItem,
                        public CQorvBaseChineseNameItem,
                        public CQorvBaseCaptionItem,
                        public CQorvBaseMerchantStringIdItem,
                        public CQorvBaseSubMerchantStringIdItem,
                        public CQorvBaseAppStringIdItem,
                        public CQorvBaseSubAppStringIdItem,
                        public CQorvBaseLocalPublicKeyItem,
                        public CQorvBaseLocalPrivateKeyItem,
                        public CQorvBaseRemotePublicKeyItem,
                        public CQorvBaseSignCertItem,
                        public CQorvBaseSignCertPasswordItem,
                        public CQorvBaseRootCertItem,
                        public CQorvBaseMiddleCertItem,
                        public CQorvBaseRsaBitLenItem {
 public:
  virtual ~CPayGatewayItem() = default;

  // False when a secret cannot be scrambled; the element is then incomplete.
  bool WriteXml(tinyxml2::XMLElement* element, const std::string& machineKey) const;
  // Reads the stored attributes. A non-empty stored secret that cannot be unscrambled is left
  // empty and sets `secretLost`.
  void ReadXml(const tinyxml2::XMLElement* element, const std::string& machineKey,
               bool& secretLost);
  // Name, Chinese name, caption, the four ids, the seven key and certificate texts, the RSA
  // length, the key type and the statement path.
  void CopySettingsFrom(const CPayGatewayItem& other);

  int32_t KeyType = kPayKeyTypeNone;
  // Stored as "statement_path", "open_platform" or "account_log". New settings take the open
  // platform; a stored record without the attribute keeps the account log, its only path before.
  int32_t StatementPath = kPayStatementOpenPlatform;
};
