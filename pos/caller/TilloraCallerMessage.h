#pragma once

#include "gateways/PayProductItem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Messages between the till and other local processes: one UTF-8 XML document whose root
// carries attributes only (a payment request adds one child element per product).

// The native window class the running till answers to.
inline constexpr const char* kTilloraWindowClass = "FMTFormTilloraMain_Single_Instance";
// A caller listens on this name and its handle, the number it sends as "caller_wnd_handle".
inline constexpr const char* kTilloraCallerChannel = "tillora-caller";

// The result message "online_pay_result"; window commands use it with empty texts and zeros.
struct CTilloraResultMessage {
  std::string command;
  double sendTime = 0;
  std::string serialId;
  double payment = 0;
  std::string payType;
  int32_t callerPayId = 0;
  std::string callerAccountName;
  std::string callerGatewayName;
  std::string openStringId;
};

// A message to the till: a window command ("activate_app", "shutdown_app") or, with any other
// command, a caller's payment request.
struct CTilloraCallerRequest {
  std::string command;
  int64_t callerHandle = 0;  // 0: no caller to answer
  std::string payAccountName;
  int32_t callerPayId = 0;
  std::string subject;
  std::string sheetNo;
  std::vector<PayProductItem> products;

  bool IsPayment() const { return command != "activate_app" && command != "shutdown_app"; }
};

std::string BuildResultMessage(const CTilloraResultMessage& message);
// False with the parser's message when the text is no result message.
bool ReadResultMessage(const std::string& text, CTilloraResultMessage& message, std::string& error);

// How reading a request ended; NotXml and Refused come with one message.
enum class ETilloraRequestRead { Read, NotXml, Refused };

std::string BuildCallerRequest(const CTilloraCallerRequest& request);
// NotXml with the parser's message when the text does not parse, with "Parse XML text failed."
// when the parser would read it otherwise than written (CQorvXml::ReadsOtherwiseThanWritten).
// Refused when it has no root
// element or more beside it than markup (text, another element), or a payment request holds a
// control character (a receipt must not carry printer commands), a quantity or price that is no
// finite number of at least 0, or a total the gateways cannot take. Missing numbers count 0.
ETilloraRequestRead ReadCallerRequest(const std::string& text, CTilloraCallerRequest& request,
                                      std::string& error);
// Parses and prints a request again as UTF-8 text; false with the parser's message.
bool NormalizeRequest(const std::string& text, std::string& normalized, std::string& error);

// Sends a message to the running till's main window, waiting up to `waitMs` for one that is
// still starting. False when no till window listens or none answered; otherwise true with the
// window's 32-bit result.
bool SendToTillWindow(const std::string& text, int32_t& result, unsigned waitMs = 0);
// A window command ("activate_app", "shutdown_app") as a result message.
std::string WindowCommandMessage(const std::string& command);

// Sends `text` to the caller of `handle` on a worker, so that a caller that does not answer
// never holds the till up. A caller that no longer listens is only logged; when it refuses the
// message or gives no answer in time, `failed` runs on the main thread with the message to show.
void SendToCaller(int64_t handle, const std::string& text,
                  std::function<void(const std::string& message)> failed);
