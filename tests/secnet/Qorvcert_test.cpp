#include "secnet/Qorvcert.h"

#include "secnet/Qorvbase64.h"
#include "tests/secnet/TestPki.h"

#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

namespace {

CQorvX509 CertWithSubject(const std::vector<std::pair<std::string, std::string>>& subject) {
  TestPki::CertPlan plan;
  plan.subject = subject;
  plan.key = TestPki::SharedRsaKey(1024, 1);
  return TestPki::MakeCert(plan);
}

CQorvX509CertInfo Loaded(X509* cert) {
  CQorvX509CertInfo info;
  info.Load(TestPki::CertPem(cert));
  return info;
}

// Root, middle and leaf of a gateway's signing chain.
struct CChain {
  CQorvX509 root;
  CQorvX509 middle;
  CQorvX509 leaf;
};

CChain MakeChain(const std::string& rootName, int keys, long leafNotAfterDays = 30) {
  CChain chain;
  EVP_PKEY* rootKey = TestPki::SharedRsaKey(1024, keys);
  EVP_PKEY* middleKey = TestPki::SharedRsaKey(1024, keys + 1);
  chain.root = TestPki::MakeRootCert(rootName, rootKey);
  TestPki::CertPlan middle;
  middle.subject = {{"CN", rootName + " Middle"}};
  middle.key = middleKey;
  middle.issuer = chain.root.get();
  middle.issuerKey = rootKey;
  middle.isCa = true;
  chain.middle = TestPki::MakeCert(middle);
  TestPki::CertPlan leaf;
  leaf.subject = {{"CN", "041@Z12@00040000:SIGN@00000062"}};
  leaf.key = TestPki::SharedRsaKey(1024, 1);
  leaf.issuer = chain.middle.get();
  leaf.issuerKey = middleKey;
  leaf.notAfterDays = leafNotAfterDays;
  chain.leaf = TestPki::MakeCert(leaf);
  return chain;
}

}  // namespace

TEST(X509CertInfoTest, SubjectLineIsTheSlashFormWithUtf8Values) {
  const CQorvX509 ascii =
      CertWithSubject({{"C", "CN"}, {"O", "China Payment Co"}, {"OU", "Local RA"}, {"CN", "x@y"}});
  const CQorvX509CertInfo asciiInfo = Loaded(ascii.get());
  char* oneline = X509_NAME_oneline(X509_get_subject_name(ascii.get()), nullptr, 0);
  EXPECT_EQ(asciiInfo.GetSubjectLine(), oneline);
  OPENSSL_free(oneline);
  EXPECT_EQ(asciiInfo.GetSubjectLine(), "/C=CN/O=China Payment Co/OU=Local RA/CN=x@y");

  const CQorvX509 chinese =
      CertWithSubject({{"O", "银联"}, {"CN", "CFCA@中国银联股份有限公司@N1"}});
  EXPECT_EQ(Loaded(chinese.get()).GetSubjectLine(), "/O=银联/CN=CFCA@中国银联股份有限公司@N1");
}

TEST(X509CertInfoTest, OwnerNameIsTheThirdAtSeparatedPart) {
  const std::pair<std::string, std::string> cases[] = {
      {"041@Z12@00040000:SIGN@00000062", "00040000:SIGN"},
      {"CFCA@ACP@中国银联股份有限公司", "中国银联股份有限公司"},
      {"one@two", ""},
      {"no at sign", ""},
      {"a@@b@c", "b"},
      {"a@b@", ""},
  };
  for (const auto& [commonName, owner] : cases) {
    const CQorvX509 cert = CertWithSubject({{"CN", commonName}});
    EXPECT_EQ(Loaded(cert.get()).GetOwnerName(), owner) << commonName;
  }
  EXPECT_EQ(CQorvX509CertInfo().GetOwnerName(), "");
}

TEST(X509CertInfoTest, LoadTakesPemOrPastedBase64AndRefusesBrokenText) {
  const CQorvX509 cert = CertWithSubject({{"CN", "root"}});
  const std::string pem = TestPki::CertPem(cert.get());
  const std::string base64 = CQorvBase64::Encode(TestPki::CertDer(cert.get()));
  for (const std::string& text : {pem, "garbage before\n" + pem, base64}) {
    CQorvX509CertInfo info;
    EXPECT_TRUE(info.Load(text));
    EXPECT_EQ(X509_cmp(info.Get(), cert.get()), 0);
    const CQorvEvpKey key = info.GetPublicKey();
    EXPECT_EQ(EVP_PKEY_eq(key.get(), TestPki::SharedRsaKey(1024, 1)), 1);
  }
  const std::string cases[] = {"", pem.substr(0, pem.size() / 2),
                               pem.substr(0, 120) + pem.substr(200), "not a certificate"};
  for (const std::string& text : cases) {
    CQorvX509CertInfo info;
    ASSERT_TRUE(info.Load(pem));
    EXPECT_FALSE(info.Load(text)) << text;
    EXPECT_FALSE(info.IsLoaded());
    EXPECT_EQ(info.GetPublicKey(), nullptr);
    EXPECT_EQ(info.GetSubjectLine(), "");
  }
}

TEST(CertStoreTest, OnlyCertificatesOfTheTrustedChainVerify) {
  const CChain chain = MakeChain("UnionPay Test Root", 10);
  const CChain other = MakeChain("Other Root", 20);
  const CChain expired = MakeChain("UnionPay Test Root", 10, -1);
  const CQorvX509CertInfo root = Loaded(chain.root.get());
  const CQorvX509CertInfo middle = Loaded(chain.middle.get());

  CQorvCertStore store;
  ASSERT_TRUE(store.AddCert(root));
  ASSERT_TRUE(store.AddCert(middle));
  EXPECT_FALSE(store.AddCert(CQorvX509CertInfo()));
  EXPECT_TRUE(store.VerifyCert(Loaded(chain.leaf.get())));
  EXPECT_FALSE(store.VerifyCert(Loaded(other.leaf.get())));
  EXPECT_FALSE(store.VerifyCert(Loaded(expired.leaf.get())));
  EXPECT_FALSE(store.VerifyCert(CQorvX509CertInfo()));

  CQorvCertStore rootOnly;
  ASSERT_TRUE(rootOnly.AddCert(root));
  EXPECT_FALSE(rootOnly.VerifyCert(Loaded(chain.leaf.get())));
}

TEST(Pkcs12InfoTest, OpenTakesKeysSubjectSerialAndExtraCertificates) {
  const CChain chain = MakeChain("UnionPay Test Root", 10);
  const std::string file =
      TestPki::MakePkcs12(TestPki::SharedRsaKey(1024, 1), chain.leaf.get(),
                          {chain.middle.get(), chain.root.get()}, "pass word", false);
  CQorvPkcs12Info info;
  ASSERT_TRUE(info.Open(file, std::string("pass word\0ignored", 17)));
  EXPECT_EQ(info.GetSubjectLine(), "/CN=041@Z12@00040000:SIGN@00000062");
  EXPECT_EQ(info.GetSerialNo(), "1");
  EXPECT_EQ(info.GetCaCount(), 2);
  EXPECT_NE(info.GetCaCert(1), nullptr);
  EXPECT_EQ(info.GetCaCert(2), nullptr);
  EXPECT_EQ(EVP_PKEY_eq(info.GetPublicKey(), TestPki::SharedRsaKey(1024, 1)), 1);
  EXPECT_FALSE(info.Open(file, "wrong"));
  EXPECT_EQ(info.GetPrivateKey(), nullptr);
  EXPECT_EQ(info.GetCaCount(), 0);
}
