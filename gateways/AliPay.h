#pragma once

#include "gateways/OnlinePay.h"

#include <string>
#include <string_view>

class CQorvStream;
namespace tinyxml2 {
class XMLElement;
}

// The Alipay gateway: barcode payments, queries, cancels and refunds through the open-platform
// interface (form posts signed by the local key, JSON replies signed by the gateway), and the
// statement by the path StatementPath chooses: the account-log interface (XML replies), or the
// open platform's statement file (a signed reply names a short-lived HTTPS address of a ZIP
// archive, CAliPayBillFile). Keys of 2048 bits sign with "RSA2" (SHA-256), any other length
// with "RSA" (SHA-1).
class CAliPay : public COnlinePay {
 public:
  explicit CAliPay(const CQorvHttpSettings& http = {}, const IQorvClock& clock = QorvSystemClock());

  bool IsConfigured() const override;
  bool Pay(CQorvKeyValueContainer& response, std::string& error) override;
  // On the open platform's path, the statement file of the day of `start`, whole.
  bool GetBill(const CQorvPager& pager, CQorvArray<CPayBillItem>& bills, std::string& error,
               double start, double end) override;
  // The account log has no fees and no totals line, and its refund rows name the refunded
  // trade; the statement file has all three.
  bool GetStatement(double day, CPayStatement& statement, std::string& error) override;
  // `orderTime` is not used.
  bool QueryOrder(const std::string& sheetNo, CQorvKeyValueContainer& response, std::string& error,
                  int32_t& tradeState, double orderTime) override;
  bool CancelOrder(const std::string& sheetNo, std::string& error) override;
  bool RefundOrder(const std::string& sheetNo, const std::string& onlineTradeNo, std::string& error,
                   CPayBillItem& bill, const std::string& reason, double refundAmount,
                   double totalAmount, const std::string& refundSheetNo) override;
  int32_t GetQueryTradeState(const CQorvKeyValueContainer& response) const override;
  int32_t GetPayTradeState(const CQorvKeyValueContainer& response) const override;
  bool IsUnpaidAnswer(const CQorvKeyValueContainer& response) const override;
  void FillBillFromPay(const CQorvKeyValueContainer& response, CPayBillItem& bill) override;
  void FillBillFromRefund(const CQorvKeyValueContainer& response, CPayBillItem& bill) override;
  void FillBillFromQuery(const CQorvKeyValueContainer& response, CPayBillItem& bill) override;
  // Only the account log carries the balance.
  bool HasBillBalance() const override { return StatementPath == kPayStatementAccountLog; }
  bool HasTradeBalance() const override { return false; }
  void InitKeyType() override;
  std::string GetUserProfileUrl() const override;

  // "RSA2" for 2048-bit keys, else "RSA".
  std::string SignType() const;
  EQorvDigest SignDigest() const;
  // Keys in ascending order, "key=value" joined by "&", entries with an empty key or value left
  // out, values as they are (no URL encoding).
  static std::string SignString(const CQorvKeyValueContainer& fields);
  // The business parameters of the pay call for the trade in hand, as compact JSON.
  std::string PayContent() const;

  // Signs `fields`, adds "sign" and "sign_type" and posts them as a form to `url`.
  bool SignAndPost(const std::string& url, CQorvKeyValueContainer& fields, std::string& error,
                   CQorvStream& reply);
  // Verifies the gateway's signature over the exact bytes of the member `nodeName`, then puts
  // that member's fields into `response`. `response` is emptied first and stays empty on
  // failure.
  bool ReadReply(std::string_view nodeName, const CQorvStream& reply, std::string& error,
                 CQorvKeyValueContainer& response) const;
  // The rows of an account-log reply, appended to `bills`; on failure `bills` is left empty.
  static bool ReadBillReply(const CQorvStream& reply, CQorvArray<CPayBillItem>& bills,
                            std::string& error);
  // One row of the account-log list.
  static void FillBillFromLogRow(const tinyxml2::XMLElement* row, CPayBillItem& bill);

 private:
  bool GetAccountLog(const CQorvPager& pager, CQorvArray<CPayBillItem>& bills, std::string& error,
                     double start, double end);
  // The day's statement file: its address from a signed reply, then the archive.
  bool GetBillFile(double day, CPayStatement& statement, std::string& error);
  // Builds, signs and posts one open-platform call and reads the reply of its method.
  bool CallOpenApi(const std::string& method, const std::string& content, std::string& error,
                   CQorvKeyValueContainer& response);
  void FillTradeFields(const CQorvKeyValueContainer& response, CPayBillItem& bill) const;
};
