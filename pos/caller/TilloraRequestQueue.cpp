/*
 * Reads each message once on arrival, logs it and holds it in a first-in, first-out queue that
 * Drain empties whenever the till is not busy.
 */
#include "pos/caller/TilloraRequestQueue.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"

#include <utility>

namespace {

CTilloraQueuedRequest ReadRequest(const std::string& text) {
  CTilloraQueuedRequest request;
  request.Text = text;
  if (text.empty()) {
    // `Read` keeps its default NotXml, so an empty message is logged as invalid.
    request.Error = Translate("Null pointer assigned.");
    return request;
  }
  request.Read = ReadCallerRequest(text, request.Request, request.Error);
  return request;
}

}  // namespace

CTilloraQueuedRequest CTilloraRequestQueue::Arrive(const std::string& text) {
  CTilloraQueuedRequest request = ReadRequest(text);
  if (request.Read != ETilloraRequestRead::Read) {
    QorvLog().Write(TranslateFormat("Tillora->Invalid message received: %s", request.Error));
  } else {
    QorvLog().Write(TranslateFormat(
        "Tillora->Window command received: %s",
        request.Request.IsPayment() ? std::string("call") : request.Request.command));
  }
  if (request.Is("activate_app")) return request;
  // Noted at once and also queued, so the flag is visible while the command still waits its turn.
  if (request.Is("shutdown_app")) m_ShutdownRequested = true;
  m_Waiting.push_back(request);
  return request;
}

void CTilloraRequestQueue::Keep(const std::string& text) {
  m_Waiting.push_back(ReadRequest(text));
}

void CTilloraRequestQueue::Drain(const std::function<bool()>& busy,
                                 const std::function<void(const CTilloraQueuedRequest&)>& handle) {
  while (!m_Waiting.empty() && !busy()) {
    // Taken out before `handle` runs, so the handler may change the queue; `busy` is asked again
    // before the next one.
    const CTilloraQueuedRequest request = std::move(m_Waiting.front());
    m_Waiting.pop_front();
    handle(request);
  }
}
