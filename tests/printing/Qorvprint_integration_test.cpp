#include "printing/Qorvprint.h"
#include "printing/Qorvvcl.h"
#include "tests/printing/PrintingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

std::string QuilletPath() {
  return StageDir() + "/bin/linux64/libquillet.so";
}

class SystemPrintersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!server.Start(reason)) GTEST_SKIP() << "No CUPS here: " << reason;
    std::string error;
    ASSERT_TRUE(QorvVclDelegate().Load(QuilletPath(), error)) << error;
  }
  void TearDown() override { QorvVclDelegate().Unload(); }

  std::vector<std::string> Names(const CQorvArray<CQorvPrinterItem>& printers) {
    std::vector<std::string> names;
    for (const CQorvPrinterItem* printer : printers) names.push_back(printer->Name);
    return names;
  }

  CCupsTestServer server;
};

}  // namespace

TEST_F(SystemPrintersTest, ListsEveryQueueOnceWhenAPrinterIsUsable) {
  ASSERT_TRUE(server.AddRawQueue("Receipts", 9));
  ASSERT_TRUE(server.Run({"lpadmin", "-p", "Kitchen", "-v", "socket://127.0.0.1:9", "-m",
                          "drv:///sample.drv/generic.ppd", "-E"}));
  ASSERT_TRUE(server.Run({"lpadmin", "-d", "Receipts"}));
  // An instance is options on a queue, not another printer.
  ASSERT_TRUE(server.Run({"lpoptions", "-p", "Receipts/Narrow", "-o", "cpi=17"}));
  CQorvOwningArray<CQorvPrinterItem> printers;
  printers.Add(new CQorvPrinterItem{"stale", 1, 1});
  ASSERT_TRUE(GetPrinterList(printers));
  EXPECT_EQ(Names(printers), (std::vector<std::string>{"Kitchen", "Receipts"}));
  ASSERT_EQ(printers.GetCount(), 2);
  EXPECT_EQ(printers.Get(0)->HorizontalResolution, 300);
  EXPECT_EQ(printers.Get(0)->VerticalResolution, 300);
  EXPECT_EQ(printers.Get(1)->HorizontalResolution, 0);
}

TEST_F(SystemPrintersTest, NothingIsListedWithoutAUsablePrinter) {
  // Queues without a default destination are not a usable printer.
  ASSERT_TRUE(server.AddRawQueue("Receipts", 9));
  CQorvOwningArray<CQorvPrinterItem> printers;
  printers.Add(new CQorvPrinterItem{"stale", 1, 1});
  EXPECT_FALSE(GetPrinterList(printers));
  EXPECT_EQ(printers.GetCount(), 0);

  // Nor is anything when the probe library is not loaded.
  ASSERT_TRUE(server.Run({"lpadmin", "-d", "Receipts"}));
  QorvVclDelegate().Unload();
  EXPECT_FALSE(GetPrinterList(printers));
  EXPECT_EQ(GetPrinter(), nullptr);
}

TEST(RawDocumentTest, NoDocumentGoesToAPrinterWithoutAName) {
  EXPECT_FALSE(WriteRawToPrinter("POS DATA", "", "x"));
}
