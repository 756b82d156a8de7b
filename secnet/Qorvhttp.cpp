#include "secnet/Qorvhttp.h"

#include "foundation/Qorvkeyvalue.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvstream.h"
#include "secnet/Qorvcurlapi.h"
#include "secnet/Qorvredact.h"

#include <algorithm>
#include <utility>

static_assert(CURL_ERROR_SIZE == 256, "the error buffer of CQorvHttpClient has this size");

namespace {

constexpr uint32_t kQuickRetryMs = 1000;

struct CMimeFree {
  void operator()(curl_mime* mime) const { QorvCurl().mime_free(mime); }
};
struct CListFree {
  void operator()(curl_slist* list) const { QorvCurl().slist_free_all(list); }
};

const char* EncoderName(int transferEncoding) {
  switch (transferEncoding) {
    case 0:
      return "7bit";
    case 2:
      return "quoted-printable";
    case 3:
      return "binary";
    case 4:
      return "base64";
    default:
      return "8bit";
  }
}

std::string SocketError(std::string_view detail) {
  return Translate("CQorvHttpClient.Socket->") + std::string(detail);
}

// A progress hook is only a display: a failing one must not break the transfer.
template <typename Hook, typename... Args>
void Notify(const Hook& hook, Args... args) {
  if (!hook) return;
  try {
    hook(args...);
  } catch (...) {
  }
}

}  // namespace

// One call: what is sent, and the state of its attempts.
class CQorvHttpClient::CTransfer {
 public:
  enum class EKind { Form, Body, Get };

  CTransfer(CQorvHttpClient& client, EKind kind) : m_Client(client), m_Kind(kind) {}

  void SetForm(int transferEncoding, std::vector<std::pair<std::string, std::string>> fields) {
    m_Encoder = EncoderName(transferEncoding);
    m_Fields = std::move(fields);
  }
  void SetBody(std::string contentType, std::string_view body) {
    m_ContentType = std::move(contentType);
    m_Body = body;
  }
  // The reply goes to the sink instead of the reply stream; a sent request is not repeated.
  void SetSink(const Sink& sink) { m_Sink = &sink; }
  bool IsRepeatable() const { return m_Sink == nullptr; }
  // Bytes of the reply taken so far.
  uint64_t Received() const { return m_Received; }
  // The request as the log shows it.
  std::string LoggedBody() const;

  CURLcode Apply(CURL* handle, CQorvStream& reply);
  void Finish(CURL* handle);

  bool m_WriteFailed = false;
  bool m_Cancelled = false;
  curl_off_t m_DeclaredLength = -1;

  static size_t OnWrite(char* data, size_t size, size_t count, void* user);
  static int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded,
                        curl_off_t uploadTotal, curl_off_t uploaded);

 private:
  CURLcode BuildForm(CURL* handle);
  void EndWrite();

  CQorvHttpClient& m_Client;
  const EKind m_Kind;
  const char* m_Encoder = "8bit";
  std::vector<std::pair<std::string, std::string>> m_Fields;
  std::string m_ContentType;
  std::string_view m_Body;
  std::unique_ptr<curl_mime, CMimeFree> m_Mime;
  std::unique_ptr<curl_slist, CListFree> m_Headers;
  CQorvStream* m_Reply = nullptr;
  const Sink* m_Sink = nullptr;
  uint64_t m_Received = 0;
  CURL* m_Handle = nullptr;
  bool m_WriteBegun = false;
  bool m_WriteEnded = false;
  bool m_ReadBegun = false;
  curl_off_t m_Uploaded = 0;
};

std::string CQorvHttpClient::CTransfer::LoggedBody() const {
  if (m_Kind != EKind::Form) return std::string(m_Body);
  std::string text;
  for (const auto& [name, value] : m_Fields) text += (text.empty() ? "" : "&") + name + "=" + value;
  return text;
}

CURLcode CQorvHttpClient::CTransfer::BuildForm(CURL* handle) {
  m_Mime.reset(QorvCurl().mime_init(handle));
  if (!m_Mime) return CURLE_OUT_OF_MEMORY;
  for (const auto& [name, value] : m_Fields) {
    curl_mimepart* part = QorvCurl().mime_addpart(m_Mime.get());
    if (!part) return CURLE_OUT_OF_MEMORY;
    CURLcode code = QorvCurl().mime_name(part, name.c_str());
    if (code == CURLE_OK) code = QorvCurl().mime_data(part, value.data(), value.size());
    if (code == CURLE_OK) code = QorvCurl().mime_type(part, "text/plain; charset=UTF-8");
    if (code == CURLE_OK) code = QorvCurl().mime_encoder(part, m_Encoder);
    if (code != CURLE_OK) return code;
  }
  return QorvCurl().easy_setopt(handle, CURLOPT_MIMEPOST, m_Mime.get());
}

CURLcode CQorvHttpClient::CTransfer::Apply(CURL* handle, CQorvStream& reply) {
  m_Handle = handle;
  m_Reply = &reply;
  m_WriteFailed = m_Cancelled = m_WriteBegun = m_WriteEnded = m_ReadBegun = false;
  m_Uploaded = 0;
  m_Received = 0;
  m_DeclaredLength = -1;
  // The server is not asked to confirm a body before it is sent: not every server answers
  // such a request, and waiting for it only delays the call.
  curl_slist* headers = QorvCurl().slist_append(nullptr, "Connection: keep-alive");
  if (headers) headers = QorvCurl().slist_append(headers, "Expect:");
  if (headers && m_Kind == EKind::Body)
    headers = QorvCurl().slist_append(headers, ("Content-Type: " + m_ContentType).c_str());
  m_Headers.reset(headers);
  if (!m_Headers) return CURLE_OUT_OF_MEMORY;

  CURLcode code = QorvCurl().easy_setopt(handle, CURLOPT_URL, m_Client.m_Url.c_str());
  if (code == CURLE_OK) code = QorvCurl().easy_setopt(handle, CURLOPT_HTTPHEADER, m_Headers.get());
  if (code == CURLE_OK) code = QorvCurl().easy_setopt(handle, CURLOPT_WRITEDATA, this);
  if (code == CURLE_OK) code = QorvCurl().easy_setopt(handle, CURLOPT_XFERINFODATA, this);
  if (code == CURLE_OK) code = static_cast<CURLcode>(m_Client.ApplyClientCertificate(handle));
  if (code != CURLE_OK) return code;
  switch (m_Kind) {
    case EKind::Form:
      return BuildForm(handle);
    case EKind::Body:
      code = QorvCurl().easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(m_Body.size()));
      if (code == CURLE_OK)
        code =
            QorvCurl().easy_setopt(handle, CURLOPT_POSTFIELDS, m_Body.empty() ? "" : m_Body.data());
      return code;
    case EKind::Get:
      return QorvCurl().easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  }
  return CURLE_OK;
}

void CQorvHttpClient::CTransfer::EndWrite() {
  if (m_WriteBegun && !m_WriteEnded) Notify(m_Client.m_WorkEnd, EQorvWorkMode::Write);
  m_WriteEnded = true;
}

void CQorvHttpClient::CTransfer::Finish(CURL* handle) {
  EndWrite();
  if (m_ReadBegun) Notify(m_Client.m_WorkEnd, EQorvWorkMode::Read);
  QorvCurl().easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &m_DeclaredLength);
  m_Mime.reset();
  m_Headers.reset();
}

size_t CQorvHttpClient::CTransfer::OnWrite(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<CTransfer*>(user);
  const size_t bytes = size * count;
  if (!transfer.m_ReadBegun) {
    transfer.EndWrite();
    curl_off_t length = -1;
    QorvCurl().easy_getinfo(transfer.m_Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    Notify(transfer.m_Client.m_WorkBegin, EQorvWorkMode::Read,
           static_cast<int64_t>(std::max<curl_off_t>(length, 0)));
    transfer.m_ReadBegun = true;
  }
  const bool taken = transfer.m_Sink
                         ? (*transfer.m_Sink)(std::string_view(data, bytes))
                         : bytes <= UINT32_MAX &&
                               transfer.m_Reply->Write(data, static_cast<uint32_t>(bytes)) == bytes;
  if (!taken) {
    transfer.m_WriteFailed = true;
    return 0;
  }
  transfer.m_Received += bytes;
  Notify(transfer.m_Client.m_Work, EQorvWorkMode::Read, static_cast<int64_t>(transfer.m_Received));
  return bytes;
}

int CQorvHttpClient::CTransfer::OnProgress(void* user, curl_off_t, curl_off_t,
                                           curl_off_t uploadTotal, curl_off_t uploaded) {
  auto& transfer = *static_cast<CTransfer*>(user);
  if (transfer.m_Client.m_Cancelled.exchange(false)) {
    transfer.m_Cancelled = true;
    return 1;
  }
  if (!transfer.m_WriteBegun && uploadTotal > 0) {
    transfer.m_WriteBegun = true;
    Notify(transfer.m_Client.m_WorkBegin, EQorvWorkMode::Write, static_cast<int64_t>(uploadTotal));
  }
  if (transfer.m_WriteBegun && !transfer.m_WriteEnded && uploaded != transfer.m_Uploaded) {
    transfer.m_Uploaded = uploaded;
    Notify(transfer.m_Client.m_Work, EQorvWorkMode::Write, static_cast<int64_t>(uploaded));
  }
  return 0;
}

void CQorvHttpClient::CHandleFree::operator()(void* handle) const {
  QorvCurl().easy_cleanup(handle);
}

void CQorvHttpClient::CShareFree::operator()(void* share) const {
  QorvCurl().share_cleanup(share);
}

CQorvHttpClient::CQorvHttpClient(bool useSsl, CQorvHttpSettings settings, const IQorvClock& clock)
    : m_UseSsl(useSsl), m_Settings(std::move(settings)), m_Clock(clock) {}

CQorvHttpClient::~CQorvHttpClient() = default;

bool CQorvHttpClient::MakeHandle(std::string& error) {
  if (!QorvCurlApi(error)) return false;
  if (!m_Share) {
    // Cookies live in a share so that they survive a new connection object after Disconnect.
    m_Share.reset(QorvCurl().share_init());
    if (m_Share) QorvCurl().share_setopt(m_Share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  m_Handle.reset(QorvCurl().easy_init());
  m_ConnectionOpen = false;
  CURL* handle = m_Handle.get();
  CURLcode code = handle && m_Share ? CURLE_OK : CURLE_OUT_OF_MEMORY;
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = QorvCurl().easy_setopt(handle, option, value);
  };
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Qorv)");
  set(CURLOPT_SHARE, m_Share.get());
  set(CURLOPT_COOKIEFILE, "");
  set(CURLOPT_PROTOCOLS_STR, m_UseSsl ? "http,https" : "http");
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_SSLVERSION, m_TlsVariant == 1 ? CURL_SSLVERSION_TLSv1_1 : CURL_SSLVERSION_TLSv1_2);
  if (!m_Settings.CaFile.empty()) set(CURLOPT_CAINFO, m_Settings.CaFile.c_str());
  set(CURLOPT_CONNECTTIMEOUT_MS, std::max(m_Settings.ConnectTimeoutMs, 1L));
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, std::max(m_Settings.StallTimeoutSeconds, 1L));
  set(CURLOPT_NOSIGNAL, 1L);
  // Calls go straight to the server, whatever proxy variables the environment holds.
  set(CURLOPT_PROXY, "");
  set(CURLOPT_ERRORBUFFER, m_ErrorBuffer);
  set(CURLOPT_WRITEFUNCTION, &CTransfer::OnWrite);
  set(CURLOPT_XFERINFOFUNCTION, &CTransfer::OnProgress);
  set(CURLOPT_NOPROGRESS, 0L);
  if (code == CURLE_OK) return true;
  m_Handle.reset();
  error = SocketError(QorvCurl().easy_strerror(code));
  return false;
}

bool CQorvHttpClient::Prepare(int tlsVariant, std::string& error) {
  if (m_Handle) return true;
  m_TlsVariant = tlsVariant;
  return MakeHandle(error);
}

void CQorvHttpClient::SetClientCertificate(std::string_view pkcs12, std::string_view password) {
  m_ClientPkcs12 = pkcs12;
  m_ClientPassword = password;
}

int CQorvHttpClient::ApplyClientCertificate(void* handle) const {
  if (m_ClientPkcs12.empty()) {
    const CURLcode code = QorvCurl().easy_setopt(handle, CURLOPT_SSLCERT_BLOB, nullptr);
    return code == CURLE_OK ? QorvCurl().easy_setopt(handle, CURLOPT_KEYPASSWD, nullptr) : code;
  }
  // libcurl keeps its own copy; a kept connection is reused only for the same certificate.
  curl_blob blob{const_cast<char*>(m_ClientPkcs12.data()), m_ClientPkcs12.size(), CURL_BLOB_COPY};
  CURLcode code = QorvCurl().easy_setopt(handle, CURLOPT_SSLCERT_BLOB, &blob);
  if (code == CURLE_OK) code = QorvCurl().easy_setopt(handle, CURLOPT_SSLCERTTYPE, "P12");
  if (code == CURLE_OK)
    code = QorvCurl().easy_setopt(handle, CURLOPT_KEYPASSWD, m_ClientPassword.c_str());
  return code;
}

void CQorvHttpClient::Disconnect() {
  // Freeing the handle closes its connection; a new one takes its place.
  if (!m_Handle) return;
  std::string ignored;
  MakeHandle(ignored);
}

void CQorvHttpClient::SetWorkBeginHook(WorkBeginHook hook) {
  if (m_Handle) m_WorkBegin = std::move(hook);
}

void CQorvHttpClient::SetWorkHook(WorkHook hook) {
  if (m_Handle) m_Work = std::move(hook);
}

void CQorvHttpClient::SetWorkEndHook(WorkEndHook hook) {
  if (m_Handle) m_WorkEnd = std::move(hook);
}

bool CQorvHttpClient::CheckBeforeCall(std::string& error) const {
  if (!m_Handle) {
    error = Translate("Null pointer assigned.");
    return false;
  }
  if (m_Url.empty()) {
    error = Translate("CQorvHttpClient->The request url can't be empty.");
    return false;
  }
  return true;
}

bool CQorvHttpClient::PostForm(int transferEncoding, CQorvKeyValueContainer& fields,
                               std::string& error, CQorvStream& response) {
  if (!CheckBeforeCall(error)) return false;
  std::vector<std::pair<std::string, std::string>> parts;
  std::string name;
  CQorvVariant value;
  for (fields.First(); !fields.IsEnd(); fields.Next()) {
    if (fields.GetCurrent(name, value)) parts.emplace_back(name, value.AsString());
  }
  CTransfer transfer(*this, CTransfer::EKind::Form);
  transfer.SetForm(transferEncoding, std::move(parts));
  CQorvStream reply;
  if (!Transfer(transfer, reply, error)) return false;
  if (!response.CopyFrom(reply)) {
    if (m_LogTraffic)
      QorvLog().Write(TranslateFormat("CQorvHttpClient::Post->Write stream which size=%u failed.",
                                      reply.GetSize()));
    error = Translate("Memory not enough.");
    return false;
  }
  return true;
}

bool CQorvHttpClient::PostBody(std::string_view contentType, std::string_view charset,
                               std::string& error, CQorvStream& response, std::string_view body) {
  if (!CheckBeforeCall(error)) return false;
  CTransfer transfer(*this, CTransfer::EKind::Body);
  transfer.SetBody(std::string(contentType) + "; charset=" + std::string(charset), body);
  return Transfer(transfer, response, error);
}

bool CQorvHttpClient::Get(CQorvStream& response, std::string& error) {
  if (!CheckBeforeCall(error)) return false;
  CTransfer transfer(*this, CTransfer::EKind::Get);
  return Transfer(transfer, response, error);
}

bool CQorvHttpClient::GetInto(const Sink& sink, std::string& error) {
  if (!CheckBeforeCall(error)) return false;
  CTransfer transfer(*this, CTransfer::EKind::Get);
  transfer.SetSink(sink);
  CQorvStream unused;
  return Transfer(transfer, unused, error);
}

int CQorvHttpClient::Attempt(CTransfer& transfer, CQorvStream& reply) {
  reply.Clear();
  m_ErrorBuffer[0] = '\0';
  CURL* handle = m_Handle.get();
  CURLcode code = transfer.Apply(handle, reply);
  if (code == CURLE_OK) code = QorvCurl().easy_perform(handle);
  transfer.Finish(handle);
  curl_socket_t socket = CURL_SOCKET_BAD;
  m_ConnectionOpen = code == CURLE_OK &&
                     QorvCurl().easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
                     socket != CURL_SOCKET_BAD;
  return code;
}

bool CQorvHttpClient::Transfer(CTransfer& transfer, CQorvStream& reply, std::string& error) {
  if (m_LogTraffic) {
    LogTraffic("CQorvHttpClient->Request url:%s",
               CQorvRedact::HideUrlSecrets(m_Url, m_Settings.SecretNames));
    LogTraffic("CQorvHttpClient->Request body:%s",
               CQorvRedact::HideSecrets(transfer.LoggedBody(), m_Settings.SecretNames));
  }
  const bool wasOpen = m_ConnectionOpen;
  const uint64_t start = GetMilliseconds(m_Clock);
  auto code = static_cast<CURLcode>(Attempt(transfer, reply));
  std::string detail = m_ErrorBuffer[0] ? m_ErrorBuffer : QorvCurl().easy_strerror(code);
  // A reply that arrived in part, a cancel and a full reply buffer are answers, not a broken
  // connection: sending the request again could repeat what the server already did.
  const bool brokenConnection = code != CURLE_OK && code != CURLE_PARTIAL_FILE &&
                                code != CURLE_ABORTED_BY_CALLBACK && code != CURLE_WRITE_ERROR;
  if (brokenConnection) {
    const bool quick =
        wasOpen && transfer.IsRepeatable() && !IsMillisecondsElapsed(start, kQuickRetryMs, m_Clock);
    Disconnect();
    if (quick && m_Handle) {
      code = static_cast<CURLcode>(Attempt(transfer, reply));
      detail = m_ErrorBuffer[0] ? m_ErrorBuffer : QorvCurl().easy_strerror(code);
      if (code != CURLE_OK) Disconnect();
    }
  }

  if (transfer.m_Cancelled) {
    error = Translate("CQorvHttpClient->The transfer was cancelled.");
  } else if (code == CURLE_WRITE_ERROR && transfer.m_WriteFailed) {
    error = transfer.IsRepeatable() ? Translate("Memory not enough.")
                                    : Translate("CQorvHttpClient->The reply could not be stored.");
  } else if ((code == CURLE_OK || code == CURLE_PARTIAL_FILE) && transfer.m_DeclaredLength > 0 &&
             static_cast<curl_off_t>(transfer.Received()) != transfer.m_DeclaredLength) {
    error = Translate("CQorvHttpClient->Retrived content length incorrect.");
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    error = SocketError(Translate("CQorvHttpClient->The server did not answer in time.") + " (" +
                        detail + ")");
  } else if (code != CURLE_OK) {
    error = SocketError(detail);
  } else {
    if (m_LogTraffic)
      LogTraffic("CQorvHttpClient->Response body:%s",
                 CQorvRedact::HideSecrets(reply.View(), m_Settings.SecretNames));
    return true;
  }
  QorvLog().Write(error);
  if (m_LogTraffic)
    LogTraffic("CQorvHttpClient->Response body:%s",
               CQorvRedact::HideSecrets(reply.View(), m_Settings.SecretNames));
  return false;
}

void CQorvHttpClient::LogTraffic(std::string_view key, std::string_view text) const {
  QorvLog().Write(TranslateFormat(key, text));
}
