#include "tests/secnet/TestPki.h"

#include <openssl/bn.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509v3.h>

#include <map>
#include <mutex>
#include <stdexcept>

namespace TestPki {
namespace {

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

std::string Drain(BIO* bio) {
  return CQorvOssl::MemoryContents(bio);
}

CQorvBio NewWriter() {
  return CQorvBio(BIO_new(BIO_s_mem()));
}

std::string Encode(EVP_PKEY* key, int selection, const char* structure, const char* cipher,
                   const std::string& password) {
  std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
      OSSL_ENCODER_CTX_new_for_pkey(key, selection, "PEM", structure, nullptr),
      OSSL_ENCODER_CTX_free);
  Require(encoder != nullptr, "encoder");
  if (cipher) {
    Require(OSSL_ENCODER_CTX_set_cipher(encoder.get(), cipher, nullptr) == 1, "cipher");
    Require(OSSL_ENCODER_CTX_set_passphrase(encoder.get(),
                                            reinterpret_cast<const unsigned char*>(password.data()),
                                            password.size()) == 1,
            "passphrase");
  }
  CQorvBio bio = NewWriter();
  Require(OSSL_ENCODER_to_bio(encoder.get(), bio.get()) == 1, "encode");
  return Drain(bio.get());
}

}  // namespace

EVP_PKEY* SharedRsaKey(int bits, int which) {
  static std::mutex lock;
  static std::map<std::pair<int, int>, CQorvEvpKey> keys;
  std::lock_guard<std::mutex> guard(lock);
  CQorvEvpKey& key = keys[{bits, which}];
  if (!key) {
    key.reset(EVP_RSA_gen(static_cast<unsigned>(bits)));
    Require(key != nullptr, "RSA key");
  }
  return key.get();
}

CQorvEvpKey MakeEcKey() {
  return CQorvEvpKey(EVP_EC_gen("P-256"));
}

std::string PrivatePkcs8Pem(EVP_PKEY* key) {
  return Encode(key, EVP_PKEY_KEYPAIR, "PrivateKeyInfo", nullptr, "");
}

std::string PrivatePkcs1Pem(EVP_PKEY* key) {
  return Encode(key, EVP_PKEY_KEYPAIR, "type-specific", nullptr, "");
}

std::string EncryptedPkcs8Pem(EVP_PKEY* key, const std::string& password) {
  return Encode(key, EVP_PKEY_KEYPAIR, "EncryptedPrivateKeyInfo", "AES-256-CBC", password);
}

std::string PublicPem(EVP_PKEY* key) {
  return Encode(key, EVP_PKEY_PUBLIC_KEY, "SubjectPublicKeyInfo", nullptr, "");
}

std::string PublicPkcs1Pem(EVP_PKEY* key) {
  return Encode(key, EVP_PKEY_PUBLIC_KEY, "type-specific", nullptr, "");
}

CQorvX509 MakeCert(const CertPlan& plan) {
  CQorvX509 cert(X509_new());
  Require(cert && X509_set_version(cert.get(), 2) == 1, "certificate");
  BIGNUM* serial = nullptr;
  Require(BN_dec2bn(&serial, plan.serialDecimal.c_str()) > 0, "serial");
  Require(BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get())) != nullptr, "serial");
  BN_free(serial);
  X509_NAME* name = X509_get_subject_name(cert.get());
  for (const auto& [field, value] : plan.subject)
    Require(X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(value.c_str()), -1,
                                       -1, 0) == 1,
            "subject");
  X509_set_issuer_name(cert.get(), plan.issuer ? X509_get_subject_name(plan.issuer) : name);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), plan.notBeforeDays * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), plan.notAfterDays * 86400);
  Require(X509_set_pubkey(cert.get(), plan.key) == 1, "public key");

  X509V3_CTX context;
  X509V3_set_ctx(&context, plan.issuer ? plan.issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  std::vector<std::pair<int, std::string>> extensions = {
      {NID_basic_constraints, plan.isCa ? "critical,CA:TRUE" : "critical,CA:FALSE"},
      {NID_key_usage,
       plan.isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment"},
      {NID_subject_key_identifier, "hash"}};
  if (plan.issuer) extensions.push_back({NID_authority_key_identifier, "keyid:always"});
  std::string names;
  for (const std::string& dns : plan.dnsNames) names += (names.empty() ? "" : ",") + ("DNS:" + dns);
  for (const std::string& ip : plan.ipAddresses) names += (names.empty() ? "" : ",") + ("IP:" + ip);
  if (!names.empty()) extensions.push_back({NID_subject_alt_name, names});
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Require(extension && X509_add_ext(cert.get(), extension, -1) == 1, "extension");
    X509_EXTENSION_free(extension);
  }
  Require(X509_sign(cert.get(), plan.issuerKey ? plan.issuerKey : plan.key, EVP_sha256()) > 0,
          "signature");
  return cert;
}

CQorvX509 MakeRootCert(const std::string& commonName, EVP_PKEY* key) {
  CertPlan plan;
  plan.subject = {{"CN", commonName}};
  plan.key = key;
  plan.isCa = true;
  return MakeCert(plan);
}

std::string CertPem(X509* cert) {
  CQorvBio bio = NewWriter();
  Require(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM certificate");
  return Drain(bio.get());
}

std::string CertDer(X509* cert) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert, &der);
  Require(length > 0, "DER certificate");
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

std::string MakePkcs12(EVP_PKEY* key, X509* cert, const std::vector<X509*>& extras,
                       const std::string& password, bool legacy) {
  // A library context of its own makes the legacy algorithms available here without loading
  // them into the one the code under test uses.
  using CProvider = std::unique_ptr<OSSL_PROVIDER, decltype(&OSSL_PROVIDER_unload)>;
  std::unique_ptr<OSSL_LIB_CTX, decltype(&OSSL_LIB_CTX_free)> library(OSSL_LIB_CTX_new(),
                                                                      OSSL_LIB_CTX_free);
  Require(library != nullptr, "library context");
  const CProvider defaults(OSSL_PROVIDER_load(library.get(), "default"), OSSL_PROVIDER_unload);
  const CProvider legacyOnes(legacy ? OSSL_PROVIDER_load(library.get(), "legacy") : nullptr,
                             OSSL_PROVIDER_unload);
  Require(defaults && (!legacy || legacyOnes), "providers");
  STACK_OF(X509)* cas = sk_X509_new_null();
  for (X509* extra : extras) sk_X509_push(cas, extra);
  const int keyNid = legacy ? NID_pbe_WithSHA1And3_Key_TripleDES_CBC : NID_aes_256_cbc;
  const int certNid = legacy ? NID_pbe_WithSHA1And40BitRC2_CBC : NID_aes_256_cbc;
  std::unique_ptr<PKCS12, CQorvOsslFree> file(PKCS12_create_ex(password.c_str(), "test", key, cert,
                                                               cas, keyNid, certNid, 2048, 2048, 0,
                                                               library.get(), nullptr));
  sk_X509_free(cas);
  Require(file != nullptr, "PKCS#12");
  if (legacy)
    Require(PKCS12_set_mac(file.get(), password.c_str(), -1, nullptr, 0, 2048, EVP_sha1()) == 1,
            "PKCS#12 MAC");
  CQorvBio bio = NewWriter();
  Require(i2d_PKCS12_bio(bio.get(), file.get()) == 1, "PKCS#12 DER");
  return Drain(bio.get());
}

const CServerPki& SharedServerPki() {
  static const CServerPki pki = [] {
    CServerPki made;
    EVP_PKEY* caKey = SharedRsaKey(2048, 90);
    made.caCert = MakeRootCert("Tillora Test Root", caKey);
    CertPlan server;
    server.subject = {{"CN", "127.0.0.1"}};
    server.serialDecimal = "2";
    server.key = SharedRsaKey(2048, 91);
    server.issuer = made.caCert.get();
    server.issuerKey = caKey;
    server.dnsNames = {"localhost"};
    server.ipAddresses = {"127.0.0.1"};
    made.serverCert = MakeCert(server);
    made.caPem = CertPem(made.caCert.get());
    return made;
  }();
  return pki;
}

}  // namespace TestPki
