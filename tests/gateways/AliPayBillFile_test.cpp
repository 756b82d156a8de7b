/*
 * Builds statement archives in memory and reads them back with CAliPayBillFile::ReadArchive,
 * checking the rows, fees and totals it puts in a CPayStatement. The constants describe one day in
 * UTF-8: a sale of 12.50, a refund of 3.00 and a summary that agrees with them. Detail joins the
 * parts of the detail file, Gbk encodes one text and Archive zips named files. The failure cases
 * cut or change the text before it is encoded, because the headings they search for are UTF-8 too.
 */
#include "gateways/AliPayBillFile.h"

#include "foundation/Qorvstrings.h"
#include "gatewaysim/GatewaysimArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kDetailName = "20880000000000000156_20240305_业务明细.csv";
const std::string kSummaryName = "20880000000000000156_20240305_业务明细(汇总).csv";
const std::string kDetailHeading =
    "支付宝交易号,商户订单号,业务类型,商品名称,创建时间,完成时间,门店编号,门店名称,操作员,终端号,"
    "对方账户,订单金额（元）,商家实收（元）,支付宝红包（元）,集分宝（元）,支付宝优惠（元）,"
    "商家优惠（元）,券核销金额（元）,券名称,商家红包消费金额（元）,卡消费金额（元）,"
    "退款批次号/请求号,服务费（元）,分润（元）,备注\r\n";
// Text fields end with a tab before the comma, while times and amounts have none; an empty text is
// a lone tab. Both rows share T1 and S1, and the refund differs by its type, its negative amounts,
// its own number R1 and a fee with the opposite sign.
const std::string kDetailRows =
    "T1\t,S1\t,交易\t,咖啡\t,2024-03-05 10:00:01,2024-03-05 10:00:02,store-1\t,\t,op-1\t,"
    "till-1\t,151******23\t,12.50,12.50,0.00,0.00,0.00,0.00,0.00,\t,0.00,0.00,\t,-0.08,0.00,\t\r\n"
    "T1\t,S1\t,退款\t,咖啡\t,2024-03-05 10:00:01,2024-03-05 11:00:00,store-1\t,\t,op-1\t,"
    "till-1\t,151******23\t,-3.00,-3.00,0.00,0.00,0.00,0.00,0.00,\t,0.00,0.00,R1\t,0.02,0.00,"
    "\t\r\n";
const std::string kDetailEnd =
    "#-----------------------------------------业务明细列表结束------------------------------------"
    "\r\n#交易合计：1笔，退款合计：1笔\r\n";
// The total row agrees with the detail rows: 12.50 - 3.00 = 9.50 received, -0.08 + 0.02 = -0.06 in
// fees, and 9.50 - 0.06 = 9.44 net. When an amount changes in one constant, the other has to
// follow.
const std::string kSummary =
    "#支付宝业务汇总查询\r\n#-----------------------------------------业务汇总列表----\r\n"
    "门店编号,门店名称,交易订单总笔数,退款订单总笔数,订单金额（元）,商家实收（元）,"
    "支付宝优惠（元）,"
    "商家优惠（元）,卡消费金额（元）,服务费（元）,分润（元）,实收净额（元）\r\n"
    "合计\t,\t,1,1,9.50,9.50,0.00,0.00,0.00,-0.06,0.00,9.44\r\n"
    "#-----------------------------------------业务汇总列表结束------------------------------------"
    "\r\n";

std::string Detail(const std::string& heading = kDetailHeading,
                   const std::string& end = kDetailEnd) {
  return "#支付宝业务明细查询\r\n#账号：[20880000000000000156]\r\n"
         "#-----------------------------------------业务明细列表----\r\n" +
         heading + kDetailRows + end;
}

std::string Gbk(const std::string& text) {
  std::string bytes;
  EXPECT_TRUE(CQorvStrings::ToCodePage(936, text, bytes));
  return bytes;
}

// The archive as the gateway packs it: GBK file names and contents.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [name, content] : files) entries.emplace_back(Gbk(name), Gbk(content));
  return GatewaysimArchive::ZipEntries(entries);
}

}  // namespace

TEST(AliPayBillFileTest, TheDetailFileIsReadInGbkWithItsTabEndedFields) {
  CPayStatement statement;
  std::string error;
  ASSERT_TRUE(CAliPayBillFile::ReadArchive(
      Archive({{kDetailName, Detail()}, {kSummaryName, kSummary}}), statement, error))
      << error;
  ASSERT_EQ(statement.Rows.GetCount(), 2);
  const CPayBillItem& paid = *statement.Rows.Get(0);
  EXPECT_EQ(paid.SheetNo, "S1");
  EXPECT_EQ(paid.OnlineTradeNo, "T1");
  EXPECT_EQ(paid.Subject, "咖啡");
  EXPECT_EQ(paid.CustomerName, "151******23");
  EXPECT_EQ(paid.TerminalStringId, "till-1");
  EXPECT_EQ(paid.Income, 12.5);
  EXPECT_EQ(paid.Outgo, 0);
  EXPECT_FALSE(IsStatementRefund(paid));
  const CPayBillItem& refund = *statement.Rows.Get(1);
  EXPECT_TRUE(IsStatementRefund(refund));
  EXPECT_EQ(refund.SheetNo, "R1");  // the refund's own request number
  // The original order number moves to Remark, which ties the refund to its sale.
  EXPECT_EQ(refund.Remark, "S1");
  EXPECT_EQ(refund.Outgo, 3);
  EXPECT_EQ(statement.FeesMillifen, 6000);  // 0.08 charged, 0.02 given back
  EXPECT_EQ(statement.FeesFen(), 6);
  EXPECT_TRUE(statement.RefundsNamed);
  ASSERT_TRUE(statement.TotalsExpected && statement.HasTotals);
  // One sale and one refund make 2 rows. NetFen is the 9.50 received before fees, not the 9.44 of
  // the summary's net column.
  EXPECT_EQ(statement.Totals.Rows, 2);
  EXPECT_EQ(statement.Totals.NetFen, 950);
  EXPECT_EQ(statement.Totals.FeesMillifen, 6000);
  EXPECT_EQ(statement.CountedTotals().NetFen, 950);
}

TEST(AliPayBillFileTest, AFileWithoutAHeadingOrCutShortIsAnErrorThatNamesIt) {
  std::string noTradeNo = kDetailHeading;
  noTradeNo.replace(noTradeNo.find("商户订单号"), std::string("商户订单号").size(), "订单号");
  const std::string cutDetail = Detail().substr(
      0, Detail().find("#-----------------------------------------业务明细列表结束"));
  // The heading contains 退款 as well, but with no tab after it, so the first match is the type
  // field of the second row.
  const std::string cutMidRow = Detail().substr(0, Detail().find("退款\t"));
  const std::string cutSummary = kSummary.substr(0, kSummary.rfind("#---"));
  const struct {
    const char* what;
    std::string archive;
    std::string error;
  } cases[] = {
      {"no heading", Archive({{kDetailName, Detail(noTradeNo)}, {kSummaryName, kSummary}}),
       "The statement file \"" + kDetailName + "\" has no heading \"商户订单号\"."},
      {"only comments", Archive({{kDetailName, "#支付宝业务明细查询\r\n"}}),
       "The statement file \"" + kDetailName + "\" has no heading \"支付宝交易号\"."},
      {"cut before its closing lines",
       Archive({{kDetailName, cutDetail}, {kSummaryName, kSummary}}),
       "The statement file \"" + kDetailName + "\" is cut short at line 6."},
      {"cut in a row", Archive({{kDetailName, cutMidRow}, {kSummaryName, kSummary}}),
       "The statement file \"" + kDetailName + "\" is cut short at line 6."},
      {"a summary cut short", Archive({{kDetailName, Detail()}, {kSummaryName, cutSummary}}),
       "The statement file \"" + kSummaryName + "\" is cut short at line 4."},
      {"no detail file", Archive({{kSummaryName, kSummary}}),
       "The statement archive holds no detail file."},
  };
  for (const auto& item : cases) {
    CPayStatement statement;
    std::string error;
    EXPECT_FALSE(CAliPayBillFile::ReadArchive(item.archive, statement, error)) << item.what;
    EXPECT_EQ(error, item.error) << item.what;
    // With the cut summary the detail file is complete, and still no row may be handed out.
    EXPECT_EQ(statement.Rows.GetCount(), 0) << item.what;
  }
  CPayStatement statement;
  std::string error;
  EXPECT_FALSE(CAliPayBillFile::ReadArchive("<html>链接已失效</html>", statement, error));
  // Finding the text at position 0 makes this a prefix test; what follows the comma is left open.
  EXPECT_EQ(error.rfind("Open check bill zip stream failed,", 0), 0u) << error;
}

// Without its summary the statement's totals are missing, which reconciliation reports.
TEST(AliPayBillFileTest, AnArchiveWithoutItsSummaryHasNoTotals) {
  CPayStatement statement;
  std::string error;
  ASSERT_TRUE(CAliPayBillFile::ReadArchive(Archive({{kDetailName, Detail()}}), statement, error))
      << error;
  EXPECT_EQ(statement.Rows.GetCount(), 2);
  // The read succeeds, unlike with a summary cut short; totals that are expected but absent are
  // how the caller learns of the gap.
  EXPECT_TRUE(statement.TotalsExpected);
  EXPECT_FALSE(statement.HasTotals);
}
