#include "pos/TilloraCallerMessage.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"
#include "foundation/Qorvsystem.h"
#include "foundation/platform/Qorvlocalchannel.h"

#include <tinyxml2.h>

namespace {

std::string PrintDocument(const tinyxml2::XMLDocument& document) {
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  return printer.CStr();
}

bool ParseDocument(const std::string& text, tinyxml2::XMLDocument& document, std::string& error) {
  if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
    error = document.ErrorStr() ? document.ErrorStr() : "";
    return false;
  }
  if (!document.RootElement()) {
    error = Translate("CQorvTinyXmlDoc->XML is invalid.");
    return false;
  }
  return true;
}

}  // namespace

std::string BuildResultMessage(const CTilloraResultMessage& message) {
  tinyxml2::XMLDocument document;
  document.InsertEndChild(document.NewDeclaration());
  tinyxml2::XMLElement* root = document.NewElement("online_pay_result");
  document.InsertEndChild(root);
  root->SetAttribute("command", message.command.c_str());
  root->SetAttribute("send_time_double", CQorvStrings::FloatToText(message.sendTime).c_str());
  root->SetAttribute("serial_id", message.serialId.c_str());
  root->SetAttribute("payment", CQorvStrings::FloatToText(message.payment).c_str());
  root->SetAttribute("pay_type", message.payType.c_str());
  root->SetAttribute("caller_pay_id", message.callerPayId);
  root->SetAttribute("caller_pay_account_name", message.callerAccountName.c_str());
  root->SetAttribute("caller_pay_gateway_name", message.callerGatewayName.c_str());
  root->SetAttribute("open_string_id", message.openStringId.c_str());
  return PrintDocument(document);
}

bool ReadMessageCommand(const std::string& text, std::string& command, std::string& error) {
  tinyxml2::XMLDocument document;
  if (!ParseDocument(text, document, error)) return false;
  const char* value = document.RootElement()->Attribute("command");
  command = value ? value : "";
  return true;
}

bool NormalizeRequest(const std::string& text, std::string& normalized, std::string& error) {
  tinyxml2::XMLDocument document;
  if (!ParseDocument(text, document, error)) return false;
  normalized = PrintDocument(document);
  return true;
}

bool SendToTillWindow(const std::string& text, int32_t& result) {
  const auto listeners = QorvPlatform::ChannelFindListeners(kTilloraWindowClass);
  return !listeners.empty() && QorvPlatform::ChannelSend(listeners.front(), text, result);
}

std::string WindowCommandMessage(const std::string& command) {
  CTilloraResultMessage message;
  message.command = command;
  message.sendTime = QorvSystemClock().Now();
  return BuildResultMessage(message);
}
