#include "tests/gatewaysim/GatewaysimTestSupport.h"

#include "gatewaysim/GatewaysimEndpoints.h"
#include "gatewaysim/GatewaysimMaterial.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <tinyxml2.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------

namespace {

size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

struct SBioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, SBioDeleter>;

BioPtr ReadBio(const std::string& bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

X509* ReadCert(const std::string& pem) {
  BioPtr bio = ReadBio(pem);
  return PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
}

}  // namespace

CTestHttpsClient::CTestHttpsClient(const std::string& caFile)
    : m_Curl(curl_easy_init()), m_CaFile(caFile) {}

CTestHttpsClient::~CTestHttpsClient() {
  curl_easy_cleanup(static_cast<CURL*>(m_Curl));
}

void CTestHttpsClient::SetClientCertificate(const std::string& pkcs12,
                                            const std::string& password) {
  m_ClientPkcs12 = pkcs12;
  m_ClientPassword = password;
}

STestResponse CTestHttpsClient::Perform() {
  CURL* curl = static_cast<CURL*>(m_Curl);
  STestResponse response;
  curl_easy_setopt(curl, CURLOPT_CAINFO, m_CaFile.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.Body);
  if (!m_ClientPkcs12.empty()) {
    curl_blob blob{m_ClientPkcs12.data(), m_ClientPkcs12.size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_SSLCERT_BLOB, &blob);
    curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "P12");
    curl_easy_setopt(curl, CURLOPT_KEYPASSWD, m_ClientPassword.c_str());
  }
  const auto start = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(curl);
  response.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  response.Delivered = code == CURLE_OK;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.Status);
  return response;
}

STestResponse CTestHttpsClient::PostMultipart(const std::string& url, const TestPairs& fields) {
  CURL* curl = static_cast<CURL*>(m_Curl);
  curl_easy_reset(curl);
  curl_mime* mime = curl_mime_init(curl);
  for (const auto& [name, value] : fields) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, name.c_str());
    curl_mime_data(part, value.data(), value.size());
    curl_mime_type(part, "text/plain; charset=UTF-8");
    curl_mime_encoder(part, "8bit");
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
  STestResponse response = Perform();
  curl_mime_free(mime);
  return response;
}

STestResponse CTestHttpsClient::PostBody(const std::string& url, const std::string& contentType,
                                         const std::string& body) {
  CURL* curl = static_cast<CURL*>(m_Curl);
  curl_easy_reset(curl);
  curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  STestResponse response = Perform();
  curl_slist_free_all(headers);
  return response;
}

STestResponse CTestHttpsClient::Get(const std::string& url) {
  CURL* curl = static_cast<CURL*>(m_Curl);
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  return Perform();
}

std::string CTestHttpsClient::UrlEncoded(const TestFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    char* escaped =
        curl_easy_escape(static_cast<CURL*>(m_Curl), value.c_str(), static_cast<int>(value.size()));
    body += (body.empty() ? "" : "&") + name + "=" + escaped;
    curl_free(escaped);
  }
  return body;
}

// ---------------------------------------------------------------------------------------------

namespace TestCrypto {

std::string Base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string Unbase64(const std::string& text) {
  std::string bytes(text.size(), '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) return {};
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  bytes.resize(static_cast<size_t>(length) - padding);
  return bytes;
}

std::string Hex(const EVP_MD* md, const std::string& data, bool upper) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), out, &length, md, nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", out[i]);
    hex += pair;
  }
  return hex;
}

std::string HmacSha256Upper(const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", out[i]);
    hex += pair;
  }
  return hex;
}

std::string SignBase64(const std::string& privateKeyPem, const EVP_MD* md,
                       const std::string& data) {
  BioPtr bio = ReadBio(privateKeyPem);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::string signature(1024, '\0');
  size_t length = signature.size();
  const bool signedOk =
      key != nullptr && EVP_DigestSignInit(context, nullptr, md, nullptr, key) == 1 &&
      EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  if (!signedOk) return {};
  signature.resize(length);
  return Base64(signature);
}

bool VerifyBase64(const std::string& keyOrCertPem, const EVP_MD* md, const std::string& data,
                  const std::string& signature) {
  EVP_PKEY* key = nullptr;
  if (keyOrCertPem.find("CERTIFICATE") != std::string::npos) {
    X509* cert = ReadCert(keyOrCertPem);
    key = cert != nullptr ? X509_get_pubkey(cert) : nullptr;
    X509_free(cert);
  } else {
    BioPtr bio = ReadBio(keyOrCertPem);
    key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  }
  const std::string raw = Unbase64(signature);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool valid =
      key != nullptr && !raw.empty() &&
      EVP_DigestVerifyInit(context, nullptr, md, nullptr, key) == 1 &&
      EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return valid;
}

bool OpenPkcs12(const std::string& der, const std::string& password, std::string& privatePem,
                std::string& serial) {
  BioPtr bio = ReadBio(der);
  PKCS12* p12 = d2i_PKCS12_bio(bio.get(), nullptr);
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* extra = nullptr;
  const bool parsed = p12 != nullptr &&
                      PKCS12_parse(p12, password.c_str(), &key, &cert, &extra) == 1 &&
                      key != nullptr && cert != nullptr;
  if (parsed) {
    BioPtr out(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    privatePem.assign(data, static_cast<size_t>(length));
    BIGNUM* number = ASN1_INTEGER_to_BN(X509_get_serialNumber(cert), nullptr);
    char* text = BN_bn2dec(number);
    serial = text;
    OPENSSL_free(text);
    BN_free(number);
  }
  sk_X509_pop_free(extra, X509_free);
  X509_free(cert);
  EVP_PKEY_free(key);
  PKCS12_free(p12);
  return parsed;
}

bool ChainVerifies(const std::string& certPem, const std::string& middlePem,
                   const std::string& rootPem) {
  X509* cert = ReadCert(certPem);
  X509* middle = ReadCert(middlePem);
  X509* root = ReadCert(rootPem);
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  const bool valid =
      cert != nullptr && middle != nullptr && root != nullptr &&
      X509_STORE_add_cert(store, root) == 1 && X509_STORE_add_cert(store, middle) == 1 &&
      X509_STORE_CTX_init(context, store, cert, nullptr) == 1 && X509_verify_cert(context) == 1;
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  X509_free(root);
  X509_free(middle);
  X509_free(cert);
  return valid;
}

std::string OwnerName(const std::string& certPem) {
  X509* cert = ReadCert(certPem);
  if (cert == nullptr) return {};
  // The UTF-8 one-line form, as a client prints the subject to read its owner.
  BioPtr out(BIO_new(BIO_s_mem()));
  X509_NAME_print_ex(out.get(), X509_get_subject_name(cert), 0,
                     XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
  X509_free(cert);
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  const std::string subject(data, static_cast<size_t>(length));
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = subject.find('@', start)) != std::string::npos; start = at + 1)
    parts.push_back(subject.substr(start, at - start));
  parts.push_back(subject.substr(start));
  return parts.size() > 2 ? parts[2] : std::string();
}

std::string Inflate(const std::string& bytes) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[16384];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : std::string();
}

}  // namespace TestCrypto

// ---------------------------------------------------------------------------------------------

std::string TestSignString(const TestFields& fields, const std::vector<std::string>& skipped) {
  std::string text;
  for (const auto& [name, value] : fields) {
    if (value.empty()) continue;
    bool skip = false;
    for (const auto& item : skipped) skip = skip || item == name;
    if (skip) continue;
    text += (text.empty() ? "" : "&") + name + "=" + value;
  }
  return text;
}

std::string RawJsonMember(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const size_t start = json.find(key);
  if (start == std::string::npos) return {};
  size_t i = start + key.size();
  const size_t begin = i;
  int depth = 0;
  bool inString = false;
  for (; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == '{' || c == '[')
      ++depth;
    else if (c == '}' || c == ']') {
      if (--depth == 0) return json.substr(begin, i + 1 - begin);
    }
  }
  return {};
}

TestFields SplitKeyValues(const std::string& text) {
  TestFields fields;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (equals != std::string::npos) fields[pair.substr(0, equals)] = pair.substr(equals + 1);
    start = end + 1;
  }
  return fields;
}

bool XmlFields(const std::string& xml, TestFields& fields) {
  fields.clear();
  tinyxml2::XMLDocument document;
  if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS ||
      document.RootElement() == nullptr)
    return false;
  for (auto* child = document.RootElement()->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement())
    fields[child->Name()] = child->GetText() != nullptr ? child->GetText() : "";
  return true;
}

// ---------------------------------------------------------------------------------------------

void CSimulatorTest::SetUp() {
  m_StateDir = m_Dir.File("state");
  fs::copy(CachedGatewaysimMaterial(GATEWAYSIM_TEST_CACHE_DIR), m_StateDir,
           fs::copy_options::recursive);
  m_Clock.SetNow(SimulatorTestNow());
  StartSimulator();
}

void CSimulatorTest::TearDown() {
  m_Client.reset();
  if (m_Server) m_Server->Stop();
}

void CSimulatorTest::StartSimulator(bool persist, int port) {
  m_Client.reset();
  if (m_Server) m_Server->Stop();
  m_Server = std::make_unique<CGatewaysimServer>();
  SGatewaysimOptions options = SimulatorTestOptions(m_StateDir, m_Clock);
  options.Port = port;
  options.PersistOrders = persist;
  std::string error;
  ASSERT_TRUE(m_Server->Start(options, error)) << error;
  NewConnection();
}

void CSimulatorTest::NewConnection(bool merchantCertificate) {
  m_Client = std::make_unique<CTestHttpsClient>(Material("Simulator", "ca_file"));
  if (merchantCertificate)
    m_Client->SetClientCertificate(MaterialFile("Weixin", "client_cert_file"),
                                   Material("Weixin", "merchant_string_id"));
}

std::string CSimulatorTest::Url(const char* endpointKey) const {
  return Material("Endpoints", endpointKey);
}

std::string CSimulatorTest::Material(const std::string& section, const std::string& key) const {
  return DescriptionValue(m_StateDir, section, key);
}

std::string CSimulatorTest::MaterialFile(const std::string& section, const std::string& key) const {
  return ReadFileBytes(Material(section, key));
}

std::string CSimulatorTest::WeixinSign(const TestFields& fields, const std::string& key,
                                       bool hmac) {
  const std::string text = TestSignString(fields, {"sign"}) + "&key=" + key;
  return hmac ? TestCrypto::HmacSha256Upper(key, text) : TestCrypto::Hex(EVP_md5(), text, true);
}

CSimulatorTest::SWeixinReply CSimulatorTest::CallWeixin(
    const char* endpoint, TestFields fields, bool hmac,
    const std::function<void(TestFields&)>& tamper) {
  const std::string key = MaterialFile("Weixin", "token_key_file");
  fields["appid"] = Material("Weixin", "app_string_id");
  fields["mch_id"] = Material("Weixin", "merchant_string_id");
  fields["nonce_str"] = "n" + std::to_string(++m_OrderCount);
  if (hmac) fields["sign_type"] = "HMAC-SHA256";
  fields["sign"] = WeixinSign(fields, key, hmac);
  if (tamper) tamper(fields);
  tinyxml2::XMLPrinter printer;
  printer.OpenElement("xml");
  for (const auto& [name, value] : fields) {
    printer.OpenElement(name.c_str());
    printer.PushText(value.c_str());
    printer.CloseElement();
  }
  printer.CloseElement();
  SWeixinReply reply;
  reply.Http = m_Client->PostBody(Url(endpoint), "text/xml; charset=UTF-8", printer.CStr());
  if (XmlFields(reply.Http.Body, reply.Fields) && reply.Fields.count("sign") != 0)
    reply.SignValid = WeixinSign(reply.Fields, key, hmac) == reply.Fields["sign"];
  return reply;
}

std::string CSimulatorTest::NewOrderNo() {
  return "2024030510000000" + std::to_string(++m_OrderCount);
}
