/*
 * Turns the till's local messages into XML text and back, and carries that text between processes.
 * The builders write one root element with attributes and end in PrintDocument; the readers start
 * in ParseDocument, which has to succeed before the root may be used, since it is what guarantees
 * that there is one. ReadCallerRequest adds the checks a payment request needs and leaves window
 * commands without them. The two senders hand finished text to the platform's local channel:
 * SendToTillWindow blocks its caller, SendToCaller works on a detached thread and reports failure
 * through a callback.
 */
#include "pos/caller/TilloraCallerMessage.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvmainloop.h"
#include "foundation/Qorvmath.h"
#include "foundation/Qorvstrings.h"
#include "foundation/Qorvsystem.h"
#include "foundation/Qorvthread.h"
#include "foundation/platform/Qorvlocalchannel.h"
#include "pos/trade/TilloraAmount.h"
#include "secnet/Qorvxml.h"

#include <tinyxml2.h>

#include <chrono>
#include <thread>

namespace {

// Long enough for a busy caller, short enough that a hung one is reported while the cashier
// still looks at the till.
constexpr unsigned kCallerAnswerMs = 5000;

// tinyxml2 prints a carriage return as it is and reads it back as a line end: written as a
// reference, it reads back as written.
std::string PrintDocument(const tinyxml2::XMLDocument& document) {
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  std::string text;
  for (const char* c = printer.CStr(); *c; ++c) {
    if (*c == '\r')
      text += "&#xD;";
    else
      text += *c;
  }
  return text;
}

// tinyxml2 also takes text and more elements beside the root. A message holds one element, and
// text beside it would not parse again once a request is printed to be passed on.
bool HasOneElementAlone(const tinyxml2::XMLDocument& document) {
  // Comments and the XML declaration are neither text nor elements, so they may stand beside the
  // root. A declaration with one element counts 1 and passes, two elements side by side count 2
  // and fail, and a lone comment counts 0 and fails.
  int elements = 0;
  for (const tinyxml2::XMLNode* node = document.FirstChild(); node; node = node->NextSibling()) {
    if (node->ToText()) return false;
    if (node->ToElement()) ++elements;
  }
  return elements == 1;
}

// NotXml when the text does not parse as written, Refused when it holds no message.
ETilloraRequestRead ParseDocument(const std::string& text, tinyxml2::XMLDocument& document,
                                  std::string& error) {
  // The order matters: the nodes can be walked only after a successful parse, and the first two
  // checks give NotXml while the last gives Refused, a difference ReadCallerRequest passes on to
  // its caller.
  if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
    error = document.ErrorStr() ? document.ErrorStr() : "";
    return ETilloraRequestRead::NotXml;
  }
  if (CQorvXml::ReadsOtherwiseThanWritten(text)) {
    error = Translate("CQorvTinyXmlDoc->Parse XML text failed.");
    return ETilloraRequestRead::NotXml;
  }
  if (!HasOneElementAlone(document)) {
    error = Translate("CQorvTinyXmlDoc->XML is invalid.");
    return ETilloraRequestRead::Refused;
  }
  return ETilloraRequestRead::Read;
}

std::string Text(const tinyxml2::XMLElement& element, const char* name) {
  // tinyxml2 gives a null pointer for an attribute that is not there, and a std::string must not
  // be built from null. A missing attribute and an empty one therefore read the same.
  const char* value = element.Attribute(name);
  return value ? value : "";
}

// The lenient reader, with 0 as the fallback; it reports no error. Product quantities and prices
// go through ReadAmount instead, which can refuse.
double Number(const tinyxml2::XMLElement& element, const char* name) {
  return CQorvStrings::TextToFloat(Text(element, name), 0);
}

// Looks at the attributes of this one element, not at its children. That is why ReadCallerRequest
// calls it for the root and ReadProducts calls it again for every product.
bool HasControlChars(const tinyxml2::XMLElement& element) {
  for (const tinyxml2::XMLAttribute* attribute = element.FirstAttribute(); attribute;
       attribute = attribute->Next())
    if (CQorvStrings::HasControlChars(attribute->Value())) return true;
  return false;
}

// Missing or empty counts 0; anything else must be a number of at least 0.
bool ReadAmount(const tinyxml2::XMLElement& element, const char* name, double& value) {
  // Trimmed first, so an attribute of blanks counts as empty and gives 0. "-1" parses but fails
  // the comparison, and so would a value that is not a number. After a false result `value` may
  // hold the rejected number.
  const std::string text = CQorvStrings::Trim(Text(element, name));
  value = 0;
  return text.empty() || (CQorvStrings::TryParseFloat(text, value) && value >= 0);
}

// Takes each child element as a product, whatever its name. Products are appended as they are
// read, so after a failure the list may hold those that came before the bad one.
bool ReadProducts(const tinyxml2::XMLElement& root, std::vector<PayProductItem>& products,
                  std::string& error) {
  double total = 0;
  for (const tinyxml2::XMLElement* child = root.FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    // Comes before the numbers are read because the product's name goes into the error text below,
    // and control characters must not get into that either.
    if (HasControlChars(*child)) {
      error = Translate("Tillora->The request contains control characters.");
      return false;
    }
    PayProductItem product;
    product.GoodsName = Text(*child, "model_name_spec");
    if (!ReadAmount(*child, "amount", product.Quantity) ||
        !ReadAmount(*child, "price", product.Price)) {
      error = TranslateFormat("Tillora->The quantity or price of \"%s\" is invalid.",
                              product.GoodsName);
      return false;
    }
    // Added up before the move below, which gives the product's contents away. The limit is
    // checked once on the sum, so many small lines that are too much together are refused as well.
    total += PayProductLineTotal(product);
    products.push_back(std::move(product));
  }
  if (!CTilloraAmount::FitsInCents(total)) {
    error = Translate("Tillora->Payment value is too large.");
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
  // All attributes are written even when empty or zero, so a window command has the same shape as
  // a payment result. The two doubles go through FloatToText, the counterpart of the TextToFloat
  // that Number uses to read them.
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

bool ReadResultMessage(const std::string& text, CTilloraResultMessage& message,
                       std::string& error) {
  tinyxml2::XMLDocument document;
  // `message` is not touched unless the whole text was accepted. From here on nothing fails: a
  // missing attribute becomes empty text or 0.
  if (ParseDocument(text, document, error) != ETilloraRequestRead::Read) return false;
  const tinyxml2::XMLElement& root = *document.RootElement();
  message.command = Text(root, "command");
  message.sendTime = Number(root, "send_time_double");
  message.serialId = Text(root, "serial_id");
  message.payment = Number(root, "payment");
  message.payType = Text(root, "pay_type");
  message.callerPayId = CQorvStrings::TextToInt(Text(root, "caller_pay_id"), 0);
  message.callerAccountName = Text(root, "caller_pay_account_name");
  message.callerGatewayName = Text(root, "caller_pay_gateway_name");
  message.openStringId = Text(root, "open_string_id");
  return true;
}

std::string BuildCallerRequest(const CTilloraCallerRequest& request) {
  tinyxml2::XMLDocument document;
  document.InsertEndChild(document.NewDeclaration());
  tinyxml2::XMLElement* root = document.NewElement("pay_request");
  document.InsertEndChild(root);
  // Left out when empty; ReadCallerRequest then reads an empty command, which IsPayment counts as
  // a payment request.
  if (!request.command.empty()) root->SetAttribute("command", request.command.c_str());
  root->SetAttribute("caller_wnd_handle", request.callerHandle);
  root->SetAttribute("pay_account_name", request.payAccountName.c_str());
  root->SetAttribute("caller_pay_id", request.callerPayId);
  root->SetAttribute("subject", request.subject.c_str());
  root->SetAttribute("sheet_no", request.sheetNo.c_str());
  for (const PayProductItem& product : request.products) {
    tinyxml2::XMLElement* item = root->InsertNewChildElement("product");
    item->SetAttribute("model_name_spec", product.GoodsName.c_str());
    item->SetAttribute("amount", CQorvStrings::FloatToText(product.Quantity).c_str());
    item->SetAttribute("price", CQorvStrings::FloatToText(product.Price).c_str());
  }
  return PrintDocument(document);
}

ETilloraRequestRead ReadCallerRequest(const std::string& text, CTilloraCallerRequest& request,
                                      std::string& error) {
  tinyxml2::XMLDocument document;
  // Cleared before parsing, so that a reused object never shows fields of an earlier request when
  // this one fails.
  request = CTilloraCallerRequest();
  const ETilloraRequestRead parsed = ParseDocument(text, document, error);
  if (parsed != ETilloraRequestRead::Read) return parsed;
  const tinyxml2::XMLElement& root = *document.RootElement();
  request.command = Text(root, "command");
  // A window command needs nothing but its name, so it ends here with the other fields at their
  // defaults and without the payment checks.
  if (!request.IsPayment()) return ETilloraRequestRead::Read;
  if (HasControlChars(root)) {
    error = Translate("Tillora->The request contains control characters.");
    return ETilloraRequestRead::Refused;
  }
  // A negative handle becomes 0, which stands for no caller to answer: "-5" gives 0 and "812"
  // stays 812.
  request.callerHandle =
      std::max<int64_t>(CQorvStrings::TextToInt64(Text(root, "caller_wnd_handle"), 0), 0);
  request.payAccountName = Text(root, "pay_account_name");
  request.callerPayId = CQorvStrings::TextToInt(Text(root, "caller_pay_id"), 0);
  request.subject = Text(root, "subject");
  request.sheetNo = Text(root, "sheet_no");
  // When the products are refused, the fields read above stay filled in; the returned value
  // decides whether the request may be used, not its contents.
  return ReadProducts(root, request.products, error) ? ETilloraRequestRead::Read
                                                     : ETilloraRequestRead::Refused;
}

// Checks the form of the XML only. Commands, control characters and amounts are left to
// ReadCallerRequest, and `normalized` keeps its old value when the text fails.
bool NormalizeRequest(const std::string& text, std::string& normalized, std::string& error) {
  tinyxml2::XMLDocument document;
  if (ParseDocument(text, document, error) != ETilloraRequestRead::Read) return false;
  normalized = PrintDocument(document);
  return true;
}

bool SendToTillWindow(const std::string& text, int32_t& result, unsigned waitMs) {
  constexpr unsigned kPollMs = 100;
  auto listeners = QorvPlatform::ChannelFindListeners(kTilloraWindowClass);
  // Counts the sleeps, not the time that passed. With `waitMs` 0 there is one look and no sleep;
  // with 250 it sleeps at 0, 100 and 200, so the wait can run over by up to one step, here to 300
  // ms.
  for (unsigned waited = 0; listeners.empty() && waited < waitMs; waited += kPollMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    listeners = QorvPlatform::ChannelFindListeners(kTilloraWindowClass);
  }
  // The test for empty must come first, as front() on an empty list is undefined. With several
  // listeners only the first one gets the message.
  return !listeners.empty() && QorvPlatform::ChannelSend(listeners.front(), text, result);
}

// ReadCallerRequest can read this although the root is named as a result, because it goes by the
// "command" attribute and does not look at the root's name.
std::string WindowCommandMessage(const std::string& command) {
  CTilloraResultMessage message;
  message.command = command;
  message.sendTime = QorvSystemClock().Now();
  return BuildResultMessage(message);
}

void SendToCaller(int64_t handle, const std::string& text,
                  std::function<void(const std::string& message)> failed) {
  // Only the number reaches the path.
  const std::string path =
      QorvPlatform::ChannelPath(std::string(kTilloraCallerChannel) + "-" + std::to_string(handle));
  // Everything is captured by copy, since the worker may still run after this function has
  // returned and its arguments are gone.
  const bool started = QorvRunDetached("TilloraCallerSend", [path, text, failed] {
    int32_t result = 0;
    bool listening = false;
    // Delivered means both that the send worked and that the caller answered 0. `listening` then
    // tells a caller that is gone, which is only logged, from one that refused or stayed silent.
    if (QorvPlatform::ChannelSend(path, text, result, kCallerAnswerMs, &listening) && result == 0)
      return;
    if (!listening) {
      QorvLog().Write(Translate("Tillora->The caller application is gone, no result was sent."));
      return;
    }
    if (failed)
      QorvMainLoop().Post(
          [failed] { failed(Translate("Tillora->Send data to caller application failed.")); });
  });
  // Without a worker nobody else would report the failure, so `failed` is called directly here,
  // before SendToCaller returns.
  if (!started && failed) failed(Translate("Tillora->Send data to caller application failed."));
}
