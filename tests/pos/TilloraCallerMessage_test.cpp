/*
 * Checks what passes between the till and the application that calls it: an XML request read into
 * a structure or refused with a reason, a result message built and read back, and the delivery of
 * a result over a local channel. The request and result tests work on text alone. The delivery
 * tests play both sides in one process: a worker thread sends, and the failure callback arrives
 * through the main loop, so each send has to wait for the worker and then run the loop before its
 * outcome is known.
 */
#include "pos/caller/TilloraCallerMessage.h"

#include "foundation/Qorvlog.h"
#include "foundation/Qorvmainloop.h"
#include "foundation/Qorvthread.h"
#include "foundation/platform/Qorvlocalchannel.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace {

// The handle is 2 to the power of 53 plus 1, the first whole number a double cannot hold. Read by
// way of a double it would end in 992, so the test shows that it is parsed as an integer.
const char kTwoProducts[] =
    "<pay caller_wnd_handle=\"9007199254740993\" pay_account_name=\"WEIXIN shop\" "
    "caller_pay_id=\"-7\" subject=\"Lunch\" sheet_no=\"S-1\">"
    "<p model_name_spec=\"Tea\" amount=\"2\" price=\"3.50\"/>"
    "<p model_name_spec=\"Bun\" amount=\"1\" price=\"0.99\"/></pay>";

ETilloraRequestRead Read(const std::string& text, CTilloraCallerRequest& request,
                         std::string& error) {
  // Cleared first, so that text left by an earlier read is not taken for the reason of this one.
  error.clear();
  return ReadCallerRequest(text, request, error);
}

}  // namespace

TEST(CallerRequestTest, APaymentRequestIsReadWithItsProducts) {
  CTilloraCallerRequest request;
  std::string error;
  ASSERT_EQ(Read(kTwoProducts, request, error), ETilloraRequestRead::Read) << error;
  // The request names no command; that alone does not stop it from being a payment.
  EXPECT_TRUE(request.IsPayment());
  EXPECT_EQ(request.callerHandle, 9007199254740993);
  EXPECT_EQ(request.payAccountName, "WEIXIN shop");
  EXPECT_EQ(request.callerPayId, -7);
  EXPECT_EQ(request.subject, "Lunch");
  EXPECT_EQ(request.sheetNo, "S-1");
  ASSERT_EQ(request.products.size(), 2u);
  EXPECT_EQ(request.products[0].GoodsName, "Tea");
  EXPECT_EQ(request.products[0].Quantity, 2);
  EXPECT_EQ(request.products[0].Price, 3.5);
  EXPECT_EQ(request.products[1].Price, 0.99);

  // Built again, a request reads the same.
  CTilloraCallerRequest again;
  // The price is compared exactly further down, so the built text must carry enough digits for
  // 0.99 to come back as the same double.
  ASSERT_EQ(Read(BuildCallerRequest(request), again, error), ETilloraRequestRead::Read) << error;
  EXPECT_EQ(again.callerHandle, request.callerHandle);
  EXPECT_EQ(again.subject, request.subject);
  ASSERT_EQ(again.products.size(), 2u);
  EXPECT_EQ(again.products[1].Quantity, 1);
  EXPECT_EQ(again.products[1].Price, 0.99);
}

TEST(CallerRequestTest, MissingValuesCountZeroAndWindowCommandsCarryNothingElse) {
  // A handle that is not a number, is negative or does not fit 64 bits counts as 0 and is no
  // error. The caller's payment id is treated differently: -7 was kept above. With activate_app
  // even a good handle of 12 stays 0 and the product is dropped.
  const struct {
    const char* text;
    const char* command;
    int64_t handle;
    size_t products;
  } cases[] = {
      {"<a/>", "", 0, 0},
      {"<a caller_wnd_handle=\"x\"><p/></a>", "", 0, 1},
      {"<a caller_wnd_handle=\"-5\"/>", "", 0, 0},
      {"<a caller_wnd_handle=\"99999999999999999999\"/>", "", 0, 0},
      {"<a command=\"pay\" caller_wnd_handle=\"12\"/>", "pay", 12, 0},
      {"<a command=\"activate_app\" caller_wnd_handle=\"12\"><p/></a>", "activate_app", 0, 0},
      // Window commands are not payment requests: nothing else of them is read or checked.
      {"<a command=\"shutdown_app\" subject=\"&#27;\"/>", "shutdown_app", 0, 0},
  };
  for (const auto& c : cases) {
    CTilloraCallerRequest request;
    std::string error;
    ASSERT_EQ(Read(c.text, request, error), ETilloraRequestRead::Read) << c.text << ": " << error;
    EXPECT_EQ(request.command, c.command) << c.text;
    EXPECT_EQ(request.callerHandle, c.handle) << c.text;
    ASSERT_EQ(request.products.size(), c.products) << c.text;
    // A product element without attributes is still a product, with quantity and price 0.
    if (c.products) {
      EXPECT_EQ(request.products[0].Quantity, 0);
      EXPECT_EQ(request.products[0].Price, 0);
    }
  }
}

TEST(CallerRequestTest, BadRequestsAreRefusedWithTheirReason) {
  // NotXml means the text could not be parsed; Refused means it was parsed but broke a rule of the
  // request. In the last case 20000000 + 1474836.48 is 21474836.48, or 2147483648 in hundredths,
  // one more than a signed 32-bit integer holds.
  const struct {
    const char* text;
    ETilloraRequestRead read;
    const char* error;  // empty: the parser's own message
  } cases[] = {
      {"<a subject=\"x\"", ETilloraRequestRead::NotXml, ""},
      {"", ETilloraRequestRead::NotXml, ""},
      // tinyxml2 would read the sheet number as "1\n2" and a stale byte for the "&".
      {"<a sheet_no=\"1&#10;2&3\"/>", ETilloraRequestRead::NotXml, "Parse XML text failed."},
      {"<!-- nothing -->", ETilloraRequestRead::Refused, "XML is invalid."},
      // tinyxml2 takes these; printed again, the first would no longer parse.
      {"<a sheet_no=\"1\"/> junk </b>", ETilloraRequestRead::Refused, "XML is invalid."},
      {"<a sheet_no=\"1\"/><a sheet_no=\"2\"/>", ETilloraRequestRead::Refused, "XML is invalid."},
      {"<a subject=\"cut&#29;V\"/>", ETilloraRequestRead::Refused,
       "The request contains control characters."},
      {"<a sheet_no=\"1&#127;\"/>", ETilloraRequestRead::Refused,
       "The request contains control characters."},
      {"<a><p model_name_spec=\"Tea&#9;\"/></a>", ETilloraRequestRead::Refused,
       "The request contains control characters."},
      {"<a><p model_name_spec=\"Tea\" price=\"NaN\"/></a>", ETilloraRequestRead::Refused,
       "The quantity or price of \"Tea\" is invalid."},
      {"<a><p model_name_spec=\"Tea\" amount=\"inf\"/></a>", ETilloraRequestRead::Refused,
       "The quantity or price of \"Tea\" is invalid."},
      {"<a><p model_name_spec=\"Tea\" amount=\"-1\" price=\"2\"/></a>",
       ETilloraRequestRead::Refused, "The quantity or price of \"Tea\" is invalid."},
      {"<a><p model_name_spec=\"Tea\" price=\"1e400\"/></a>", ETilloraRequestRead::Refused,
       "The quantity or price of \"Tea\" is invalid."},
      {"<a><p model_name_spec=\"Tea\" price=\"two\"/></a>", ETilloraRequestRead::Refused,
       "The quantity or price of \"Tea\" is invalid."},
      // Each product fits, their total does not.
      {"<a><p amount=\"1\" price=\"20000000\"/><p amount=\"1\" price=\"1474836.48\"/></a>",
       ETilloraRequestRead::Refused, "Payment value is too large."},
  };
  for (const auto& c : cases) {
    CTilloraCallerRequest request;
    std::string error;
    EXPECT_EQ(Read(c.text, request, error), c.read) << c.text;
    // The parser's wording belongs to its library, so for an empty expectation only the word Error
    // is looked for.
    if (*c.error)
      EXPECT_EQ(error, c.error) << c.text;
    else
      EXPECT_NE(error.find("Error"), std::string::npos) << c.text << ": " << error;
  }
  // The largest total the gateways take is still a request.
  CTilloraCallerRequest request;
  // One hundredth less than the refused total: 21474836.47 is 2147483647 in hundredths, the
  // largest signed 32-bit value.
  std::string error;
  EXPECT_EQ(
      Read("<a><p amount=\"1\" price=\"20000000\"/><p amount=\"1\" price=\"1474836.47\"/></a>",
           request, error),
      ETilloraRequestRead::Read)
      << error;
}

TEST(CallerResultTest, ResultsCarryTheirAttributesInTheirOrder) {
  CTilloraResultMessage message;
  message.command = "refresh_pay_status";
  message.sendTime = 45356.5;
  message.serialId = "20240305120000001";
  message.payment = 7.99;
  message.payType = "Weixin Wallet";
  message.callerPayId = 41;
  message.callerAccountName = "微信";
  message.callerGatewayName = "Weixin";
  message.openStringId = "o-1";
  const std::string text = BuildResultMessage(message);
  // Each name must be found after the one before it. The comparison is strict and starts at 0, so
  // the element itself may not open the text: something has to stand before it. The leading space
  // in the other names keeps them from matching the tail of a longer attribute name.
  size_t last = 0;
  for (const char* name : {"<online_pay_result command=", " send_time_double=\"45356.5\"",
                           " serial_id=", " payment=\"7.99\"", " pay_type=",
                           " caller_pay_id=\"41\"", " caller_pay_account_name=\"微信\"",
                           " caller_pay_gateway_name=", " open_string_id=\"o-1\""}) {
    const size_t at = text.find(name);
    ASSERT_NE(at, std::string::npos) << name << " in " << text;
    EXPECT_GT(at, last) << name;
    last = at;
  }
  // Reading the text back shows that both directions agree on the attribute names.
  CTilloraResultMessage read;
  std::string error;
  ASSERT_TRUE(ReadResultMessage(text, read, error)) << error;
  EXPECT_EQ(read.serialId, message.serialId);
  EXPECT_EQ(read.payment, message.payment);
  EXPECT_EQ(read.callerPayId, message.callerPayId);
  EXPECT_EQ(read.openStringId, message.openStringId);
}

namespace {

// A caller listening on its socket in a private runtime folder; the test's thread turns the
// loop that answers it.
class CallerSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before anything listens or sends, so that both sides look for the socket in the same
    // private folder.
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    ASSERT_TRUE(QorvLog().Open(runtime.File("till.log")));
  }
  // Runs before the members are destroyed, so the log is closed while its folder still exists.
  void TearDown() override { QorvLog().Close(); }

  // Sends to this process's caller socket and waits for the worker and what it posted.
  std::optional<std::string> Send(const std::string& text) {
    // Stays empty unless the callback runs, so an empty result means that no failure was reported.
    std::optional<std::string> failure;
    SendToCaller(::getpid(), text, [&](const std::string& message) { failure = message; });
    // The callback writes to a local of this method, so it must have had its chance before the
    // return. The worker is waited for first, because only then is everything it posts in the
    // queue that the loop runs next; the other way round a failure could be lost.
    WaitForLibraryThreads();
    QorvMainLoop().ProcessEvents(0);
    return failure;
  }

  CTempDir runtime;
};

}  // namespace

TEST_F(CallerSendTest, ACallerGetsItsResultAndARefusalIsReported) {
  std::vector<std::string> received;
  // Returned to the sender as the listener's answer: 0 accepts the message, and the 1 set later
  // makes the send count as failed. Like the list above, it is captured by reference, so both are
  // declared before the listener and outlive it.
  int32_t answer = 0;
  QorvPlatform::CQorvChannelListener caller;
  std::string error;
  ASSERT_TRUE(caller.Listen(
      kTilloraCallerChannel,
      [&](const std::string& text) {
        received.push_back(text);
        return answer;
      },
      error))
      << error;
  EXPECT_EQ(Send("<first/>"), std::nullopt);
  answer = 1;
  EXPECT_EQ(Send("<second/>"), "Send data to caller application failed.");
  // The refused message was received as well; only its answer differed.
  EXPECT_EQ(received, (std::vector<std::string>{"<first/>", "<second/>"}));
}

TEST_F(CallerSendTest, ACallerThatIsGoneIsOnlyLogged) {
  // Nothing listens in this test. That is not reported through the callback, as the next check of
  // the log shows.
  EXPECT_EQ(Send("<result/>"), std::nullopt);
  // Closed before the file is read. TearDown closes the log a second time.
  QorvLog().Close();
  EXPECT_NE(ReadFileBytes(runtime.File("till.log"))
                .find("The caller application is gone, no result was sent."),
            std::string::npos);
}

TEST(CallerRequestTest, ARequestPassedOnReadsAsTheOneGiven) {
  // In XML a carriage return or line feed written raw in an attribute does not keep its value when
  // parsed, so the character references must be written again as references. Otherwise the second
  // reading would no longer be refused as the first was.
  const std::string requests[] = {
      kTwoProducts,
      "<?xml version=\"1.0\"?><!-- from the shop --><pay subject=\"a &amp; b &lt;c&gt;\"/>",
      "<pay command=\"activate_app\"/>\n",
      // Refused for its control characters, which must survive being passed on.
      "<y command=\"&#xd;\"/>",
      "<pay subject=\"a&#xD;&#xA;b\"/>",
  };
  for (const std::string& text : requests) {
    std::string normalized, error;
    ASSERT_TRUE(NormalizeRequest(text, normalized, error)) << text << ": " << error;
    CTilloraCallerRequest given, passed;
    std::string givenError, passedError;
    const ETilloraRequestRead read = Read(text, given, givenError);
    // Outcome and reason are compared, whether the request was accepted or refused.
    EXPECT_EQ(Read(normalized, passed, passedError), read) << normalized;
    EXPECT_EQ(passedError, givenError) << text;
    EXPECT_EQ(passed.command, given.command) << text;
    // Comparing the rebuilt texts covers every field a request is built from, products included.
    EXPECT_EQ(BuildCallerRequest(passed), BuildCallerRequest(given)) << text;
  }
  std::string normalized, error;
  // Text after the root element is refused at once, unlike control characters, which are passed on
  // and refused by the reader.
  EXPECT_FALSE(NormalizeRequest("<pay sheet_no=\"1\"/> junk </b>", normalized, error));
  EXPECT_EQ(error, "XML is invalid.");
}
