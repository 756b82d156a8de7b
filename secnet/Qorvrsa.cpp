#include "secnet/Qorvrsa.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"
#include "secnet/Qorvbase64.h"
#include "secnet/Qorvpemtext.h"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace {

using CQorvMdContext = std::unique_ptr<EVP_MD_CTX, CQorvOsslFree>;
using CQorvPkeyContext = std::unique_ptr<EVP_PKEY_CTX, CQorvOsslFree>;

constexpr std::string_view kTestSignData = "Test Key Pairs Sign Data";

CQorvEvpKey OnlyRsa(CQorvEvpKey key) {
  return key && EVP_PKEY_is_a(key.get(), "RSA") ? std::move(key) : nullptr;
}

// A key is never protected by a password here; refusing the request keeps the decoder from
// asking one on the terminal.
int RefusePassphrase(char*, size_t, size_t*, const OSSL_PARAM*, void*) {
  return 0;
}

// DER bytes of any RSA key structure (SubjectPublicKeyInfo, PKCS#1, PKCS#8) of the selection.
CQorvEvpKey DecodeDerKey(std::string_view der, int selection) {
  EVP_PKEY* key = nullptr;
  std::unique_ptr<OSSL_DECODER_CTX, CQorvOsslFree> decoder(
      OSSL_DECODER_CTX_new_for_pkey(&key, "DER", nullptr, "RSA", selection, nullptr, nullptr));
  if (!decoder || OSSL_DECODER_CTX_set_passphrase_cb(decoder.get(), RefusePassphrase, nullptr) != 1)
    return nullptr;
  const auto* data = reinterpret_cast<const unsigned char*>(der.data());
  size_t length = der.size();
  if (OSSL_DECODER_from_data(decoder.get(), &data, &length) != 1) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return CQorvEvpKey(key);
}

bool HoldsPrivateKey(EVP_PKEY* key) {
  BIGNUM* d = nullptr;
  const bool holds = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &d) == 1;
  BN_clear_free(d);
  return holds;
}

CQorvEvpKey ReadPublicKey(std::string_view text) {
  CQorvBio bio = CQorvOssl::MemoryReader(text);
  if (!bio) return nullptr;
  if (CQorvEvpKey key{PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr)})
    return OnlyRsa(std::move(key));
  CQorvX509CertInfo cert;
  if (cert.Load(text)) return OnlyRsa(cert.GetPublicKey());
  std::string der;
  if (!CQorvPemText::DecodeBody(text, der)) return nullptr;
  CQorvEvpKey key = DecodeDerKey(der, EVP_PKEY_PUBLIC_KEY);
  // A private key pasted where a public key belongs is refused rather than quietly used.
  if (key && HoldsPrivateKey(key.get())) return nullptr;
  return key;
}

CQorvEvpKey ReadPrivateKey(std::string_view text) {
  std::string der;
  if (!CQorvPemText::DecodeBody(text, der)) return nullptr;
  CQorvEvpKey key = DecodeDerKey(der, EVP_PKEY_KEYPAIR);
  OPENSSL_cleanse(der.data(), der.size());
  return key && HoldsPrivateKey(key.get()) ? std::move(key) : nullptr;
}

bool LoadInto(CQorvEvpKey& slot, CQorvEvpKey key) {
  ERR_clear_error();
  slot = std::move(key);
  return slot != nullptr;
}

bool SignWith(EVP_PKEY* key, EQorvDigest digest, std::string_view data, std::string& signature) {
  signature.clear();
  if (!key) return false;
  CQorvMdContext context(EVP_MD_CTX_new());
  size_t length = 0;
  bool signedOk =
      context &&
      EVP_DigestSignInit(context.get(), nullptr, CQorvOssl::DigestOf(digest), nullptr, key) == 1 &&
      EVP_DigestSignUpdate(context.get(), data.data(), data.size()) == 1 &&
      EVP_DigestSignFinal(context.get(), nullptr, &length) == 1;
  if (signedOk) {
    signature.resize(length);
    signedOk = EVP_DigestSignFinal(
                   context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length) == 1;
    signature.resize(signedOk ? length : 0);
  }
  ERR_clear_error();
  return signedOk;
}

}  // namespace

bool CQorvRSACrypt::LoadLocalPublicKey(std::string_view pem) {
  return LoadInto(m_LocalPublicKey, ReadPublicKey(pem));
}

bool CQorvRSACrypt::LoadRemotePublicKey(std::string_view pem) {
  return LoadInto(m_RemotePublicKey, ReadPublicKey(pem));
}

bool CQorvRSACrypt::LoadLocalPrivateKey(std::string_view pem) {
  return LoadInto(m_LocalPrivateKey, ReadPrivateKey(pem));
}

bool CQorvRSACrypt::LoadSignCert(std::string_view pkcs12, std::string_view password) {
  m_LocalPrivateKey.reset();
  m_LocalPublicKey.reset();
  m_CertSerialNo.clear();
  CQorvPkcs12Info info;
  if (!info.Open(pkcs12, password)) return false;
  m_LocalPrivateKey = info.TakePrivateKey();
  m_LocalPublicKey = info.TakePublicKey();
  m_CertSerialNo = info.GetSerialNo();
  info.FreeCaCerts();
  return true;
}

bool CQorvRSACrypt::TestKeyPair(std::string& error) const {
  if (!m_LocalPublicKey) {
    error = Translate("CQorvRSACrypt->No local side public key assigned.");
    return false;
  }
  if (!m_LocalPrivateKey) {
    error = Translate("CQorvRSACrypt->No local side private key assigned.");
    return false;
  }
  std::string signature;
  if (!SignWith(m_LocalPrivateKey.get(), EQorvDigest::Sha1, kTestSignData, signature)) {
    error = Translate("CQorvRSACrypt->Generate sign failed.");
    return false;
  }
  if (!VerifyBytes(m_LocalPublicKey.get(), EQorvDigest::Sha1, kTestSignData, signature)) {
    error = Translate(
        "CQorvRSACrypt->Verify local keys pair failed,public key and private key is not paired.");
    return false;
  }
  return true;
}

bool CQorvRSACrypt::Sign(EQorvDigest digest, std::string_view text, std::string& signature) const {
  std::string raw;
  if (!SignWith(m_LocalPrivateKey.get(), digest, text, raw)) {
    signature.clear();
    return false;
  }
  signature = CQorvBase64::Encode(raw);
  return true;
}

bool CQorvRSACrypt::SignBytes(EQorvDigest digest, std::string_view data,
                              std::string& signature) const {
  return SignWith(m_LocalPrivateKey.get(), digest, data, signature);
}

bool CQorvRSACrypt::VerifyBase64(EQorvDigest digest, std::string_view text,
                                 std::string_view signature) const {
  std::string raw;
  return CQorvBase64::Decode(signature, raw) &&
         VerifyBytes(m_RemotePublicKey.get(), digest, text, raw);
}

bool CQorvRSACrypt::VerifyBytes(EVP_PKEY* key, EQorvDigest digest, std::string_view data,
                                std::string_view signature) {
  if (!key) return false;
  CQorvMdContext context(EVP_MD_CTX_new());
  const bool verified =
      context &&
      EVP_DigestVerifyInit(context.get(), nullptr, CQorvOssl::DigestOf(digest), nullptr, key) ==
          1 &&
      EVP_DigestVerifyUpdate(context.get(), data.data(), data.size()) == 1 &&
      EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size()) == 1;
  ERR_clear_error();
  return verified;
}

std::string CQorvRSACrypt::DigestHex(EQorvDigest digest, std::string_view data, bool lowerCase) {
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), value, &length, CQorvOssl::DigestOf(digest), nullptr) !=
      1) {
    ERR_clear_error();
    return {};
  }
  const std::string hex =
      CQorvStrings::BytesToHex(std::string_view(reinterpret_cast<const char*>(value), length));
  return lowerCase ? CQorvStrings::LowerAscii(hex) : CQorvStrings::UpperAscii(hex);
}

bool CQorvRSACrypt::GenerateKeyPair(int bits, std::string& privatePem, std::string& publicPem) {
  privatePem.clear();
  publicPem.clear();
  CQorvPkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1 ||
      EVP_PKEY_keygen(context.get(), &raw) != 1) {
    ERR_clear_error();
    return false;
  }
  const CQorvEvpKey key(raw);
  CQorvPkeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  CQorvBio privateBio(BIO_new(BIO_s_mem()));
  CQorvBio publicBio(BIO_new(BIO_s_mem()));
  const bool written = check && EVP_PKEY_check(check.get()) == 1 && privateBio && publicBio &&
                       PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0,
                                                nullptr, nullptr) == 1 &&
                       PEM_write_bio_PUBKEY(publicBio.get(), key.get()) == 1;
  ERR_clear_error();
  if (!written) return false;
  privatePem = CQorvOssl::MemoryContents(privateBio.get());
  publicPem = CQorvOssl::MemoryContents(publicBio.get());
  return !privatePem.empty() && !publicPem.empty();
}

bool CQorvRSACrypt::NormalizePublicKeyText(std::string_view text, std::string& pem) {
  const std::string_view label =
      text.find("BEGIN CERTIFICATE") != std::string_view::npos      ? "CERTIFICATE"
      : text.find("BEGIN RSA PUBLIC KEY") != std::string_view::npos ? "RSA PUBLIC KEY"
                                                                    : "PUBLIC KEY";
  const std::string body = CQorvPemText::ExtractBody(text);
  pem = CQorvPemText::Wrap(label, body);
  return !body.empty();
}

bool CQorvRSACrypt::NormalizePrivateKeyText(std::string_view text, std::string& pem) {
  const std::string_view label =
      text.find("BEGIN RSA") != std::string_view::npos ? "RSA PRIVATE KEY" : "PRIVATE KEY";
  const std::string body = CQorvPemText::ExtractBody(text);
  pem = CQorvPemText::Wrap(label, body);
  return !body.empty();
}
