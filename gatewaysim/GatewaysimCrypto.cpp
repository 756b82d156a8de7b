/*
 * Wraps OpenSSL for digests, HMAC, signatures, random text, keys, certificates and PKCS#12
 * containers, and adds its own Base64 coding. PEM and DER data pass through memory BIOs: input is
 * wrapped in place, output is copied into a string before the BIO goes. Failures come back as an
 * empty string, a null pointer or false without an error text, while the random functions retry
 * instead. Certificates are assembled by a chain of small helpers whose order matters, because
 * later steps read what earlier ones stored.
 */
#include "gatewaysim/GatewaysimCrypto.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <array>

namespace GatewaysimCrypto {

namespace {

// Lets a BIO be freed on every return path, early ones included.
struct SBioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, SBioDeleter>;

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// SHA-256 sits after the switch, so it also serves as the result for a value outside the
// enumerators.
const EVP_MD* DigestOf(EDigest digest) {
  switch (digest) {
    case EDigest::Md5:
      return EVP_md5();
    case EDigest::Sha1:
      return EVP_sha1();
    case EDigest::Sha256:
      break;
  }
  return EVP_sha256();
}

// Writes the high half of each byte first, so 0x0A becomes "0a", or "0A" in upper case.
std::string ToHex(const unsigned char* bytes, size_t length, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 0x0f];
  }
  return hex;
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, which is why the text is copied before the caller
  // frees the BIO.
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

// The BIO reads straight from the view's memory without a copy, so those bytes must outlive it.
BioPtr ReadBio(std::string_view bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Adds one extension written in OpenSSL's configuration syntax. A null issuer means a self-signed
// certificate, which then acts as its own issuer in the context.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  // X509_add_ext stores a copy, so the extension made here is freed whether or not it was added.
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

bool SetRandomSerial(X509* cert) {
  BIGNUM* number = BN_new();
  // Exactly 63 bits with the top one set give a serial from 2^62 to 2^63 - 1: never zero,
  // positive, and eight bytes long in DER without a leading zero byte.
  bool done = number != nullptr && BN_rand(number, 63, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) == 1;
  // Writes into the serial the certificate already owns, so nothing has to be set back afterwards.
  if (done) done = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
  BN_free(number);
  return done;
}

bool SetSubject(X509* cert, const SCertRequest& request) {
  X509_NAME* name = X509_get_subject_name(cert);
  for (const auto& [field, value] : request.Subject) {
    // Position -1 with set 0 appends each field as a separate name component, so the order of
    // request.Subject becomes the order in the certificate.
    if (X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                   0) != 1)
      return false;
  }
  return true;
}

// Needs the public key to be set already, since the "hash" identifier is computed from it. The
// subject identifier comes before the authority one because a self-signed certificate looks up the
// latter in itself.
bool AddExtensions(X509* cert, X509* issuer, const SCertRequest& request) {
  const bool basics = AddExtension(cert, issuer, NID_basic_constraints,
                                   request.IsCa ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
                      AddExtension(cert, issuer, NID_key_usage,
                                   request.IsCa ? "critical,keyCertSign,cRLSign"
                                                : "critical,digitalSignature,keyEncipherment") &&
                      AddExtension(cert, issuer, NID_subject_key_identifier, "hash") &&
                      AddExtension(cert, issuer, NID_authority_key_identifier, "keyid:always");
  if (!basics) return false;
  // An alternative name is what marks a server certificate: only then are the name and the
  // serverAuth usage added.
  if (request.SubjectAltName.empty()) return true;
  return AddExtension(cert, issuer, NID_subject_alt_name, request.SubjectAltName.c_str()) &&
         AddExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string text;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t group = (static_cast<uint8_t>(bytes[i]) << 16) |
                           (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
    // Cuts the 24 bits into four 6-bit indexes, highest first.
    for (int shift = 18; shift >= 0; shift -= 6) text += kBase64Alphabet[(group >> shift) & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing low bytes count as zero. For the single byte "M" (0x4D) the indexes are 19 and
    // 16, which gives "TQ==".
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    text += kBase64Alphabet[(group >> 18) & 63];
    text += kBase64Alphabet[(group >> 12) & 63];
    text += rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

// Skips spaces, tabs and line breaks, and accepts padding only at the end. Empty text decodes to
// empty bytes and returns true; on false, bytes may still hold the groups decoded so far.
bool Base64Decode(std::string_view text, std::string& bytes) {
  bytes.clear();
  uint32_t group = 0;
  int count = 0;
  int padding = 0;
  for (const char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    int value;
    if (c == '=') {
      ++padding;
      value = 0;
    } else {
      if (padding > 0) return false;
      // The length of 64 keeps the array's terminating zero out of the search, so a zero character
      // is rejected.
      const char* found = std::char_traits<char>::find(kBase64Alphabet, 64, c);
      if (found == nullptr) return false;
      value = static_cast<int>(found - kBase64Alphabet);
    }
    group = (group << 6) | static_cast<uint32_t>(value);
    // Padding counts as zero bits and then drops output bytes: "TQ==" collects 0x4D0000 with
    // padding 2, so only 0x4D is stored.
    if (++count == 4) {
      if (padding > 2) return false;
      bytes += static_cast<char>((group >> 16) & 0xff);
      if (padding < 2) bytes += static_cast<char>((group >> 8) & 0xff);
      if (padding < 1) bytes += static_cast<char>(group & 0xff);
      group = 0;
      count = 0;
    }
  }
  // A leftover partial group is an error, so unpadded text such as "TQ" is refused.
  return count == 0;
}

std::string DigestHex(EDigest digest, std::string_view data, bool upperCase) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, DigestOf(digest), nullptr) != 1)
    return {};
  return ToHex(out.data(), length, upperCase);
}

std::string HmacSha256Hex(std::string_view key, std::string_view data, bool upperCase) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  size_t length = 0;
  if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(),
                out.size(), &length) == nullptr)
    return {};
  return ToHex(out.data(), length, upperCase);
}

std::string RandomDigits(size_t count) {
  std::string digits;
  while (digits.size() < count) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) continue;
    // 250 is the largest multiple of 10 that fits a byte, giving each digit 25 byte values.
    // Keeping 250 to 255 would favour the digits 0 to 5.
    if (byte < 250) digits += static_cast<char>('0' + byte % 10);
  }
  return digits;
}

std::string RandomAlphanumeric(size_t count) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  while (text.size() < count) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) continue;
    // 248 is 4 * 62, so each character has four byte values; 248 to 255 are drawn again, as they
    // would favour "A" to "H".
    if (byte < 248) text += kAlphabet[byte % 62];
  }
  return text;
}

uint64_t RandomNumber() {
  uint64_t value = 0;
  while (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
  }
  return value;
}

KeyPtr GenerateRsaKey(int bits) {
  return KeyPtr(EVP_RSA_gen(static_cast<unsigned int>(bits)));
}

KeyPtr GenerateEcKey() {
  return KeyPtr(EVP_EC_gen("P-256"));
}

// The size of the key in bits, such as 256 for a P-256 key; 0 for a null key.
int KeyBits(const EVP_PKEY* key) {
  return key != nullptr ? EVP_PKEY_get_bits(key) : 0;
}

std::string PrivateKeyPem(const EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // The null cipher and password arguments leave the PEM unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return {};
  return BioText(bio.get());
}

std::string PublicKeyPem(const EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1) return {};
  return BioText(bio.get());
}

KeyPtr LoadPrivateKeyPem(std::string_view pem) {
  BioPtr bio = ReadBio(pem);
  return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Expects a bare public key as PublicKeyPem writes it; a certificate's PEM gives null.
KeyPtr LoadPublicKeyPem(std::string_view pem) {
  BioPtr bio = ReadBio(pem);
  return KeyPtr(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Signs data with the given digest and returns the signature as Base64, empty on a null key or
// failure. No padding is chosen, so RSA keys use OpenSSL's default, PKCS#1 v1.5.
std::string SignBase64(EVP_PKEY* key, EDigest digest, std::string_view data) {
  if (key == nullptr) return {};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::string signature;
  size_t length = 0;
  if (context != nullptr &&
      EVP_DigestSignInit(context, nullptr, DigestOf(digest), nullptr, key) == 1 &&
      EVP_DigestSignUpdate(context, data.data(), data.size()) == 1 &&
      EVP_DigestSignFinal(context, nullptr, &length) == 1) {
    signature.resize(length);
    if (EVP_DigestSignFinal(context, reinterpret_cast<unsigned char*>(signature.data()), &length) ==
        1)
      signature.resize(length);
    else
      signature.clear();
  }
  EVP_MD_CTX_free(context);
  return signature.empty() ? std::string() : Base64Encode(signature);
}

bool VerifyBase64(EVP_PKEY* key, EDigest digest, std::string_view data,
                  std::string_view signatureBase64) {
  std::string signature;
  if (key == nullptr || !Base64Decode(signatureBase64, signature) || signature.empty())
    return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // The final call can return 0 or a negative number on failure, so each result is compared with 1
  // rather than tested for being non-zero.
  const bool valid =
      context != nullptr &&
      EVP_DigestVerifyInit(context, nullptr, DigestOf(digest), nullptr, key) == 1 &&
      EVP_DigestVerifyUpdate(context, data.data(), data.size()) == 1 &&
      EVP_DigestVerifyFinal(context, reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size()) == 1;
  EVP_MD_CTX_free(context);
  return valid;
}

// Issues a version 3 certificate for subjectKey. A null issuer makes the certificate name itself
// as issuer, in which case issuerKey should be the subject's own key. The first step that fails
// ends the chain and gives null.
CertPtr IssueCertificate(const SCertRequest& request, EVP_PKEY* subjectKey, X509* issuer,
                         EVP_PKEY* issuerKey) {
  CertPtr cert(X509_new());
  if (!cert || subjectKey == nullptr || issuerKey == nullptr) return nullptr;
  X509* raw = cert.get();
  const bool built =
      X509_set_version(raw, 2) == 1 && SetRandomSerial(raw) &&
      X509_gmtime_adj(X509_getm_notBefore(raw), -24L * 3600) != nullptr &&
      X509_gmtime_adj(X509_getm_notAfter(raw), 24L * 3600 * request.Days) != nullptr &&
      X509_set_pubkey(raw, subjectKey) == 1 && SetSubject(raw, request) &&
      X509_set_issuer_name(raw, X509_get_subject_name(issuer != nullptr ? issuer : raw)) == 1 &&
      AddExtensions(raw, issuer, request) && X509_sign(raw, issuerKey, EVP_sha256()) > 0;
  return built ? std::move(cert) : nullptr;
}

std::string CertificatePem(X509* cert, bool crlf) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
  const std::string pem = BioText(bio.get());
  if (!crlf) return pem;
  std::string converted;
  for (const char c : pem) {
    // OpenSSL ends PEM lines with a bare line feed, so putting a carriage return before each one
    // yields CRLF.
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

CertPtr LoadCertificatePem(std::string_view pem) {
  BioPtr bio = ReadBio(pem);
  return CertPtr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The serial as a decimal number, so a serial of 0x10 reads "16"; empty if the conversion fails.
std::string CertificateSerialDecimal(X509* cert) {
  BIGNUM* number = ASN1_INTEGER_to_BN(X509_get_serialNumber(cert), nullptr);
  char* text = number != nullptr ? BN_bn2dec(number) : nullptr;
  std::string serial = text != nullptr ? text : "";
  OPENSSL_free(text);
  BN_free(number);
  return serial;
}

std::string CertificateCommonName(X509* cert) {
  X509_NAME* name = X509_get_subject_name(cert);
  // Searching from -1 starts at the first entry, so with several common names the first one is
  // returned.
  const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (index < 0) return {};
  unsigned char* utf8 = nullptr;
  const int length =
      ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
  std::string text = length > 0 ? std::string(reinterpret_cast<char*>(utf8), length) : "";
  OPENSSL_free(utf8);
  return text;
}

// Checks that cert leads up to root, with middle available as a link. Both are looked up in the
// store, so no separate list of intermediates is passed. Validity dates are checked against the
// current time, so an expired certificate fails.
bool VerifyChain(X509* cert, X509* middle, X509* root) {
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  const bool valid =
      store != nullptr && context != nullptr && X509_STORE_add_cert(store, root) == 1 &&
      X509_STORE_add_cert(store, middle) == 1 &&
      X509_STORE_CTX_init(context, store, cert, nullptr) == 1 && X509_verify_cert(context) == 1;
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  return valid;
}

std::string MakePkcs12(EVP_PKEY* key, X509* cert, const std::vector<X509*>& chain,
                       const std::string& password, const std::string& friendlyName) {
  STACK_OF(X509)* extra = sk_X509_new_null();
  if (extra == nullptr) return {};
  // The stack holds plain pointers without taking references; sk_X509_free later releases only the
  // stack, and the certificates stay the caller's.
  for (X509* item : chain) sk_X509_push(extra, item);
  PKCS12* p12 =
      PKCS12_create(password.c_str(), friendlyName.c_str(), key, cert, extra, 0, 0, 0, 0, 0);
  sk_X509_free(extra);
  if (p12 == nullptr) return {};
  BioPtr bio(BIO_new(BIO_s_mem()));
  const bool written = bio && i2d_PKCS12_bio(bio.get(), p12) == 1;
  PKCS12_free(p12);
  return written ? BioText(bio.get()) : std::string();
}

// Returns true only if the container opens with the password and holds both a key and its
// certificate. Unreadable DER leaves key and cert untouched, but once parsing is tried both are
// replaced, even on failure.
bool OpenPkcs12(std::string_view der, const std::string& password, KeyPtr& key, CertPtr& cert) {
  BioPtr bio = ReadBio(der);
  PKCS12* p12 = bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr;
  if (p12 == nullptr) return false;
  EVP_PKEY* rawKey = nullptr;
  X509* rawCert = nullptr;
  STACK_OF(X509)* extra = nullptr;
  const bool parsed = PKCS12_parse(p12, password.c_str(), &rawKey, &rawCert, &extra) == 1;
  PKCS12_free(p12);
  // Further certificates in the container are not handed out, so they are freed together with
  // their stack.
  sk_X509_pop_free(extra, X509_free);
  key.reset(rawKey);
  cert.reset(rawCert);
  return parsed && key && cert;
}

}  // namespace GatewaysimCrypto
