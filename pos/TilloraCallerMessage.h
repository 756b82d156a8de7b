#pragma once

#include <cstdint>
#include <string>

// Messages between the till and other local processes: one UTF-8 XML document whose root
// carries attributes only (a payment request adds one child element per product).

// The native window class the running till answers to.
inline constexpr const char* kTilloraWindowClass = "FMTFormTilloraMain_Single_Instance";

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

std::string BuildResultMessage(const CTilloraResultMessage& message);
// The "command" attribute of a message's root; false with the parser's message when the text
// is not XML or has no root element.
bool ReadMessageCommand(const std::string& text, std::string& command, std::string& error);
// Parses and prints a request again as UTF-8 text; false with the parser's message.
bool NormalizeRequest(const std::string& text, std::string& normalized, std::string& error);

// Sends a message to the running till's main window. False when no till is running (then
// nothing is sent); otherwise true with the window's 32-bit result.
bool SendToTillWindow(const std::string& text, int32_t& result);
// A window command ("activate_app", "shutdown_app") as a result message.
std::string WindowCommandMessage(const std::string& command);
