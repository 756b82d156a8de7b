/*
 * Checks how a gateway loads its keys and reports bad options, for the RSA, token and certificate
 * key types. Each test fills the key fields of a small gateway, calls LoadKeys to parse them and
 * then CheckOptions to judge what was loaded. The flag of LoadKeys selects lenient loading, which
 * tolerates some unusable keys; the tests compare both modes and the exact messages.
 */
#include "gateways/OnlinePay.h"
#include "tests/gateways/RefusingGateway.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Sets just the caption, name and ids the checks and messages need; the key fields stay empty, so
// each test supplies the ones it is about.
class CKeyGateway final : public CRefusingGateway {
 public:
  explicit CKeyGateway(int32_t keyType) {
    KeyType = keyType;
    Caption = "Test Pay";
    Name = "Test";
    MerchantStringId = "m";
    AppStringId = "a";
  }
};

struct KeyPair {
  std::string privatePem, publicPem;
};

// Generates both pairs on the first call and keeps them for the whole run, since RSA generation is
// slow. The index must be 0 or 1; it is not checked.
const KeyPair& Keys(int index) {
  static const std::array<KeyPair, 2> pairs = [] {
    std::array<KeyPair, 2> made;
    for (auto& pair : made) CQorvRSACrypt::GenerateKeyPair(1024, pair.privatePem, pair.publicPem);
    return made;
  }();
  return pairs[index];
}

}  // namespace

TEST(OnlinePayKeysTest, RsaKeysLoadAndTheCheckNamesTheFirstMissingOne) {
  CKeyGateway gateway(kPayKeyTypeRsa);
  std::string error;
  gateway.LocalPrivateKey = " \r\n \t";  // blank: no load message
  EXPECT_TRUE(gateway.LoadKeys(false, error)) << error;
  // Loading accepts absent keys, so it is CheckOptions that reports them. With both local keys
  // missing, the public one is named first.
  EXPECT_FALSE(gateway.CheckOptions(error));
  EXPECT_EQ(error, "Please set local public key in options.");

  gateway.LocalPublicKey = Keys(0).publicPem;
  gateway.LocalPrivateKey = Keys(0).privatePem;
  EXPECT_TRUE(gateway.LoadKeys(false, error)) << error;
  EXPECT_FALSE(gateway.CheckOptions(error));
  EXPECT_EQ(error, "Please set remote public key in options.");

  // The remote key comes from the other pair: it belongs to the other side and need not match the
  // local private key.
  gateway.RemotePublicKey = Keys(1).publicPem;
  EXPECT_TRUE(gateway.LoadKeys(false, error));
  EXPECT_TRUE(gateway.CheckOptions(error));

  gateway.AppStringId.clear();
  EXPECT_FALSE(gateway.CheckOptions(error));
  EXPECT_EQ(error, "Please set app id in options.");
}

TEST(OnlinePayKeysTest, BrokenRsaKeysGiveTheirMessagesUnlessLenient) {
  CKeyGateway gateway(kPayKeyTypeRsa);
  gateway.LocalPublicKey = Keys(0).publicPem;
  gateway.LocalPrivateKey = "not a key";
  gateway.RemotePublicKey = "garbage";
  std::string error;
  EXPECT_FALSE(gateway.LoadKeys(false, error));
  EXPECT_NE(error.find("Load local side private key of payment gateway \"Test Pay\" failed"),
            std::string::npos);
  // The failures are collected in one string, joined by a line break, so a bad first key does not
  // hide a bad second one.
  EXPECT_NE(error.find("\r\nLoad remote side public key of payment gateway \"Test Pay\""),
            std::string::npos);
  EXPECT_TRUE(gateway.LoadKeys(true, error)) << error;

  gateway.LocalPrivateKey = Keys(1).privatePem;  // not the pair of the public key
  // Lenient loading forgives keys that cannot be parsed, but not two readable local keys that do
  // not belong together.
  EXPECT_FALSE(gateway.LoadKeys(true, error));
  EXPECT_FALSE(error.empty());
}

TEST(OnlinePayKeysTest, TokenKeyLength) {
  CKeyGateway gateway(kPayKeyTypeToken);
  // One byte short of the 32 that strict loading accepts: lenient loading lets it pass, strict
  // loading refuses it, and CheckOptions then refuses it with its own message.
  gateway.LocalPrivateKey = std::string(31, 'k');
  std::string error;
  EXPECT_TRUE(gateway.LoadKeys(true, error));
  EXPECT_FALSE(gateway.LoadKeys(false, error));
  EXPECT_EQ(error, "Load token key of payment gateway Test Pay failed,please check your options.");
  EXPECT_FALSE(gateway.CheckOptions(error));
  EXPECT_EQ(error, "Please set valid token key in options.");
  gateway.LocalPrivateKey = std::string(32, 'k');
  EXPECT_TRUE(gateway.LoadKeys(false, error));
  EXPECT_TRUE(gateway.CheckOptions(error));
}

TEST(OnlinePayKeysTest, CertificatesThatDoNotLoad) {
  CKeyGateway gateway(kPayKeyTypeCertificate);
  gateway.SignCert = "bm90IHBrY3MxMg==";
  gateway.RootCert = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----";
  std::string error;
  // Neither certificate parses, and one call reports both, as with the RSA keys.
  EXPECT_FALSE(gateway.LoadKeys(false, error));
  EXPECT_NE(error.find("Load sign cert of payment gateway \"Test Pay\" failed"), std::string::npos);
  EXPECT_NE(error.find("Load root cert of payment gateway \"Test Pay\" failed"), std::string::npos);
  EXPECT_FALSE(gateway.CheckOptions(error));
  EXPECT_EQ(error, "Please set sign cert in options and sign cert password must correct.");
}
