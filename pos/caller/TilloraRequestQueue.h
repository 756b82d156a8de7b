#pragma once

#include "pos/caller/TilloraCallerMessage.h"

#include <deque>
#include <functional>
#include <string>

// A message of the local channel or of a start with "/call", read once when it arrives.
struct CTilloraQueuedRequest {
  // Empty: the message carried no text.
  std::string Text;
  ETilloraRequestRead Read = ETilloraRequestRead::NotXml;
  CTilloraCallerRequest Request;
  std::string Error;

  bool Is(const char* command) const {
    return Read == ETilloraRequestRead::Read && Request.command == command;
  }
};

// The requests that wait until no dialog or payment is under way, so that the trade in hand
// keeps its caller. Qt-free; the window drives it on the user-interface thread.
class CTilloraRequestQueue {
 public:
  // Reads `text`, writes what arrived to the log and returns it as read. A window command
  // "activate_app" is not kept: the window does it at once.
  CTilloraQueuedRequest Arrive(const std::string& text);
  // Keeps a request read without the log's line: one a starting program passed on.
  void Keep(const std::string& text);
  // Hands the waiting requests in order to `handle` while `busy` says no.
  void Drain(const std::function<bool()>& busy,
             const std::function<void(const CTilloraQueuedRequest&)>& handle);
  void Clear() { m_Waiting.clear(); }
  bool Empty() const { return m_Waiting.empty(); }
  // A "shutdown_app" arrived.
  bool ShutdownRequested() const { return m_ShutdownRequested; }

 private:
  std::deque<CTilloraQueuedRequest> m_Waiting;
  bool m_ShutdownRequested = false;
};
