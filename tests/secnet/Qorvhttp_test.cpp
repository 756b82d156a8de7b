#include "secnet/Qorvhttp.h"

#include "foundation/Qorvkeyvalue.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvstream.h"
#include "secnet/Qorvbase64.h"
#include "tests/secnet/TestPki.h"
#include "tests/secnet/TlsTestServer.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct CPart {
  std::string headers;
  std::string value;
};

// The parts of a multipart/form-data body, in order.
std::vector<CPart> ParseMultipart(const CTestRequest& request) {
  const std::string type = request.Header("Content-Type");
  const std::string boundary = "--" + type.substr(type.find("boundary=") + 9);
  std::vector<CPart> parts;
  const std::string& body = request.body;
  for (size_t at = body.find(boundary); at != std::string::npos;) {
    const size_t start = at + boundary.size();
    if (body.compare(start, 2, "--") == 0) break;
    const size_t next = body.find("\r\n" + boundary, start);
    if (next == std::string::npos) break;
    const std::string part = body.substr(start + 2, next - start - 2);
    const size_t split = part.find("\r\n\r\n");
    parts.push_back({part.substr(0, split), part.substr(split + 4)});
    at = next + 2;
  }
  return parts;
}

// Two ways a server breaks a call: hanging up without a word, and answering with bytes that are
// not HTTP.
CTestReply HungUp() {
  return {"", true, false};
}
CTestReply Garbled() {
  return {"?? not http ??\r\n\r\n", true, false};
}

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClientTest() { WriteFileBytes(m_CaFile, TestPki::SharedServerPki().caPem); }

  CQorvHttpSettings Trusting() const {
    CQorvHttpSettings settings;
    settings.CaFile = m_CaFile;
    settings.ConnectTimeoutMs = 5000;
    settings.StallTimeoutSeconds = 5;
    return settings;
  }

  static std::unique_ptr<CTlsTestServer> Serve(CTlsTestServer::Handler handler,
                                               bool speakTls = true) {
    const auto& pki = TestPki::SharedServerPki();
    return std::make_unique<CTlsTestServer>(pki.serverCert.get(), TestPki::SharedRsaKey(2048, 91),
                                            std::move(handler), speakTls);
  }

  static std::unique_ptr<CQorvHttpClient> Connect(const std::string& url,
                                                  CQorvHttpSettings settings,
                                                  const IQorvClock& clock = QorvSystemClock()) {
    auto client = std::make_unique<CQorvHttpClient>(true, std::move(settings), clock);
    std::string error;
    EXPECT_TRUE(client->Prepare(0, error)) << error;
    client->SetUrl(url);
    return client;
  }

  static bool PostText(CQorvHttpClient& client, const std::string& body, std::string& reply,
                       std::string& error) {
    CQorvStream response;
    const bool posted = client.PostBody("text/plain", "UTF-8", error, response, body);
    reply = std::string(response.View());
    return posted;
  }

  CTempDir m_Dir;
  const std::string m_CaFile = m_Dir.File("ca.pem");
};

}  // namespace

TEST_F(HttpClientTest, FormPostArrivesAsSentOnOneKeptAliveConnection) {
  auto server = Serve([](const CTestRequest& request) {
    return CTestReply::Ok("reply " + std::to_string(request.index));
  });
  auto client = Connect(server->Url("/gateway.do"), Trusting());
  CQorvKeyValueContainer fields;
  fields.SetValue("subject", "咖啡 & tea=1");
  fields.SetValue("app_id", "2016");
  fields.SetValue("biz_content", "{\"url\":\"a/b\"}");

  for (int call = 1; call <= 2; ++call) {
    std::string error;
    CQorvStream response;
    ASSERT_TRUE(client->PostForm(1, fields, error, response)) << error;
    EXPECT_EQ(response.View(), "reply " + std::to_string(call));
  }

  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(server->Connections(), 1);
  const CTestRequest& request = requests[0];
  EXPECT_EQ(request.RequestLine(), "POST /gateway.do HTTP/1.1");
  EXPECT_EQ(request.Header("User-Agent"), "Mozilla/3.0 (compatible; Qorv)");
  EXPECT_EQ(request.Header("Connection"), "keep-alive");
  EXPECT_THAT(request.Header("Content-Type"), HasSubstr("multipart/form-data; boundary="));
  const std::vector<CPart> parts = ParseMultipart(request);
  ASSERT_EQ(parts.size(), 3u);
  const std::pair<std::string, std::string> expected[] = {
      {"app_id", "2016"}, {"biz_content", "{\"url\":\"a/b\"}"}, {"subject", "咖啡 & tea=1"}};
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_THAT(parts[i].headers,
                HasSubstr("Content-Disposition: form-data; name=\"" + expected[i].first + "\""));
    EXPECT_THAT(parts[i].headers, HasSubstr("Content-Type: text/plain; charset=UTF-8"));
    EXPECT_THAT(parts[i].headers, HasSubstr("Content-Transfer-Encoding: 8bit"));
    EXPECT_THAT(parts[i].headers, Not(HasSubstr("filename")));
    EXPECT_EQ(parts[i].value, expected[i].second);
  }
}

TEST_F(HttpClientTest, EachTransferEncodingNamesAndEncodesTheParts) {
  auto server = Serve([](const CTestRequest&) { return CTestReply::Ok(""); });
  auto client = Connect(server->Url(), Trusting());
  CQorvKeyValueContainer fields;
  fields.SetValue("v", "abc=d");
  const struct {
    int encoding;
    const char* name;
    const char* sent;
  } cases[] = {
      {0, "7bit", "abc=d"},   {1, "8bit", "abc=d"},      {2, "quoted-printable", "abc=3Dd"},
      {3, "binary", "abc=d"}, {4, "base64", "YWJjPWQ="}, {7, "8bit", "abc=d"}};
  for (const auto& item : cases) {
    std::string error;
    CQorvStream response;
    ASSERT_TRUE(client->PostForm(item.encoding, fields, error, response)) << error;
    const std::vector<CPart> parts = ParseMultipart(server->Requests().back());
    ASSERT_EQ(parts.size(), 1u) << item.name;
    EXPECT_THAT(parts[0].headers,
                HasSubstr(std::string("Content-Transfer-Encoding: ") + item.name));
    EXPECT_EQ(CQorvStrings::Trim(parts[0].value), item.sent) << item.name;
  }
}

TEST_F(HttpClientTest, BodyPostAndGetCarryTheirBytesBothWays) {
  const std::string reply("bytes\0with a zero and 中文", 29);
  auto server = Serve(
      [&reply](const CTestRequest&) { return CTestReply::Ok(reply, "application/octet-stream"); });
  auto client = Connect(server->Url("/pay"), Trusting());
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><body>咖啡</body></xml>";
  std::string error;
  CQorvStream response;
  ASSERT_TRUE(client->PostBody("text/xml", "UTF-8", error, response, xml)) << error;
  EXPECT_EQ(response.View(), reply);
  client->SetUrl(server->Url("/manifest.xml"));
  CQorvStream got;
  ASSERT_TRUE(client->Get(got, error)) << error;
  EXPECT_EQ(got.View(), reply);

  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].RequestLine(), "POST /pay HTTP/1.1");
  EXPECT_EQ(requests[0].Header("Content-Type"), "text/xml; charset=UTF-8");
  EXPECT_EQ(requests[0].body, xml);
  EXPECT_EQ(requests[1].RequestLine(), "GET /manifest.xml HTTP/1.1");
  EXPECT_EQ(requests[1].body, "");
}

TEST_F(HttpClientTest, RepliesAreJudgedByTheirLengthNotTheirStatus) {
  const struct {
    const char* name;
    std::string raw;
    bool ok;
    std::string body;
  } cases[] = {
      {"error status with a body",
       "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops", true, "oops"},
      {"chunked reply",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
       true, "abcde"},
      {"short reply", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(60, 'x'),
       false, ""},
  };
  for (const auto& item : cases) {
    auto server = Serve([&item](const CTestRequest&) {
      return CTestReply{item.raw, !item.ok, false};
    });
    auto client = Connect(server->Url(), Trusting());
    std::string reply;
    std::string error;
    EXPECT_EQ(PostText(*client, "x", reply, error), item.ok) << item.name;
    if (item.ok) {
      EXPECT_EQ(reply, item.body) << item.name;
    } else {
      EXPECT_EQ(error, Translate("CQorvHttpClient->Retrived content length incorrect."));
    }
  }
}

TEST_F(HttpClientTest, ShortReplyOnAKeptConnectionIsNotSentAgain) {
  auto server = Serve([](const CTestRequest& request) {
    if (request.index == 1) return CTestReply::Ok("first");
    return CTestReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", true, false};
  });
  auto client = Connect(server->Url(), Trusting());
  std::string reply;
  std::string error;
  ASSERT_TRUE(PostText(*client, "1", reply, error)) << error;
  EXPECT_FALSE(PostText(*client, "2", reply, error));
  EXPECT_EQ(error, Translate("CQorvHttpClient->Retrived content length incorrect."));
  EXPECT_EQ(server->Requests().size(), 2u);
}

TEST_F(HttpClientTest, KeptConnectionThatBrokeIsRetriedQuietlyOnAFreshOne) {
  const struct {
    const char* name;
    bool closeIdle;  // the server closes the connection after its first reply
    CTestReply (*breakSecond)();
  } cases[] = {{"closed while idle", true, nullptr},
               {"hung up on the next request", false, HungUp},
               {"garbled the next reply", false, Garbled}};
  for (const auto& item : cases) {
    auto server = Serve([&item](const CTestRequest& request) {
      if (request.connection == 1 && request.index == 2 && item.breakSecond)
        return item.breakSecond();
      CTestReply reply = CTestReply::Ok("answer " + request.body);
      reply.close = item.closeIdle && request.connection == 1;
      return reply;
    });
    auto client = Connect(server->Url(), Trusting());
    std::string reply;
    std::string error;
    ASSERT_TRUE(PostText(*client, "1", reply, error)) << item.name << ": " << error;
    if (item.closeIdle) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(PostText(*client, "2", reply, error)) << item.name << ": " << error;
    EXPECT_EQ(reply, "answer 2") << item.name;
    EXPECT_EQ(error, "") << item.name;
    EXPECT_EQ(server->Connections(), 2) << item.name;
    EXPECT_EQ(server->Requests().back().connection, 2) << item.name;
  }
}

TEST_F(HttpClientTest, FailureOnAFreshConnectionIsNotRetried) {
  for (CTestReply (*breakIt)() : {HungUp, Garbled}) {
    auto server = Serve([breakIt](const CTestRequest&) { return breakIt(); });
    auto client = Connect(server->Url(), Trusting());
    std::string reply;
    std::string error;
    EXPECT_FALSE(PostText(*client, "1", reply, error));
    EXPECT_NE(error, "");
    EXPECT_EQ(server->Requests().size(), 1u);
  }
}

TEST_F(HttpClientTest, KeptConnectionFailingAfterASecondIsNotRetried) {
  CQorvManualClock clock;
  auto server = Serve([&clock](const CTestRequest& request) {
    if (request.index == 1) return CTestReply::Ok("first");
    clock.Advance(1500);
    return Garbled();
  });
  auto client = Connect(server->Url(), Trusting(), clock);
  std::string reply;
  std::string error;
  ASSERT_TRUE(PostText(*client, "1", reply, error)) << error;
  EXPECT_FALSE(PostText(*client, "2", reply, error));
  EXPECT_NE(error, "");
  EXPECT_EQ(server->Requests().size(), 2u);
}

TEST_F(HttpClientTest, ServerThatCannotBeVerifiedIsRefused) {
  const auto& pki = TestPki::SharedServerPki();
  EVP_PKEY* otherCaKey = TestPki::SharedRsaKey(2048, 92);
  const CQorvX509 otherCa = TestPki::MakeRootCert("Other Root", otherCaKey);
  TestPki::CertPlan untrusted;
  untrusted.subject = {{"CN", "127.0.0.1"}};
  untrusted.key = TestPki::SharedRsaKey(2048, 91);
  untrusted.issuer = otherCa.get();
  untrusted.issuerKey = otherCaKey;
  untrusted.ipAddresses = {"127.0.0.1"};
  const CQorvX509 untrustedCert = TestPki::MakeCert(untrusted);
  TestPki::CertPlan mismatched = untrusted;
  mismatched.issuer = pki.caCert.get();
  mismatched.issuerKey = TestPki::SharedRsaKey(2048, 90);
  mismatched.ipAddresses = {};
  mismatched.dnsNames = {"pay.example.com"};
  const CQorvX509 mismatchedCert = TestPki::MakeCert(mismatched);

  const struct {
    const char* name;
    X509* cert;
    bool systemStore;
  } cases[] = {{"signed by an unknown authority", untrustedCert.get(), false},
               {"issued for another host", mismatchedCert.get(), false},
               {"test authority unknown to the system store", pki.serverCert.get(), true}};
  for (const auto& item : cases) {
    CTlsTestServer server(item.cert, TestPki::SharedRsaKey(2048, 91),
                          [](const CTestRequest&) { return CTestReply::Ok("secret reply"); });
    CQorvHttpSettings settings = Trusting();
    if (item.systemStore) settings.CaFile.clear();
    auto client = Connect(server.Url(), settings);
    std::string reply;
    std::string error;
    EXPECT_FALSE(PostText(*client, "card data", reply, error)) << item.name;
    EXPECT_NE(error, "") << item.name;
    EXPECT_EQ(reply, "") << item.name;
    EXPECT_TRUE(server.Requests().empty()) << item.name;
  }
}

TEST_F(HttpClientTest, SilentServerEndsWithATimeOutInsteadOfAHang) {
  const struct {
    const char* name;
    bool speakTls;
  } cases[] = {{"stalls after the request", true}, {"never finishes the handshake", false}};
  for (const auto& item : cases) {
    auto server = Serve(
        [](const CTestRequest&) {
          return CTestReply{"", false, true};
        },
        item.speakTls);
    CQorvHttpSettings settings = Trusting();
    settings.ConnectTimeoutMs = 500;
    settings.StallTimeoutSeconds = 1;
    auto client = Connect(server->Url(), settings);
    std::string reply;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PostText(*client, "x", reply, error)) << item.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << item.name;
    EXPECT_THAT(error, HasSubstr(Translate("CQorvHttpClient->The server did not answer in time.")))
        << item.name;
  }
}

TEST_F(HttpClientTest, CancelFromAnotherThreadEndsTheTransfer) {
  auto server = Serve([](const CTestRequest&) { return CTestReply{"", false, true}; });
  CQorvHttpSettings settings = Trusting();
  settings.StallTimeoutSeconds = 60;
  auto client = Connect(server->Url(), settings);
  std::thread canceller([&client] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client->Cancel();
  });
  std::string reply;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(PostText(*client, "x", reply, error));
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(error, Translate("CQorvHttpClient->The transfer was cancelled."));
  EXPECT_EQ(server->Requests().size(), 1u);
}

TEST_F(HttpClientTest, ProgressHooksFollowTheRequestAndTheReply) {
  const std::string replyBody(50000, 'r');
  auto server = Serve([&replyBody](const CTestRequest&) { return CTestReply::Ok(replyBody); });
  CQorvHttpClient client(true, Trusting());
  std::vector<std::string> events;
  const auto begin = [&events](EQorvWorkMode mode, int64_t max) {
    events.push_back((mode == EQorvWorkMode::Read ? "begin read " : "begin write ") +
                     std::to_string(max));
  };
  client.SetWorkBeginHook(begin);  // before the connection object exists: ignored
  std::string error;
  ASSERT_TRUE(client.Prepare(1, error)) << error;
  client.SetUrl(server->Url());
  CQorvStream response;
  ASSERT_TRUE(client.PostBody("text/plain", "UTF-8", error, response, "early"));
  EXPECT_TRUE(events.empty());

  int64_t lastRead = 0;
  int64_t lastWrite = 0;
  client.SetWorkBeginHook(begin);
  client.SetWorkHook([&](EQorvWorkMode mode, int64_t count) {
    (mode == EQorvWorkMode::Read ? lastRead : lastWrite) = count;
  });
  client.SetWorkEndHook([&events](EQorvWorkMode mode) {
    events.push_back(mode == EQorvWorkMode::Read ? "end read" : "end write");
  });
  ASSERT_TRUE(client.PostBody("text/plain", "UTF-8", error, response, std::string(100000, 'w')));
  EXPECT_EQ(events, (std::vector<std::string>{"begin write 100000", "end write", "begin read 50000",
                                              "end read"}));
  EXPECT_EQ(lastWrite, 100000);
  EXPECT_EQ(lastRead, 50000);
}

TEST_F(HttpClientTest, TrafficLogShowsTheExchangeButNoSecret) {
  auto server = Serve([](const CTestRequest&) {
    return CTestReply::Ok("{\"access_token\":\"reply-secret-9\",\"code\":\"10000\"}");
  });
  const std::string logPath = m_Dir.File("traffic.log");
  ASSERT_TRUE(QorvLog().Open(logPath));
  auto client = Connect(server->Url("/pay?sign_type=RSA2&token=url-secret-1"), Trusting());
  client->SetLogTraffic(true);
  std::string reply;
  std::string error;
  ASSERT_TRUE(PostText(*client, "amount=0.01&password=body-secret-2", reply, error)) << error;
  CQorvKeyValueContainer fields;
  fields.SetValue("subject", "coffee");
  fields.SetValue("private_key", "form-secret-3");
  CQorvStream response;
  ASSERT_TRUE(client->PostForm(1, fields, error, response)) << error;
  QorvLog().Close();

  const std::string log = ReadFileBytes(logPath);
  for (const char* shown :
       {"/pay?sign_type=RSA2&token=***", "amount=0.01", "subject=coffee", "\"code\":\"10000\""})
    EXPECT_THAT(log, HasSubstr(shown));
  for (const char* secret : {"url-secret-1", "body-secret-2", "form-secret-3", "reply-secret-9"})
    EXPECT_THAT(log, Not(HasSubstr(secret)));
}

TEST_F(HttpClientTest, CallsNeedAConnectionObjectAnAddressAndAnAllowedScheme) {
  auto server = Serve([](const CTestRequest&) { return CTestReply::Ok("x"); });
  CQorvHttpClient client(true, Trusting());
  client.SetUrl(server->Url());
  std::string error;
  CQorvStream response;
  EXPECT_FALSE(client.Get(response, error));
  EXPECT_EQ(error, Translate("Null pointer assigned."));
  ASSERT_TRUE(client.Prepare(0, error));
  client.SetUrl("");
  EXPECT_FALSE(client.Get(response, error));
  EXPECT_EQ(error, Translate("CQorvHttpClient->The request url can't be empty."));

  CQorvHttpClient plain(false, Trusting());
  ASSERT_TRUE(plain.Prepare(0, error));
  plain.SetUrl(server->Url());
  EXPECT_FALSE(plain.Get(response, error));
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(HttpClientTest, ProxyVariablesOfTheEnvironmentAreNotUsed) {
  auto server = Serve([](const CTestRequest&) { return CTestReply::Ok("direct"); });
  setenv("https_proxy", "http://127.0.0.1:9", 1);
  setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1);
  auto client = Connect(server->Url(), Trusting());
  std::string reply;
  std::string error;
  const bool posted = PostText(*client, "x", reply, error);
  unsetenv("https_proxy");
  unsetenv("HTTPS_PROXY");
  EXPECT_TRUE(posted) << error;
  EXPECT_EQ(reply, "direct");
}
