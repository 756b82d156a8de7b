/*
 * Gives live update tests a local HTTPS server, a maker's key pair and settings that point at
 * both. A test builds a signed manifest, sets it as the reply for a path, runs the code under test
 * and then counts the requests that arrived. The server's threads call back into the fixture for
 * each reply, so the routes are shared under a lock.
 */
#pragma once

#include "liveupdate/Qorvliveupdatemonitor.h"
#include "secnet/Qorvbase64.h"
#include "tests/secnet/TestPki.h"
#include "tests/secnet/TlsTestServer.h"
#include "tests/support/WindowTest.h"

#include <openssl/evp.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

// A live update against a local HTTPS server whose replies the test sets per path, and a maker
// whose key the test holds.
class CLiveUpdateTest : public CWindowTest {
 protected:
  // The server is created last, in the body: all members with initialisers, including the lock and
  // the routes declared further down, exist by then, so a request can be answered at once.
  CLiveUpdateTest() {
    WriteFileBytes(m_CaFile, TestPki::SharedServerPki().caPem);
    WriteFileBytes(m_PublicKeyFile, TestPki::PublicPem(m_MakerKey.get()));
    const auto& pki = TestPki::SharedServerPki();
    m_Server = std::make_unique<CTlsTestServer>(
        pki.serverCert.get(), TestPki::SharedRsaKey(2048, 91),
        [this](const CTestRequest& request) { return Reply(request); });
  }
  ~CLiveUpdateTest() override { m_Server.reset(); }  // its threads read the routes

  CQorvLiveUpdateSettings Settings() const {
    CQorvLiveUpdateSettings settings;
    settings.ManifestUrl = m_Server->Url("/manifest.xml");
    // Matches the second entry that Manifest writes; the version below is the one an offered
    // version is compared with.
    settings.AppId = "Tillora_Linux64";
    settings.Version = "2.14";
    settings.Http.CaFile = m_CaFile;
    settings.Http.StallTimeoutSeconds = 5;
    return settings;
  }
  // Replaces an earlier reply for the same path, so a test can change the answer between two runs
  // while the server keeps running.
  void Route(const std::string& path, CTestReply reply) {
    std::lock_guard guard(m_Lock);
    m_Routes[path] = std::move(reply);
  }
  // A manifest offering `version` of the setup at `url`, described by `setup`'s digest and
  // the maker's signature over it.
  std::string Manifest(const std::string& version, const std::string& url,
                       const std::string& setup) const {
    // The entry for the other app id comes first and has a higher version, so code that ignored
    // app_id would pick 9.9. The arguments are inserted without XML escaping and must not contain
    // quotes, & or <.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<liveupdate>\n"
           "  <app app_id=\"Tillora_Win32\" version=\"9.9\" name=\"Tillora\" date=\"x\" "
           "url=\"https://example.com/win32\"/>\n"
           "  <app app_id=\"Tillora_Linux64\" version=\"" +
           version + "\" name=\"Tillora\" date=\"2026-12-01\" url=\"" + url + "\" sha256=\"" +
           Sha256Hex(setup) + "\" signature=\"" + Sign(setup) + "\"/>\n</liveupdate>\n";
  }
  // Signs the SHA-256 digest of the bytes with the maker's key and returns the signature as
  // Base64.
  std::string Sign(const std::string& bytes) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    size_t size = 0;
    EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, m_MakerKey.get());
    // With no buffer this call only reports the largest possible size. An EC signature can turn
    // out shorter, so the second call sets the real size and the string is cut to it.
    EVP_DigestSign(context.get(), nullptr, &size,
                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string signature(size, '\0');
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    signature.resize(size);
    return CQorvBase64::Encode(signature);
  }
  // Writes the high half of each byte first, in lower case: 0xAF becomes "af".
  static std::string Sha256Hex(const std::string& bytes) {
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), sum, &size, EVP_sha256(), nullptr);
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
      text += "0123456789abcdef"[sum[i] >> 4];
      text += "0123456789abcdef"[sum[i] & 0x0F];
    }
    return text;
  }
  // The spaces around the path make it match as a whole: "/setup" does not count a request for
  // "/setup2".
  size_t RequestsFor(const std::string& path) const {
    size_t count = 0;
    for (const CTestRequest& request : m_Server->Requests())
      if (request.RequestLine().find(" " + path + " ") != std::string::npos) ++count;
    return count;
  }

  const std::string m_CaFile = m_Dir.File("ca.pem");
  const std::string m_PublicKeyFile = m_Dir.File("maker.pem");
  const CQorvEvpKey m_MakerKey = TestPki::MakeEcKey();
  std::unique_ptr<CTlsTestServer> m_Server;

 private:
  // Takes the path from between the first two spaces: in "GET /setup HTTP/1.1" start is 4 and the
  // next space is at 10, which leaves the six characters "/setup". A path without a route gets a
  // 404.
  CTestReply Reply(const CTestRequest& request) {
    const std::string line = request.RequestLine();
    const size_t start = line.find(' ') + 1;
    const std::string path = line.substr(start, line.find(' ', start) - start);
    std::lock_guard guard(m_Lock);
    const auto found = m_Routes.find(path);
    if (found != m_Routes.end()) return found->second;
    return {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, false};
  }

  std::mutex m_Lock;
  std::map<std::string, CTestReply> m_Routes;
};
