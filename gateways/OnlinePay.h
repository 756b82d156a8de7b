#pragma once

#include "data/Qorvpager.h"
#include "data/fields/Qorvfields.h"
#include "foundation/Qorvarray.h"
#include "foundation/Qorvkeyvalue.h"
#include "foundation/Qorvsystem.h"
#include "gateways/PayBillItem.h"
#include "gateways/PayGatewayItem.h"
#include "gateways/PayProductItem.h"
#include "gateways/PayStatement.h"
#include "secnet/Qorvhttp.h"
#include "secnet/Qorvrsa.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Gateway state codes of pay and query replies.
enum EPayTradeState : int32_t {
  kPayTradeFailed = 0,
  kPayTradePaid = 1,
  kPayTradeWaiting = 2,
  kPayTradeClosed = 3,
};

// What the local bill store recorded for a sheet number, as gateways need it.
class CPayEndpoints;
class IPayTradeRecords {
 public:
  virtual ~IPayTradeRecords() = default;
  // The recorded trade time, or the current local time when the sheet is not recorded.
  virtual double GetTradeTime(const std::string& sheetNo) = 0;
  // The gateway's trade number recorded for the sheet; empty when there is none.
  virtual std::string GetOnlineTradeNo(const std::string& sheetNo) = 0;
};

// A payment gateway: its settings, the operator, store and terminal it works for, the trade in
// hand, its transport and its keys. Operations block on the network; one thread at a time uses
// a gateway. Every operation returns false with one translated message in `error`.
class COnlinePay : public CPayGatewayItem,
                   public CQorvBaseUsernameItem,
                   public CQorvBaseOperatorStringIdItem,
                   public CQorvBaseStoreStringIdItem,
                   public CQorvBaseTerminalStringIdItem,
                   public CQorvBaseSheetNoItem,
                   public CQorvBaseSubjectItem,
                   public CQorvBaseUndiscountAbleItem {
 public:
  // The transport always speaks TLS with `http` (trust store, time-outs).
  explicit COnlinePay(const CQorvHttpSettings& http = {},
                      const IQorvClock& clock = QorvSystemClock());
  ~COnlinePay() override;
  COnlinePay(const COnlinePay&) = delete;
  COnlinePay& operator=(const COnlinePay&) = delete;

  // Enough settings to offer this gateway as the default selection.
  virtual bool IsConfigured() const = 0;
  // Barcode payment of the trade in hand; true when the gateway paid it or waits for the payer.
  virtual bool Pay(CQorvKeyValueContainer& response, std::string& error) = 0;
  // The gateway's statement rows between `start` and `end`; `bills` is emptied first.
  virtual bool GetBill(const CQorvPager& pager, CQorvArray<CPayBillItem>& bills, std::string& error,
                       double start, double end) = 0;
  // The statement of the day that starts at `day`, with the fees and the totals line where the
  // gateway's format has them. The gateway's answer for a day without trades ("no bill") is a
  // statement of no rows; any other failure is false, with `statement` empty.
  virtual bool GetStatement(double day, CPayStatement& statement, std::string& error);
  // `tradeState` gets a state code (0 when the call fails); `orderTime` is the recorded trade
  // time of the sheet.
  virtual bool QueryOrder(const std::string& sheetNo, CQorvKeyValueContainer& response,
                          std::string& error, int32_t& tradeState, double orderTime) = 0;
  virtual bool CancelOrder(const std::string& sheetNo, std::string& error) = 0;
  // On success `bill` is the refund row.
  virtual bool RefundOrder(const std::string& sheetNo, const std::string& onlineTradeNo,
                           std::string& error, CPayBillItem& bill, const std::string& reason,
                           double refundAmount, double totalAmount,
                           const std::string& refundSheetNo) = 0;
  virtual int32_t GetQueryTradeState(const CQorvKeyValueContainer& response) const = 0;
  // True when a query's reply says that the order does not exist, was closed or failed: the
  // payer has not paid it. Replies that fail their check are cleared, so an empty one (no answer
  // that can be trusted) is never such a reply.
  virtual bool IsUnpaidAnswer(const CQorvKeyValueContainer& response) const = 0;
  virtual int32_t GetPayTradeState(const CQorvKeyValueContainer& response) const = 0;
  // Queries the order with its recorded trade time and fills `bill` from the reply.
  virtual bool QueryOrderToBill(const std::string& sheetNo, CPayBillItem& bill, std::string& error);
  virtual void FillBillFromPay(const CQorvKeyValueContainer& response, CPayBillItem& bill) = 0;
  virtual void FillBillFromRefund(const CQorvKeyValueContainer& response, CPayBillItem& bill) = 0;
  virtual void FillBillFromQuery(const CQorvKeyValueContainer& response, CPayBillItem& bill) = 0;
  // Statement rows carry an account balance.
  virtual bool HasBillBalance() const = 0;
  // A trade result carries a balance (bit 2 of the bill).
  virtual bool HasTradeBalance() const = 0;
  virtual void InitKeyType();
  // The lower-cased text contains the lower-cased name, or else the Chinese name.
  virtual bool MatchesName(std::string_view text) const;
  // Local time as "yyyymmddhhnnsszzz".
  virtual std::string NewSheetNo() const;
  virtual std::string GetUserProfileUrl() const;

  // Sum of price x quantity, each line rounded to cents before it is added.
  double GetProductsTotal() const;
  static int32_t AmountToCents(double amount);
  static double CentsToAmount(int32_t cents);
  // Replaces the products by copies; false leaves the list empty.
  bool CopyProducts(const CQorvArray<PayProductItem>& products);
  // Loads the keys of the settings into RsaCrypt; messages joined by CR LF. `lenient` skips
  // the messages of keys that are simply wrong, not those of keys that are required.
  bool LoadKeys(bool lenient, std::string& error);
  // True when the gateway can be used; else the first missing setting.
  bool CheckOptions(std::string& error) const;
  // Gateway, merchant, subject, store, terminal and operator of the trade in hand.
  void FillBillIdentity(CPayBillItem& bill) const;
  void SetTradeRecords(IPayTradeRecords* source) { m_TradeRecords = source; }
  // The table the gateway's calls are addressed from; none: the process's default table.
  void SetEndpoints(const CPayEndpoints* endpoints) { m_Endpoints = endpoints; }
  std::string EndpointUrl(const std::string& key) const;

  std::string IconFile;
  std::string ActiveIconFile;
  std::string AuthCode;
  std::string Scene;
  // The local time stamped on the latest payment request (0 before one); the order's time at
  // gateways that find orders by it.
  double RequestTime = 0;
  // The time the next payment or refund request carries instead of now, once: a caller that
  // must know it before the request leaves stamps it first.
  void PresetRequestTime(double time) { m_PresetRequestTime = time; }
  CQorvOwningArray<PayProductItem> Products;
  std::unique_ptr<CQorvHttpClient> HttpClient;
  CQorvRSACrypt RsaCrypt;

 protected:
  const IQorvClock& Clock() const { return m_Clock; }
  // The time an order was sent with: the latest request's when it is the trade in hand, else
  // the recorded trade time (now when none is recorded).
  double OrderTime(const std::string& sheetNo) const;
  // The gateway's trade number recorded for the sheet; empty without records.
  std::string RecordedOnlineTradeNo(const std::string& sheetNo) const;
  // The time a request carries: the preset time when there is one (used up), else now.
  double TakeRequestTime();
  // Sets RequestTime for a payment request to TakeRequestTime.
  double StampRequestTime() { return RequestTime = TakeRequestTime(); }

 private:
  const IQorvClock& m_Clock;
  IPayTradeRecords* m_TradeRecords = nullptr;
  const CPayEndpoints* m_Endpoints = nullptr;
  double m_PresetRequestTime = 0;
};

// Loads the keys of `settings` into `rsa` by the rules of its key type; messages joined by
// CR LF. `lenient` skips the messages of keys that are simply wrong, not those of keys that are
// required.
bool LoadGatewayKeys(const CPayGatewayItem& settings, CQorvRSACrypt& rsa, bool lenient,
                     std::string& error);
// The password of a token gateway's merchant certificate: the stored one, else the merchant id
// (the password the service issues it with).
std::string MerchantCertificatePassword(const CPayGatewayItem& settings);
