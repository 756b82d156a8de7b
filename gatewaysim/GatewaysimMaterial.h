#pragma once

#include "gatewaysim/GatewaysimCrypto.h"

#include <string>

// Bumped whenever the layout of the state folder changes. Version 1 lacks the WeChat Pay
// merchant certificate; opening such a folder adds it.
constexpr int kGatewaysimMaterialVersion = 2;

// One Alipay application: the merchant's key pair (the simulator keeps only its public half to
// check requests) and the simulator's own key pair that signs the replies, both of `Bits` bits.
struct SGatewaysimAlipayApp {
  std::string AppId;
  int Bits = 0;
  GatewaysimCrypto::KeyPtr AppPublicKey;
  GatewaysimCrypto::KeyPtr GatewayPrivateKey;
};

// A UnionPay merchant and the gateway certificate that signs the replies it gets.
struct SGatewaysimUnionpayMerchant {
  std::string MerId;
  GatewaysimCrypto::CertPtr GatewayCert;
  GatewaysimCrypto::KeyPtr GatewayKey;
};

// The keys, certificates and ids of the simulator's state folder. The first `Open` of an empty
// folder makes everything: a test CA with a server certificate for 127.0.0.1 and localhost,
// two Alipay applications (1024 and 2048 bits), a WeChat Pay token key, a UnionPay test PKI
// (root and middle CA, two gateway signing certificates, a merchant PKCS#12 signing
// certificate with its password), a WeChat Pay merchant API certificate (PKCS#12 whose password
// is the merchant id, issued by an authority of its own) and the description file "gatewaysim.ini"
// telling a till or a test where each item is. The CA private keys are thrown away once the
// certificates are issued; the folder is readable by its owner only.
class CGatewaysimMaterial {
 public:
  static constexpr const char* kDescriptionFile = "gatewaysim.ini";

  // Loads the material of `stateDir`, making it first when the folder has no description.
  bool Open(const std::string& stateDir, std::string& error);
  // Writes the description; with the addresses of a server listening on `port` when it is
  // not 0.
  bool WriteDescription(int port, std::string& error) const;

  const std::string& StateDir() const { return m_StateDir; }
  std::string PathOf(const std::string& relative) const;
  std::string CaFile() const { return PathOf("tls/ca.pem"); }
  std::string DescriptionFile() const { return PathOf(kDescriptionFile); }

  EVP_PKEY* ServerKey() const { return m_ServerKey.get(); }
  X509* ServerCert() const { return m_ServerCert.get(); }

  const std::string& AlipayPartnerId() const { return m_AlipayPartner; }
  // Null for an unknown app id.
  const SGatewaysimAlipayApp* AlipayApp(const std::string& appId) const;
  const SGatewaysimAlipayApp& AlipayAppOfBits(int bits) const;

  const std::string& WeixinAppId() const { return m_WeixinAppId; }
  const std::string& WeixinMchId() const { return m_WeixinMchId; }
  const std::string& WeixinSubMchId() const { return m_WeixinSubMchId; }
  const std::string& WeixinTokenKey() const { return m_WeixinTokenKey; }
  // The authority whose certificates a WeChat Pay merchant presents on the "/secapi/" calls.
  X509* WeixinMerchantCa() const { return m_WeixinMerchantCa.get(); }

  // Null for an unknown merId. The second merchant's replies are signed by the certificate
  // whose owner is the Chinese company name; the first one's by the "00040000:SIGN" one.
  const SGatewaysimUnionpayMerchant* UnionpayMerchant(const std::string& merId) const;
  const SGatewaysimUnionpayMerchant& UnionpayMerchantOf(bool chineseOwner) const;
  X509* UnionpayMerchantCert() const { return m_UnionpayMerchantCert.get(); }
  const std::string& UnionpayMerchantCertId() const { return m_UnionpayCertId; }

 private:
  bool Create(std::string& error);
  bool LoadFiles(std::string& error);
  // `upgrade` is set for a folder of version 1.
  bool LoadIds(bool& upgrade, std::string& error);
  bool LoadAlipay(std::string& error);
  bool LoadUnionpay(std::string& error);
  bool CreateTls(std::string& error);
  bool CreateAlipay(std::string& error);
  bool CreateUnionpay(std::string& error);
  bool CreateWeixinCertificate(std::string& error);
  bool WriteFile(const std::string& relative, const std::string& bytes, bool secret,
                 std::string& error) const;
  bool ReadFile(const std::string& relative, std::string& bytes, std::string& error) const;

  std::string m_StateDir;
  GatewaysimCrypto::KeyPtr m_ServerKey;
  GatewaysimCrypto::CertPtr m_ServerCert;
  std::string m_AlipayPartner;
  SGatewaysimAlipayApp m_AlipayApps[2];  // 1024 and 2048 bits
  std::string m_WeixinAppId;
  std::string m_WeixinMchId;
  std::string m_WeixinSubMchId;
  std::string m_WeixinTokenKey;
  GatewaysimCrypto::CertPtr m_WeixinMerchantCa;
  SGatewaysimUnionpayMerchant m_UnionpayMerchants[2];  // "00040000:SIGN", Chinese owner
  GatewaysimCrypto::CertPtr m_UnionpayMerchantCert;
  std::string m_UnionpayCertId;
};
