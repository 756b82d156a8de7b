// tillora-call: hands a sale to the till running on this desktop and waits for its payment.

#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvmainloop.h"
#include "foundation/Qorvmath.h"
#include "foundation/Qorvstrings.h"
#include "foundation/platform/Qorvlocalchannel.h"
#include "pos/caller/TilloraCallerMessage.h"
#include "secnet/Qorvjson.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char kUsage[] =
    "Usage: tillora-call [options] --product NAME QUANTITY PRICE [--product ...]\n"
    "       tillora-call [--pay-id N] [--timeout SECONDS] [--json] --request FILE\n"
    "\n"
    "Hands a sale to the till running on this desktop: the till shows its goods in caller mode,\n"
    "the cashier takes the payment, and the till answers with \"online_pay_result\", which is\n"
    "printed as received (XML), or as JSON with --json.\n"
    "\n"
    "  --subject TEXT        the trade's subject\n"
    "  --sheet-no TEXT       the trade's sheet (order) number\n"
    "  --account NAME        names the gateway the customer pays with (\"Weixin\", \"Alipay\",\n"
    "                        \"Unionpay\" or their Chinese names)\n"
    "  --product NAME QUANTITY PRICE\n"
    "                        one product; repeat the option for more\n"
    "  --request FILE        the whole request as XML instead (docs/caller-interface.md); its\n"
    "                        caller_wnd_handle is replaced by this program's own\n"
    "  --pay-id N            a 32-bit number the till echoes in its answer (default: random)\n"
    "  --timeout SECONDS     how long to wait for the payment (default 600)\n"
    "  --json                print the answer as JSON\n"
    "\n"
    "Exit codes: 0 paid, 2 bad usage or request, 3 no till took the request, 4 time-out,\n"
    "5 the till closed before the payment, 130 interrupted.\n";

enum EExit {
  kPaid = 0,
  kBadUsage = 2,
  kNoTill = 3,
  kTimeOut = 4,
  kTillClosed = 5,
  kInterrupted = 130
};

struct COptions {
  CTilloraCallerRequest request;
  std::string requestFile;
  bool requestOptions = false;  // any of subject, sheet number, account or products
  bool payIdGiven = false;
  bool json = false;
  int timeoutSeconds = 600;
};

std::atomic<bool> g_Interrupted{false};

void Interrupt(int) {
  g_Interrupted = true;
}

bool ReadAmount(const char* text, double& value) {
  return CQorvStrings::TryParseFloat(text, value) && value >= 0;
}

bool ReadInteger(const char* text, int64_t low, int64_t high, int64_t& value) {
  return CQorvStrings::TryParseInt64(text, value) && value >= low && value <= high;
}

// False with a message for a bad command line.
bool ParseArguments(int argc, char** argv, COptions& options, std::string& error) {
  CTilloraCallerRequest& request = options.request;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const int left = argc - 1 - i;
    int64_t number = 0;
    if (name == "--json") {
      options.json = true;
    } else if (name == "--product" && left >= 3) {
      PayProductItem product;
      product.GoodsName = argv[i + 1];
      if (!ReadAmount(argv[i + 2], product.Quantity) || !ReadAmount(argv[i + 3], product.Price)) {
        error = "The quantity and price of \"" + product.GoodsName +
                "\" must be numbers of at least 0.";
        return false;
      }
      request.products.push_back(product);
      options.requestOptions = true;
      i += 3;
    } else if (left < 1) {
      error = "Unknown or incomplete option: " + name;
      return false;
    } else if (name == "--subject" || name == "--sheet-no" || name == "--account") {
      std::string& target = name == "--subject"    ? request.subject
                            : name == "--sheet-no" ? request.sheetNo
                                                   : request.payAccountName;
      target = argv[++i];
      options.requestOptions = true;
    } else if (name == "--request") {
      options.requestFile = argv[++i];
    } else if (name == "--pay-id" && ReadInteger(argv[i + 1], INT32_MIN, INT32_MAX, number)) {
      request.callerPayId = static_cast<int32_t>(number);
      options.payIdGiven = true;
      ++i;
    } else if (name == "--timeout" && ReadInteger(argv[i + 1], 1, 86400, number)) {
      options.timeoutSeconds = static_cast<int>(number);
      ++i;
    } else {
      error = "Unknown option or bad value: " + name + " " + argv[i + 1];
      return false;
    }
  }
  const bool fromFile = !options.requestFile.empty();
  if (fromFile != options.requestOptions) return true;
  error = fromFile ? "--request takes the whole request: give no other request options."
                   : "Give the products (--product) or a request file (--request).";
  return false;
}

bool LoadRequestFile(COptions& options, std::string& error) {
  std::ifstream file(options.requestFile, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  if (!file) {
    error = "Cannot read " + options.requestFile + ".";
    return false;
  }
  const int32_t payId = options.request.callerPayId;
  if (ReadCallerRequest(text.str(), options.request, error) != ETilloraRequestRead::Read)
    return false;
  if (!options.request.IsPayment()) {
    error = "The request file holds the window command \"" + options.request.command + "\".";
    return false;
  }
  if (options.payIdGiven) options.request.callerPayId = payId;
  return true;
}

// The request as the till reads it, so that the till has nothing to refuse.
bool PrepareRequest(COptions& options, std::string& error) {
  if (!options.requestFile.empty() && !LoadRequestFile(options, error)) return false;
  CTilloraCallerRequest& request = options.request;
  if (!options.payIdGiven && request.callerPayId == 0)
    request.callerPayId = CQorvMath::RandomRange(1, INT32_MAX);
  request.callerHandle = ::getpid();
  CTilloraCallerRequest checked;
  return ReadCallerRequest(BuildCallerRequest(request), checked, error) ==
         ETilloraRequestRead::Read;
}

std::string ToJson(const CTilloraResultMessage& message) {
  CQorvJson json;
  json.AddPair("command", message.command);
  json.AddPair("send_time_double", message.sendTime);
  json.AddPair("serial_id", message.serialId);
  json.AddPair("payment", message.payment);
  json.AddPair("pay_type", message.payType);
  json.AddPair("caller_pay_id", message.callerPayId);
  json.AddPair("caller_pay_account_name", message.callerAccountName);
  json.AddPair("caller_pay_gateway_name", message.callerGatewayName);
  json.AddPair("open_string_id", message.openStringId);
  return json.ToUtf8();
}

// The till's answers to one request, on this program's caller socket.
class CAnswerListener {
 public:
  CAnswerListener(int32_t payId, bool json) : m_PayId(payId), m_Json(json) {}

  bool Listen(std::string& error) {
    return m_Listener.Listen(
        kTilloraCallerChannel, [this](const std::string& text) { return Take(text); }, error);
  }

  // Turns the loop until the answer, the time-out or an interrupt; the exit code.
  int Wait(int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (m_Outcome < 0 && !g_Interrupted && std::chrono::steady_clock::now() < deadline)
      QorvMainLoop().ProcessEvents(200);
    if (m_Outcome >= 0) return m_Outcome;
    return g_Interrupted ? kInterrupted : kTimeOut;
  }

  const std::string& Answer() const { return m_Answer; }

 private:
  int32_t Take(const std::string& text) {
    CTilloraResultMessage message;
    std::string error;
    if (m_Outcome >= 0 || !ReadResultMessage(text, message, error)) return 0;
    if (message.command == "refresh_pay_status" && message.callerPayId == m_PayId) {
      m_Answer = m_Json ? ToJson(message) : text;
      m_Outcome = kPaid;
    } else if (message.command == "activate_app") {
      m_Outcome = kTillClosed;
    }
    return 0;
  }

  const int32_t m_PayId;
  const bool m_Json;
  int m_Outcome = -1;
  std::string m_Answer;
  QorvPlatform::CQorvChannelListener m_Listener;
};

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "tillora-call: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  COptions options;
  std::string error;
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kBadUsage;
  }
  if (!ParseArguments(argc, argv, options, error))
    return Fail(kBadUsage, error + " (tillora-call alone shows how to call it)");
  QorvLibraryStartup();
  if (!PrepareRequest(options, error)) return Fail(kBadUsage, error);

  CAnswerListener answers(options.request.callerPayId, options.json);
  if (!answers.Listen(error)) return Fail(kNoTill, "cannot listen for the answer: " + error);
  int32_t result = 0;
  if (!SendToTillWindow(BuildCallerRequest(options.request), result))
    return Fail(kNoTill, "no till answers on this desktop.");
  if (result != 0) return Fail(kNoTill, "the till refused the request.");
  ::signal(SIGINT, Interrupt);
  ::signal(SIGTERM, Interrupt);
  switch (const int outcome = answers.Wait(options.timeoutSeconds)) {
    case kPaid:
      std::printf("%s\n", answers.Answer().c_str());
      return kPaid;
    case kTillClosed:
      return Fail(outcome, "the till closed before the payment.");
    case kTimeOut:
      return Fail(outcome, "no payment within the time-out.");
    default:
      return outcome;
  }
}
