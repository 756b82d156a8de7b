/*
 * Makes, stores and reloads the simulator's test keys, certificates and merchant ids in one
 * folder, with an INI description telling where each item is. Open is the entry: a folder without
 * a description goes through Create, LoadFiles and WriteDescription, while for an existing one
 * LoadIds reads the ids before the same LoadFiles. New material is thus read back from disk by the
 * same code as old material. Ids must be set before certificates are issued, because subjects and
 * a password contain them. The first failure ends the chain and leaves its reason in `error`.
 */
#include "gatewaysim/GatewaysimMaterial.h"

#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvinifile.h"
#include "gatewaysim/GatewaysimEndpoints.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace GatewaysimCrypto;

namespace {

// Index 0 is the 1024-bit application and index 1 the 2048-bit one, here as well as in
// kAlipaySections and m_AlipayApps. AlipayAppOfBits counts on the same order, so they have to
// change together.
const int kAlipayBits[2] = {1024, 2048};
const char* const kAlipaySections[2] = {"Alipay.RSA1024", "Alipay"};
// Index 0 is the first merchant and index 1 the one with the Chinese owner, as UnionpayMerchantOf
// expects. Section, file name and certificate owner are tied together by this index alone, so
// reordering one array would hand a merchant the other one's certificate.
const char* const kUnionpaySections[2] = {"Unionpay", "Unionpay.ChineseOwner"};
const char* const kUnionpayGatewayFiles[2] = {"unionpay/gateway_sign", "unionpay/gateway_sign_cn"};
// Owner names of the form the real signing certificates carry: the third "@" part of the
// common name is what a client checks.
const char* const kUnionpayGatewayNames[2] = {"041@Z99@00040000:SIGN@00000001",
                                              "041@Z99@中国银联股份有限公司@00000002"};
const char* const kSubFolders[] = {"tls", "alipay", "weixin", "unionpay"};

// Builds the name used for writing, loading and describing a key: side "app", 2048 bits and half
// "public" give "alipay/app_rsa2048_public.pem". A change here makes the keys of existing folders
// unfindable, which calls for a new material version.
std::string AlipayFile(const char* side, int bits, const char* half) {
  return std::string("alipay/") + side + "_rsa" + std::to_string(bits) + "_" + half + ".pem";
}

std::vector<std::pair<std::string, std::string>> SimulatorSubject(const std::string& unit,
                                                                  const std::string& name) {
  return {{"C", "CN"}, {"O", "Tillora Gateway Simulator"}, {"OU", unit}, {"CN", name}};
}

// A UnionPay signing certificate: the common name carries the owner between "@" signs.
SCertRequest SigningRequest(const std::string& commonName) {
  // IsCa and Days keep their defaults, so the result is an end certificate valid for 3650 days,
  // within the 7300 days of the authorities that sign it.
  SCertRequest request;
  request.Subject = SimulatorSubject("UnionPay", commonName);
  return request;
}

}  // namespace

std::string CGatewaysimMaterial::PathOf(const std::string& relative) const {
  return CQorvFileLib::JoinPath(m_StateDir, relative);
}

// The result points into the fixed member array, so it stays valid as long as this object does and
// must not be freed.
const SGatewaysimAlipayApp* CGatewaysimMaterial::AlipayApp(const std::string& appId) const {
  for (const auto& app : m_AlipayApps)
    if (app.AppId == appId) return &app;
  return nullptr;
}

// There is no failure result: any size other than 1024 yields the 2048-bit application.
const SGatewaysimAlipayApp& CGatewaysimMaterial::AlipayAppOfBits(int bits) const {
  return m_AlipayApps[bits == 1024 ? 0 : 1];
}

const SGatewaysimUnionpayMerchant* CGatewaysimMaterial::UnionpayMerchant(
    const std::string& merId) const {
  for (const auto& merchant : m_UnionpayMerchants)
    if (merchant.MerId == merId) return &merchant;
  return nullptr;
}

const SGatewaysimUnionpayMerchant& CGatewaysimMaterial::UnionpayMerchantOf(
    bool chineseOwner) const {
  return m_UnionpayMerchants[chineseOwner ? 1 : 0];
}

// A new folder gets its description as the last step, so the presence of that file marks finished
// material. If creation breaks off earlier, the next Open finds no description and makes
// everything again over the files already there.
bool CGatewaysimMaterial::Open(const std::string& stateDir, std::string& error) {
  m_StateDir = CQorvFileLib::ExpandFileName(stateDir);
  // LoadFiles has to run before WriteDescription, because the certificate serial written there is
  // only set by LoadUnionpay. Port 0 leaves the server addresses out.
  if (!CQorvFileLib::FileExists(DescriptionFile()))
    return Create(error) && LoadFiles(error) && WriteDescription(0, error);
  bool upgrade = false;
  if (!LoadIds(upgrade, error)) return false;
  // The missing certificate is made after LoadIds, whose merchant id becomes its name and
  // password, and before LoadFiles, which reads its authority. The description gets the new
  // version number only at the end, so an interrupted upgrade still counts as version 1 and is
  // repeated at the next opening.
  if (upgrade && !CreateWeixinCertificate(error)) return false;
  return LoadFiles(error) && (!upgrade || WriteDescription(0, error));
}

// Empty `bytes` count as a failed write, so a key or certificate that turned into no text stops
// creation here and not at some later load.
bool CGatewaysimMaterial::WriteFile(const std::string& relative, const std::string& bytes,
                                    bool secret, std::string& error) const {
  const std::string path = PathOf(relative);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out || bytes.empty()) {
      error = "Can not write " + path + ".";
      return false;
    }
  }
  std::error_code failure;
  // Secret files end up readable and writable by the owner alone, others also readable by
  // everybody. Until this call a new file has the default mode, and it is the owner-only mode of
  // the folders that shields it.
  fs::permissions(path,
                  secret ? fs::perms::owner_read | fs::perms::owner_write
                         : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read,
                  failure);
  return true;
}

bool CGatewaysimMaterial::ReadFile(const std::string& relative, std::string& bytes,
                                   std::string& error) const {
  const std::string path = PathOf(relative);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  bytes = text.str();
  // A missing file puts the stream into a failed state, but an empty one does not, hence the
  // separate test for no bytes.
  if (!in || bytes.empty()) {
    error = "The state folder lacks " + path + "; remove the folder to make new material.";
    return false;
  }
  return true;
}

bool CGatewaysimMaterial::Create(std::string& error) {
  // The folder is the owner's alone before any key is written into it.
  std::error_code failure;
  fs::create_directories(m_StateDir, failure);
  fs::permissions(m_StateDir, fs::perms::owner_all, failure);
  for (const char* folder : kSubFolders) {
    const std::string path = PathOf(folder);
    fs::create_directories(path, failure);
    fs::permissions(path, fs::perms::owner_all, failure);
  }
  // The error codes of the calls above are not looked at, since a folder may exist already. What
  // counts is that the last folder of kSubFolders is there afterwards.
  if (!CQorvFileLib::DirectoryExists(PathOf("unionpay"))) {
    error = "Can not make the state folder " + m_StateDir + ".";
    return false;
  }
  // The ids are a fixed prefix filled up with random digits: "2088" and 12 more make 16 for the
  // Alipay partner, and "898" and 12 more make 15 for a UnionPay merchant. They come before the
  // Create calls below because the WeChat Pay and UnionPay merchant certificates carry them in
  // their names.
  m_AlipayPartner = "2088" + RandomDigits(12);
  for (int i = 0; i < 2; ++i) {
    m_AlipayApps[i].AppId = "2021" + RandomDigits(12);
    m_AlipayApps[i].Bits = kAlipayBits[i];
  }
  // Only the lower-case hex form of the digest is wanted here: its first 16 characters after "wx"
  // give an id of 18 characters.
  m_WeixinAppId = "wx" + DigestHex(EDigest::Md5, RandomAlphanumeric(32), false).substr(0, 16);
  m_WeixinMchId = "1" + RandomDigits(9);
  m_WeixinSubMchId = "1" + RandomDigits(9);
  for (auto& merchant : m_UnionpayMerchants) merchant.MerId = "898" + RandomDigits(12);
  return CreateTls(error) && CreateAlipay(error) &&
         WriteFile("weixin/token_key.txt", RandomAlphanumeric(32), true, error) &&
         CreateWeixinCertificate(error) && CreateUnionpay(error);
}

bool CGatewaysimMaterial::CreateTls(std::string& error) {
  KeyPtr caKey = GenerateEcKey();
  KeyPtr serverKey = GenerateEcKey();
  SCertRequest ca{SimulatorSubject("TLS", "Gateway Simulator Test CA"), true, "", 3650};
  CertPtr caCert = IssueCertificate(ca, caKey.get(), nullptr, caKey.get());
  SCertRequest server{SimulatorSubject("TLS", "127.0.0.1"), false, "IP:127.0.0.1,DNS:localhost",
                      3650};
  // The test of the authority is needed because a null issuer means a self-signed certificate:
  // without it, a failed CA would not be noticed as such.
  CertPtr serverCert =
      caCert ? IssueCertificate(server, serverKey.get(), caCert.get(), caKey.get()) : nullptr;
  if (!serverCert) {
    error = "Can not make the TLS certificates.";
    return false;
  }
  // Only the CA certificate, the server certificate and the server key reach the disk. The CA key
  // goes out of scope here, so a new server certificate needs a new CA as well.
  return WriteFile("tls/ca.pem", CertificatePem(caCert.get(), false), false, error) &&
         WriteFile("tls/server.pem", CertificatePem(serverCert.get(), false), false, error) &&
         WriteFile("tls/server.key", PrivateKeyPem(serverKey.get()), true, error);
}

// Two sizes for two sides make four key pairs and eight files. The simulator later loads just the
// public "app" half and the private "gateway" half; the other two are there for the till, which
// signs with the one and checks replies with the other.
bool CGatewaysimMaterial::CreateAlipay(std::string& error) {
  for (const int bits : kAlipayBits) {
    for (const char* side : {"app", "gateway"}) {
      KeyPtr key = GenerateRsaKey(bits);
      if (!key) {
        error = "Can not make an RSA key of " + std::to_string(bits) + " bits.";
        return false;
      }
      if (!WriteFile(AlipayFile(side, bits, "private"), PrivateKeyPem(key.get()), true, error) ||
          !WriteFile(AlipayFile(side, bits, "public"), PublicKeyPem(key.get()), false, error))
        return false;
    }
  }
  return true;
}

// Runs for a new folder and for an upgrade, and in both cases m_WeixinMchId must be set already.
// Authority and client certificate are always made as a pair, since the authority's key is not
// kept and could not sign another client certificate later.
bool CGatewaysimMaterial::CreateWeixinCertificate(std::string& error) {
  KeyPtr caKey = GenerateRsaKey(2048);
  KeyPtr key = GenerateRsaKey(2048);
  CertPtr ca = IssueCertificate(
      {SimulatorSubject("WeChat Pay", "Gateway Simulator Merchant CA"), true, "", 7300},
      caKey.get(), nullptr, caKey.get());
  // The service issues the certificate to the merchant id and protects it with that id.
  CertPtr cert =
      ca ? IssueCertificate({SimulatorSubject("WeChat Pay", m_WeixinMchId), false, "", 3650},
                            key.get(), ca.get(), caKey.get())
         : nullptr;
  const std::string p12 = cert ? MakePkcs12(key.get(), cert.get(), {ca.get()}, m_WeixinMchId,
                                            "merchant API certificate")
                               : std::string();
  // One test covers each earlier failure, because a missing authority leads to a missing
  // certificate and that to an empty container.
  if (p12.empty()) {
    error = "Can not make the WeChat Pay merchant certificate.";
    return false;
  }
  return WriteFile("weixin/merchant_ca.pem", CertificatePem(ca.get(), false), false, error) &&
         WriteFile("weixin/apiclient_cert.p12", p12, true, error);
}

// Builds a chain of three levels: the root signs the middle authority, and the middle one signs
// the two gateway certificates and the merchant's. The authorities' keys exist only during this
// call, so all the certificates have to be issued within it.
bool CGatewaysimMaterial::CreateUnionpay(std::string& error) {
  KeyPtr rootKey = GenerateRsaKey(2048);
  KeyPtr middleKey = GenerateRsaKey(2048);
  CertPtr root = IssueCertificate(
      {SimulatorSubject("UnionPay", "Gateway Simulator Test Root CA"), true, "", 7300},
      rootKey.get(), nullptr, rootKey.get());
  CertPtr middle =
      root ? IssueCertificate(
                 {SimulatorSubject("UnionPay", "Gateway Simulator Test Middle CA"), true, "", 7300},
                 middleKey.get(), root.get(), rootKey.get())
           : nullptr;
  if (!middle) {
    error = "Can not make the UnionPay certificate authorities.";
    return false;
  }
  if (!WriteFile("unionpay/root_ca.pem", CertificatePem(root.get(), false), false, error) ||
      !WriteFile("unionpay/middle_ca.pem", CertificatePem(middle.get(), false), false, error))
    return false;
  for (int i = 0; i < 2; ++i) {
    KeyPtr key = GenerateRsaKey(2048);
    CertPtr cert = IssueCertificate(SigningRequest(kUnionpayGatewayNames[i]), key.get(),
                                    middle.get(), middleKey.get());
    if (!cert) {
      error = "Can not make the UnionPay signing certificates.";
      return false;
    }
    const std::string base = kUnionpayGatewayFiles[i];
    if (!WriteFile(base + ".pem", CertificatePem(cert.get(), false), false, error) ||
        !WriteFile(base + ".key", PrivateKeyPem(key.get()), true, error))
      return false;
  }
  KeyPtr merchantKey = GenerateRsaKey(2048);
  // Only the first merchant's id goes into the name, as its third "@" part. The description
  // nevertheless points both merchants to this one signing certificate.
  CertPtr merchant =
      IssueCertificate(SigningRequest("041@Z99@" + m_UnionpayMerchants[0].MerId + "@00000003"),
                       merchantKey.get(), middle.get(), middleKey.get());
  const std::string password = RandomAlphanumeric(16);
  const std::string p12 =
      merchant ? MakePkcs12(merchantKey.get(), merchant.get(), {middle.get(), root.get()}, password,
                            "merchant signing certificate")
               : std::string();
  if (p12.empty()) {
    error = "Can not make the UnionPay merchant certificate.";
    return false;
  }
  // The password is written without a line end, so the bytes of the file are exactly the 16
  // characters. The certificate is stored a second time as PEM, which lets LoadUnionpay read its
  // serial without opening the PKCS#12 file.
  return WriteFile("unionpay/merchant_sign.p12", p12, true, error) &&
         WriteFile("unionpay/merchant_sign_password.txt", password, true, error) &&
         WriteFile("unionpay/merchant_sign.pem", CertificatePem(merchant.get(), false), false,
                   error);
}

// Expects the application sizes to be filled in by Create or LoadIds, as LoadAlipay forms its file
// names from them.
bool CGatewaysimMaterial::LoadFiles(std::string& error) {
  std::string pem;
  if (!ReadFile("tls/server.key", pem, error)) return false;
  m_ServerKey = LoadPrivateKeyPem(pem);
  if (!ReadFile("tls/server.pem", pem, error)) return false;
  m_ServerCert = LoadCertificatePem(pem);
  if (!m_ServerKey || !m_ServerCert) {
    error = "The TLS key or certificate of " + m_StateDir + " can not be read.";
    return false;
  }
  // The token key is taken byte for byte, so a line end added to the file by hand would become
  // part of the key.
  if (!ReadFile("weixin/token_key.txt", m_WeixinTokenKey, error) ||
      !ReadFile("weixin/merchant_ca.pem", pem, error))
    return false;
  m_WeixinMerchantCa = LoadCertificatePem(pem);
  if (!m_WeixinMerchantCa) {
    error = "The WeChat Pay merchant authority of " + m_StateDir + " can not be read.";
    return false;
  }
  return LoadAlipay(error) && LoadUnionpay(error);
}

bool CGatewaysimMaterial::LoadIds(bool& upgrade, std::string& error) {
  CQorvIniFile ini(true);
  if (!ini.Open(DescriptionFile(), false, error)) return false;
  // A description without a version reads as 0 and is refused like that of an unknown version.
  // Only 1 and the current version pass, and 1 asks the caller for an upgrade.
  const int version = ini.ReadInt("Simulator", "material_version", 0);
  upgrade = version == 1;
  if (version != kGatewaysimMaterialVersion && !upgrade) {
    error = "The state folder " + m_StateDir +
            " was made by another version of the simulator; remove it to make new material.";
    return false;
  }
  m_AlipayPartner = ini.ReadString("Alipay", "merchant_string_id", "");
  for (int i = 0; i < 2; ++i) {
    m_AlipayApps[i].AppId = ini.ReadString(kAlipaySections[i], "app_string_id", "");
    // The size comes from the table and not from the "rsa_bit_len" entry, which is written for
    // readers of the description only.
    m_AlipayApps[i].Bits = kAlipayBits[i];
    m_UnionpayMerchants[i].MerId = ini.ReadString(kUnionpaySections[i], "merchant_string_id", "");
  }
  m_WeixinMchId = ini.ReadString("Weixin", "merchant_string_id", "");
  m_WeixinSubMchId = ini.ReadString("Weixin", "sub_merchant_string_id", "");
  m_WeixinAppId = ini.ReadString("Weixin", "app_string_id", "");
  if (m_AlipayPartner.empty() || m_AlipayApps[0].AppId.empty() || m_AlipayApps[1].AppId.empty() ||
      m_WeixinMchId.empty() || m_WeixinAppId.empty() || m_UnionpayMerchants[0].MerId.empty() ||
      m_UnionpayMerchants[1].MerId.empty()) {
    error = "The description " + DescriptionFile() + " lacks merchant ids.";
    return false;
  }
  return true;
}

bool CGatewaysimMaterial::LoadAlipay(std::string& error) {
  for (auto& app : m_AlipayApps) {
    std::string publicPem, privatePem;
    if (!ReadFile(AlipayFile("app", app.Bits, "public"), publicPem, error) ||
        !ReadFile(AlipayFile("gateway", app.Bits, "private"), privatePem, error))
      return false;
    app.AppPublicKey = LoadPublicKeyPem(publicPem);
    app.GatewayPrivateKey = LoadPrivateKeyPem(privatePem);
    // The size is compared as well as the reading, so a 2048-bit key placed in the file for 1024
    // bits stops the opening.
    if (KeyBits(app.AppPublicKey.get()) != app.Bits ||
        KeyBits(app.GatewayPrivateKey.get()) != app.Bits) {
      error = "The Alipay keys of " + std::to_string(app.Bits) + " bits can not be read.";
      return false;
    }
  }
  return true;
}

bool CGatewaysimMaterial::LoadUnionpay(std::string& error) {
  for (int i = 0; i < 2; ++i) {
    std::string certPem, keyPem;
    const std::string base = kUnionpayGatewayFiles[i];
    if (!ReadFile(base + ".pem", certPem, error) || !ReadFile(base + ".key", keyPem, error))
      return false;
    m_UnionpayMerchants[i].GatewayCert = LoadCertificatePem(certPem);
    m_UnionpayMerchants[i].GatewayKey = LoadPrivateKeyPem(keyPem);
    if (!m_UnionpayMerchants[i].GatewayCert || !m_UnionpayMerchants[i].GatewayKey) {
      error = "The UnionPay signing certificate " + PathOf(base + ".pem") + " can not be read.";
      return false;
    }
  }
  std::string merchantPem;
  if (!ReadFile("unionpay/merchant_sign.pem", merchantPem, error)) return false;
  m_UnionpayMerchantCert = LoadCertificatePem(merchantPem);
  if (!m_UnionpayMerchantCert) {
    error = "The UnionPay merchant certificate can not be read.";
    return false;
  }
  // The decimal serial is derived from the certificate at each load, so it follows the file and
  // not the text in the description.
  m_UnionpayCertId = CertificateSerialDecimal(m_UnionpayMerchantCert.get());
  return true;
}

bool CGatewaysimMaterial::WriteDescription(int port, std::string& error) const {
  // Rewritten whole, so that a reader never sees half of it and the order stays fixed.
  std::string text =
      "; Written by tillora-gatewaysim. Test material for the loopback simulator only.\n";
  const auto section = [&text](const std::string& name) { text += "\n[" + name + "]\n"; };
  const auto value = [&text](const std::string& key, const std::string& item) {
    text += key + "=" + item + "\n";
  };
  section("Simulator");
  value("material_version", std::to_string(kGatewaysimMaterialVersion));
  value("state_dir", m_StateDir);
  value("ca_file", CaFile());
  value("port", std::to_string(port));
  // The addresses depend on the port, so without one both "base_url" and the "Endpoints" section
  // are left out. Each address is the base followed by the table's path: with port 8443,
  // "AlipayPayInterfaceUrl" ends in ":8443/alipay/gateway.do".
  if (port > 0) {
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    value("base_url", base);
    section("Endpoints");
    for (const auto& endpoint : kGatewaysimEndpoints) value(endpoint.Key, base + endpoint.Path);
  }
  // The 2048-bit application comes first, so the plain "Alipay" section stands before
  // "Alipay.RSA1024".
  for (const int i : {1, 0}) {
    section(kAlipaySections[i]);
    value("merchant_string_id", m_AlipayPartner);
    value("app_string_id", m_AlipayApps[i].AppId);
    value("rsa_bit_len", std::to_string(kAlipayBits[i]));
    // "Local" and "remote" are meant from the till's side: local is the merchant's own pair,
    // remote the gateway's public key. The gateway's private key is not mentioned.
    value("local_public_key_file", PathOf(AlipayFile("app", kAlipayBits[i], "public")));
    value("local_private_key_file", PathOf(AlipayFile("app", kAlipayBits[i], "private")));
    value("remote_public_key_file", PathOf(AlipayFile("gateway", kAlipayBits[i], "public")));
  }
  section("Weixin");
  value("merchant_string_id", m_WeixinMchId);
  value("sub_merchant_string_id", m_WeixinSubMchId);
  value("app_string_id", m_WeixinAppId);
  value("token_key_file", PathOf("weixin/token_key.txt"));
  value("client_cert_file", PathOf("weixin/apiclient_cert.p12"));
  // The two sections differ only in the merchant id and the gateway certificate; the signing
  // certificate, its password and the authorities are shared.
  for (const int i : {0, 1}) {
    section(kUnionpaySections[i]);
    value("merchant_string_id", m_UnionpayMerchants[i].MerId);
    value("sign_cert_file", PathOf("unionpay/merchant_sign.p12"));
    value("sign_cert_password_file", PathOf("unionpay/merchant_sign_password.txt"));
    value("sign_cert_serial", m_UnionpayCertId);
    value("root_cert_file", PathOf("unionpay/root_ca.pem"));
    value("middle_cert_file", PathOf("unionpay/middle_ca.pem"));
    value("gateway_cert_file", PathOf(std::string(kUnionpayGatewayFiles[i]) + ".pem"));
  }
  if (!CQorvFileLib::WriteFileAtomic(DescriptionFile(), text)) {
    error = "Can not write " + DescriptionFile() + ".";
    return false;
  }
  return true;
}
