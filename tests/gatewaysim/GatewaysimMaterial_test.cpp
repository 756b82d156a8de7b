#include "gatewaysim/GatewaysimMaterial.h"

#include "tests/gatewaysim/GatewaysimTestSupport.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

std::string Value(const std::string& dir, const char* section, const char* key) {
  return DescriptionValue(dir, section, key);
}

std::string File(const std::string& dir, const char* section, const char* key) {
  return ReadFileBytes(Value(dir, section, key));
}

int KeyBits(const std::string& pem, bool isPrivate) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = isPrivate ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr)
                            : PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  const int bits = key != nullptr ? EVP_PKEY_get_bits(key) : 0;
  EVP_PKEY_free(key);
  BIO_free(bio);
  return bits;
}

// Works on a copy of the shared material; the first test makes its own.
class GatewaysimMaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_StateDir = m_Dir.File("state");
    fs::copy(CachedGatewaysimMaterial(GATEWAYSIM_TEST_CACHE_DIR), m_StateDir,
             fs::copy_options::recursive);
    std::string error;
    ASSERT_TRUE(m_Material.Open(m_StateDir, error)) << error;
    ASSERT_TRUE(m_Material.WriteDescription(0, error)) << error;
  }

  CTempDir m_Dir;
  std::string m_StateDir;
  CGatewaysimMaterial m_Material;
};

TEST(GatewaysimMaterialCreateTest, FirstOpenMakesKeysOnlyTheOwnerCanReadAndNoCaKeys) {
  CTempDir dir;
  const std::string stateDir = dir.File("state");
  CGatewaysimMaterial material;
  std::string error;
  ASSERT_TRUE(material.Open(stateDir, error)) << error;
  EXPECT_TRUE(fs::exists(material.DescriptionFile()));
  EXPECT_EQ(fs::status(stateDir).permissions() & fs::perms::all, fs::perms::owner_all);
  // Exactly the private keys the simulator or a till needs; the CA keys are gone.
  const std::set<std::string> expected = {"alipay/app_rsa1024_private.pem",
                                          "alipay/app_rsa2048_private.pem",
                                          "alipay/gateway_rsa1024_private.pem",
                                          "alipay/gateway_rsa2048_private.pem",
                                          "tls/server.key",
                                          "unionpay/gateway_sign.key",
                                          "unionpay/gateway_sign_cn.key"};
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(stateDir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), stateDir).string();
    const std::string bytes = ReadFileBytes(entry.path().string());
    const bool secret = bytes.find("PRIVATE KEY") != std::string::npos ||
                        name.find("password") != std::string::npos ||
                        name.find(".p12") != std::string::npos ||
                        name.find("token") != std::string::npos;
    if (bytes.find("PRIVATE KEY") != std::string::npos) found.insert(name);
    if (secret) {
      EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write)
          << name;
    }
  }
  EXPECT_EQ(found, expected);
}

TEST_F(GatewaysimMaterialTest, DescriptionNamesWorkingKeysCertificatesAndIds) {
  ASSERT_TRUE(fs::exists(m_Material.DescriptionFile()));
  // TLS: a server certificate for 127.0.0.1 and localhost under the simulator's CA.
  const std::string serverPem = ReadFileBytes(m_StateDir + "/tls/server.pem");
  const std::string caPem = File(m_StateDir, "Simulator", "ca_file");
  BIO* bio = BIO_new_mem_buf(serverPem.data(), static_cast<int>(serverPem.size()));
  X509* server = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(X509_check_ip_asc(server, "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_host(server, "localhost", 0, 0, nullptr), 1);
  X509_free(server);
  EXPECT_TRUE(TestCrypto::ChainVerifies(serverPem, caPem, caPem));

  // Alipay: each app's key pairs match and have the stated length.
  for (const char* section : {"Alipay", "Alipay.RSA1024"}) {
    SCOPED_TRACE(section);
    const int bits = std::stoi(Value(m_StateDir, section, "rsa_bit_len"));
    EXPECT_EQ(bits, std::string(section) == "Alipay" ? 2048 : 1024);
    EXPECT_EQ(Value(m_StateDir, section, "merchant_string_id").rfind("2088", 0), 0u);
    EXPECT_FALSE(Value(m_StateDir, section, "app_string_id").empty());
    const std::string privatePem = File(m_StateDir, section, "local_private_key_file");
    EXPECT_EQ(KeyBits(privatePem, true), bits);
    EXPECT_EQ(KeyBits(File(m_StateDir, section, "remote_public_key_file"), false), bits);
    const std::string signature = TestCrypto::SignBase64(privatePem, EVP_sha256(), "pair");
    EXPECT_TRUE(TestCrypto::VerifyBase64(File(m_StateDir, section, "local_public_key_file"),
                                         EVP_sha256(), "pair", signature));
  }
  EXPECT_NE(Value(m_StateDir, "Alipay", "app_string_id"),
            Value(m_StateDir, "Alipay.RSA1024", "app_string_id"));

  // WeChat Pay: a token key of 32 letters and digits.
  const std::string token = File(m_StateDir, "Weixin", "token_key_file");
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(
      token.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
      std::string::npos);
  EXPECT_FALSE(Value(m_StateDir, "Weixin", "app_string_id").empty());

  // UnionPay: the PKCS#12 opens with its password only, and each gateway certificate chains to
  // the root through the middle certificate with the owner a client checks.
  std::string keyPem, serial;
  EXPECT_TRUE(TestCrypto::OpenPkcs12(File(m_StateDir, "Unionpay", "sign_cert_file"),
                                     File(m_StateDir, "Unionpay", "sign_cert_password_file"),
                                     keyPem, serial));
  EXPECT_EQ(serial, Value(m_StateDir, "Unionpay", "sign_cert_serial"));
  EXPECT_EQ(KeyBits(keyPem, true), 2048);
  EXPECT_FALSE(TestCrypto::OpenPkcs12(File(m_StateDir, "Unionpay", "sign_cert_file"), "wrong",
                                      keyPem, serial));
  for (const auto& [section, owner] :
       {std::pair{"Unionpay", "00040000:SIGN"},
        std::pair{"Unionpay.ChineseOwner", "中国银联股份有限公司"}}) {
    SCOPED_TRACE(section);
    const std::string cert = File(m_StateDir, section, "gateway_cert_file");
    EXPECT_TRUE(TestCrypto::ChainVerifies(cert, File(m_StateDir, section, "middle_cert_file"),
                                          File(m_StateDir, section, "root_cert_file")));
    EXPECT_EQ(TestCrypto::OwnerName(cert), owner);
    EXPECT_EQ(Value(m_StateDir, section, "merchant_string_id").size(), 15u);
  }
}

TEST_F(GatewaysimMaterialTest, ReopeningKeepsTheMaterialAndRefusesAnIncompleteFolder) {
  const std::string appId = Value(m_StateDir, "Alipay", "app_string_id");
  const std::string key = File(m_StateDir, "Alipay", "local_private_key_file");
  CGatewaysimMaterial again;
  std::string error;
  ASSERT_TRUE(again.Open(m_StateDir, error)) << error;
  EXPECT_EQ(again.AlipayAppOfBits(2048).AppId, appId);
  EXPECT_EQ(File(m_StateDir, "Alipay", "local_private_key_file"), key);

  fs::remove(m_StateDir + "/unionpay/gateway_sign_cn.key");
  CGatewaysimMaterial broken;
  EXPECT_FALSE(broken.Open(m_StateDir, error));
  EXPECT_NE(error.find("gateway_sign_cn.key"), std::string::npos) << error;
}

}  // namespace
