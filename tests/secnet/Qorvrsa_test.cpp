#include "secnet/Qorvrsa.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"
#include "secnet/Qorvbase64.h"
#include "secnet/Qorvpemtext.h"
#include "tests/secnet/TestPki.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::StartsWith;

namespace {

EVP_PKEY* KeyA() {
  return TestPki::SharedRsaKey(1024, 1);
}
EVP_PKEY* KeyB() {
  return TestPki::SharedRsaKey(1024, 2);
}

// The Base64 between the armour lines of a PEM text, on one line.
std::string BodyOf(const std::string& pem) {
  return CQorvPemText::ExtractBody(pem);
}

std::string InLines(const std::string& body, size_t width, const std::string& end) {
  std::string text;
  for (size_t i = 0; i < body.size(); i += width) text += body.substr(i, width) + end;
  return text;
}

// The loose ways a user pastes the key text `pem` into an options field.
std::vector<std::pair<std::string, std::string>> PastedForms(const std::string& pem,
                                                             const std::string& label) {
  const std::string body = BodyOf(pem);
  const std::string begin = "-----BEGIN " + label + "-----";
  const std::string end = "-----END " + label + "-----";
  return {
      {"PEM", pem},
      {"CR LF and trailing blanks", CQorvStrings::ReplaceAll(true, pem, "\n", "  \r\n")},
      {"one Base64 line", body},
      {"Base64 in 76-character lines", InLines(body, 76, "\r\n")},
      {"armour on the body line", begin + " " + body + " " + end},
      {"JSON string", "\"" + begin + "\\n" + InLines(body, 64, "\\n") + end + "\\n\""},
      {"indented with tabs and no-break spaces",
       "\t" + begin + "\n" + InLines(body, 64, "\xC2\xA0\n\t") + end},
      {"openssl bag attributes", "Bag Attributes\n    localKeyID: 01 00 00 00\n" + pem},
  };
}

bool SameKey(EVP_PKEY* a, EVP_PKEY* b) {
  return a && b && EVP_PKEY_eq(a, b) == 1;
}

}  // namespace

TEST(RsaCryptTest, PublicKeyLoadsFromEveryPastedForm) {
  EVP_PKEY* key = KeyA();
  TestPki::CertPlan plan;
  plan.subject = {{"CN", "gateway"}};
  plan.key = key;
  const CQorvX509 cert = TestPki::MakeCert(plan);
  const std::pair<std::string, std::string> sources[] = {
      {TestPki::PublicPem(key), "PUBLIC KEY"},
      {TestPki::PublicPkcs1Pem(key), "RSA PUBLIC KEY"},
      {TestPki::CertPem(cert.get()), "CERTIFICATE"}};
  for (const auto& [pem, label] : sources) {
    for (const auto& [form, text] : PastedForms(pem, label)) {
      CQorvRSACrypt crypt;
      EXPECT_TRUE(crypt.LoadRemotePublicKey(text)) << label << ", " << form;
      EXPECT_TRUE(SameKey(crypt.GetRemotePublicKey(), key)) << label << ", " << form;
      std::string normalized;
      ASSERT_TRUE(CQorvRSACrypt::NormalizePublicKeyText(text, normalized)) << label << ", " << form;
      EXPECT_TRUE(crypt.LoadLocalPublicKey(normalized)) << label << ", " << form;
      EXPECT_TRUE(SameKey(crypt.GetLocalPublicKey(), key)) << label << ", " << form;
    }
  }
}

TEST(RsaCryptTest, PrivateKeyLoadsFromEveryPastedFormOfBothLayouts) {
  EVP_PKEY* key = KeyA();
  const std::pair<std::string, std::string> sources[] = {
      {TestPki::PrivatePkcs8Pem(key), "PRIVATE KEY"},
      {TestPki::PrivatePkcs1Pem(key), "RSA PRIVATE KEY"}};
  for (const auto& [pem, label] : sources) {
    for (const auto& [form, text] : PastedForms(pem, label)) {
      CQorvRSACrypt crypt;
      EXPECT_TRUE(crypt.LoadLocalPrivateKey(text)) << label << ", " << form;
      EXPECT_TRUE(SameKey(crypt.GetLocalPrivateKey(), key)) << label << ", " << form;
      std::string normalized;
      ASSERT_TRUE(CQorvRSACrypt::NormalizePrivateKeyText(text, normalized))
          << label << ", " << form;
      crypt.ClearLocalPrivateKey();
      EXPECT_TRUE(crypt.LoadLocalPrivateKey(normalized)) << label << ", " << form;
      EXPECT_TRUE(SameKey(crypt.GetLocalPrivateKey(), key)) << label << ", " << form;
    }
  }
}

TEST(RsaCryptTest, NormalizationChoosesTheLabelFromTheHeader) {
  const struct {
    bool isPrivate;
    std::string text;
    std::string label;
  } cases[] = {
      {true, "-----BEGIN RSA PRIVATE KEY-----\r\nQUJD\r\n-----END RSA PRIVATE KEY-----",
       "RSA PRIVATE KEY"},
      {true, "-----BEGIN PRIVATE KEY-----\nQUJD\n-----END PRIVATE KEY-----", "PRIVATE KEY"},
      {true, "QUJD", "PRIVATE KEY"},
      {true, "-----begin rsa private key-----\nQUJD", "PRIVATE KEY"},
      {false, "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----", "CERTIFICATE"},
      {false, "-----BEGIN RSA PUBLIC KEY-----\nQUJD\n-----END RSA PUBLIC KEY-----",
       "RSA PUBLIC KEY"},
      {false, "QUJD", "PUBLIC KEY"},
  };
  for (const auto& item : cases) {
    std::string pem;
    const bool made = item.isPrivate ? CQorvRSACrypt::NormalizePrivateKeyText(item.text, pem)
                                     : CQorvRSACrypt::NormalizePublicKeyText(item.text, pem);
    EXPECT_TRUE(made) << item.text;
    EXPECT_EQ(pem,
              "-----BEGIN " + item.label + "-----\r\nQUJD\r\n-----END " + item.label + "-----\r\n");
  }
  std::string pem;
  EXPECT_FALSE(CQorvRSACrypt::NormalizePublicKeyText(" \r\n", pem));
  EXPECT_EQ(pem, "-----BEGIN PUBLIC KEY-----\r\n-----END PUBLIC KEY-----\r\n");
}

TEST(RsaCryptTest, KeysThatDoNotFitTheirSlotLeaveItAbsent) {
  const std::string publicPem = TestPki::PublicPem(KeyA());
  const std::string privatePem = TestPki::PrivatePkcs8Pem(KeyA());
  const std::string body = BodyOf(publicPem);
  const CQorvEvpKey ecKey = TestPki::MakeEcKey();
  const struct {
    const char* name;
    std::string text;
    bool asPrivate;
  } cases[] = {
      {"empty", "", false},
      {"not a key", "hello, this is not a key", false},
      {"truncated public key", body.substr(0, body.size() / 2), false},
      {"truncated private key", BodyOf(privatePem).substr(0, 300), true},
      {"private key where a public key belongs", privatePem, false},
      {"public key where a private key belongs", publicPem, true},
      {"password-protected private key", TestPki::EncryptedPkcs8Pem(KeyA(), "secret"), true},
      {"elliptic-curve public key", TestPki::PublicPem(ecKey.get()), false},
      {"elliptic-curve private key", TestPki::PrivatePkcs8Pem(ecKey.get()), true},
  };
  for (const auto& item : cases) {
    CQorvRSACrypt crypt;
    if (item.asPrivate) {
      ASSERT_TRUE(crypt.LoadLocalPrivateKey(privatePem));
      EXPECT_FALSE(crypt.LoadLocalPrivateKey(item.text)) << item.name;
      EXPECT_EQ(crypt.GetLocalPrivateKey(), nullptr) << item.name;
    } else {
      ASSERT_TRUE(crypt.LoadRemotePublicKey(publicPem));
      EXPECT_FALSE(crypt.LoadRemotePublicKey(item.text)) << item.name;
      EXPECT_EQ(crypt.GetRemotePublicKey(), nullptr) << item.name;
    }
  }
}

TEST(RsaCryptTest, SignaturesVerifyWithTheirPairOnly) {
  for (const EQorvDigest digest : {EQorvDigest::Sha1, EQorvDigest::Sha256}) {
    CQorvRSACrypt signer;
    ASSERT_TRUE(signer.LoadLocalPrivateKey(TestPki::PrivatePkcs1Pem(KeyA())));
    const std::string text = "app_id=2016&biz_content={\"subject\":\"咖啡\"}&charset=utf-8";
    std::string signature;
    ASSERT_TRUE(signer.Sign(digest, text, signature));
    EXPECT_EQ(signature.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(signature.size(), 172u);  // 128 bytes in Base64

    CQorvRSACrypt pair;
    ASSERT_TRUE(pair.LoadRemotePublicKey(TestPki::PublicPem(KeyA())));
    CQorvRSACrypt other;
    ASSERT_TRUE(other.LoadRemotePublicKey(TestPki::PublicPem(KeyB())));
    std::string flipped = signature;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    EXPECT_TRUE(pair.VerifyBase64(digest, text, signature));
    EXPECT_FALSE(other.VerifyBase64(digest, text, signature));
    EXPECT_FALSE(pair.VerifyBase64(digest, text + " ", signature));
    EXPECT_FALSE(pair.VerifyBase64(digest, text, flipped));
    EXPECT_FALSE(pair.VerifyBase64(digest, text, "not base64!"));
    EXPECT_FALSE(pair.VerifyBase64(
        digest == EQorvDigest::Sha1 ? EQorvDigest::Sha256 : EQorvDigest::Sha1, text, signature));
  }
}

TEST(RsaCryptTest, SignatureIsPkcs1Version15OverTheDigest) {
  // The same signature made the other way round: digest first, then the raw key operation.
  CQorvRSACrypt crypt;
  ASSERT_TRUE(crypt.LoadLocalPrivateKey(TestPki::PrivatePkcs8Pem(KeyA())));
  const std::string text = "out_trade_no=20190130083355123";
  std::string raw;
  ASSERT_TRUE(crypt.SignBytes(EQorvDigest::Sha256, text, raw));

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  ASSERT_EQ(EVP_Digest(text.data(), text.size(), digest, &digestLength, EVP_sha256(), nullptr), 1);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new(KeyA(), nullptr), EVP_PKEY_CTX_free);
  ASSERT_EQ(EVP_PKEY_sign_init(context.get()), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()), 1);
  std::string expected(256, '\0');
  size_t length = expected.size();
  ASSERT_EQ(EVP_PKEY_sign(context.get(), reinterpret_cast<unsigned char*>(expected.data()), &length,
                          digest, digestLength),
            1);
  expected.resize(length);
  EXPECT_EQ(raw, expected);
  EXPECT_TRUE(CQorvRSACrypt::VerifyBytes(KeyA(), EQorvDigest::Sha256, text, raw));
  EXPECT_FALSE(CQorvRSACrypt::VerifyBytes(nullptr, EQorvDigest::Sha256, text, raw));
}

TEST(RsaCryptTest, MissingKeysFailSigningAndVerifying) {
  CQorvRSACrypt crypt;
  std::string signature = "stale";
  EXPECT_FALSE(crypt.Sign(EQorvDigest::Sha256, "x", signature));
  EXPECT_EQ(signature, "");
  EXPECT_FALSE(crypt.VerifyBase64(EQorvDigest::Sha256, "x", "QUJD"));
}

TEST(RsaCryptTest, DigestHexMatchesTheStandardVectors) {
  const struct {
    EQorvDigest digest;
    const char* hex;
  } cases[] = {
      {EQorvDigest::Md5, "900150983CD24FB0D6963F7D28E17F72"},
      {EQorvDigest::Sha1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {EQorvDigest::Sha256, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}};
  for (const auto& item : cases) {
    EXPECT_EQ(CQorvRSACrypt::DigestHex(item.digest, "abc", false), item.hex);
    EXPECT_EQ(CQorvRSACrypt::DigestHex(item.digest, "abc", true),
              CQorvStrings::LowerAscii(item.hex));
  }
}

TEST(RsaCryptTest, KeyPairTestReportsEachMissingOrForeignKey) {
  const std::string privateA = TestPki::PrivatePkcs8Pem(KeyA());
  const struct {
    const char* name;
    std::string publicPem;
    std::string privatePem;
    std::string message;
  } cases[] = {
      {"no public key", "", privateA, "CQorvRSACrypt->No local side public key assigned."},
      {"no private key", TestPki::PublicPem(KeyA()), "",
       "CQorvRSACrypt->No local side private key assigned."},
      {"keys of two pairs", TestPki::PublicPem(KeyB()), privateA,
       "CQorvRSACrypt->Verify local keys pair failed,public key and private key is not paired."},
      {"one pair", TestPki::PublicPem(KeyA()), privateA, ""},
  };
  for (const auto& item : cases) {
    CQorvRSACrypt crypt;
    crypt.LoadLocalPublicKey(item.publicPem);
    crypt.LoadLocalPrivateKey(item.privatePem);
    std::string error;
    EXPECT_EQ(crypt.TestKeyPair(error), item.message.empty()) << item.name;
    EXPECT_EQ(error, item.message.empty() ? "" : Translate(item.message)) << item.name;
  }
}

TEST(RsaCryptTest, GeneratedKeyPairsLoadAndMatch) {
  for (const int bits : {1024, 2048}) {
    std::string privatePem;
    std::string publicPem;
    ASSERT_TRUE(CQorvRSACrypt::GenerateKeyPair(bits, privatePem, publicPem)) << bits;
    EXPECT_THAT(privatePem, StartsWith("-----BEGIN PRIVATE KEY-----\n"));
    EXPECT_THAT(publicPem, StartsWith("-----BEGIN PUBLIC KEY-----\n"));
    CQorvRSACrypt crypt;
    ASSERT_TRUE(crypt.LoadLocalPrivateKey(privatePem));
    ASSERT_TRUE(crypt.LoadLocalPublicKey(publicPem));
    EXPECT_EQ(EVP_PKEY_get_bits(crypt.GetLocalPrivateKey()), bits);
    std::string error;
    EXPECT_TRUE(crypt.TestKeyPair(error)) << error;
  }
  std::string privatePem = "stale";
  std::string publicPem = "stale";
  EXPECT_FALSE(CQorvRSACrypt::GenerateKeyPair(100, privatePem, publicPem));
  EXPECT_EQ(privatePem + publicPem, "");
}

TEST(RsaCryptTest, SignCertificateGivesTheKeyPairAndTheDecimalSerial) {
  EVP_PKEY* key = TestPki::SharedRsaKey(2048, 3);
  TestPki::CertPlan plan;
  plan.subject = {{"CN", "041@Z12@00040000:SIGN@00000062"}};
  plan.serialDecimal = "69024375936294625498217";  // more than 64 bits
  plan.key = key;
  const CQorvX509 cert = TestPki::MakeCert(plan);
  const std::string rc2Oid("\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x01\x06", 10);
  for (const bool legacy : {false, true}) {
    const std::string file = TestPki::MakePkcs12(key, cert.get(), {}, "111111", legacy);
    EXPECT_EQ(file.find(rc2Oid) != std::string::npos, legacy);
    CQorvRSACrypt crypt;
    ASSERT_TRUE(crypt.LoadSignCert(file, "111111")) << (legacy ? "legacy" : "modern");
    EXPECT_EQ(crypt.GetCertSerialNo(), "69024375936294625498217");
    EXPECT_TRUE(SameKey(crypt.GetLocalPrivateKey(), key));
    EXPECT_TRUE(SameKey(crypt.GetLocalPublicKey(), key));
    std::string error;
    EXPECT_TRUE(crypt.TestKeyPair(error)) << error;
  }
}

TEST(RsaCryptTest, SignCertificateThatCannotBeOpenedLeavesNoKeys) {
  EVP_PKEY* key = TestPki::SharedRsaKey(2048, 3);
  TestPki::CertPlan plan;
  plan.subject = {{"CN", "signer"}};
  plan.key = key;
  const CQorvX509 cert = TestPki::MakeCert(plan);
  const std::string file = TestPki::MakePkcs12(key, cert.get(), {}, "111111", true);
  const std::pair<std::string, std::string> cases[] = {
      {file, "111112"}, {file, ""}, {file.substr(0, file.size() / 2), "111111"}, {"", "111111"}};
  for (const auto& [bytes, password] : cases) {
    CQorvRSACrypt crypt;
    ASSERT_TRUE(crypt.LoadSignCert(file, "111111"));
    EXPECT_FALSE(crypt.LoadSignCert(bytes, password)) << bytes.size() << " " << password;
    EXPECT_EQ(crypt.GetLocalPrivateKey(), nullptr);
    EXPECT_EQ(crypt.GetLocalPublicKey(), nullptr);
    EXPECT_EQ(crypt.GetCertSerialNo(), "");
  }
}
