#pragma once

#include "gateways/OnlinePay.h"

#include <cstdint>
#include <string>
#include <string_view>

// The WeChat Pay gateway ("Weixin", key type 1): barcode payment, order query, reverse, refund
// and the daily statement, as XML documents signed with MD5 over the sorted fields and the
// merchant's 32-character token key (kept in LocalPrivateKey). Reverse and refund present the
// merchant's API client certificate (PKCS#12 in SignCert, its password in SignCertPassword,
// else the merchant id). Amounts travel in cents, times as local "yyyymmddhhnnss". A reply
// whose sign does not match is never used: the call fails and `response` is left empty.
class CWeixinPay final : public COnlinePay {
 public:
  explicit CWeixinPay(const CQorvHttpSettings& http = {},
                      const IQorvClock& clock = QorvSystemClock());

  // Merchant id, app id and token key are all set.
  bool IsConfigured() const override;
  bool Pay(CQorvKeyValueContainer& response, std::string& error) override;
  // The statement of the day of `end`; `pager` and `start` are not used. A day without trades
  // is true with no rows.
  bool GetBill(const CQorvPager& pager, CQorvArray<CPayBillItem>& bills, std::string& error,
               double start, double end) override;
  // With the fees of column 22 and the totals line that closes the text.
  bool GetStatement(double day, CPayStatement& statement, std::string& error) override;
  // `orderTime` is not used.
  bool QueryOrder(const std::string& sheetNo, CQorvKeyValueContainer& response, std::string& error,
                  int32_t& tradeState, double orderTime) override;
  bool CancelOrder(const std::string& sheetNo, std::string& error) override;
  // `onlineTradeNo` is not used.
  bool RefundOrder(const std::string& sheetNo, const std::string& onlineTradeNo, std::string& error,
                   CPayBillItem& bill, const std::string& reason, double refundAmount,
                   double totalAmount, const std::string& refundSheetNo) override;
  int32_t GetQueryTradeState(const CQorvKeyValueContainer& response) const override;
  int32_t GetPayTradeState(const CQorvKeyValueContainer& response) const override;
  bool IsUnpaidAnswer(const CQorvKeyValueContainer& response) const override;
  void FillBillFromPay(const CQorvKeyValueContainer& response, CPayBillItem& bill) override;
  void FillBillFromRefund(const CQorvKeyValueContainer& response, CPayBillItem& bill) override;
  void FillBillFromQuery(const CQorvKeyValueContainer& response, CPayBillItem& bill) override;
  bool HasBillBalance() const override { return false; }
  bool HasTradeBalance() const override { return false; }
  void InitKeyType() override;
  std::string GetUserProfileUrl() const override;

  // 32 lower-case hexadecimal digits: the MD5 of a random number, the tick count and the time.
  std::string MakeNonce() const;
  // Keys in ascending order, empty names and values left out, "key=value" joined by "&", then
  // "&key=" and the token key; the MD5 of that in upper-case hexadecimal. With the traffic log
  // on, the signed text is logged with the token key hidden.
  std::string MakeSign(const CQorvKeyValueContainer& fields) const;
  // True when the reply's "sign" equals, letter case included, the sign of its other fields.
  bool VerifySign(const CQorvKeyValueContainer& response, std::string& error) const;
  // The request document: the UTF-8 declaration, root "xml", one child per field in ascending
  // key order (an empty value gives an empty element), then "sign"; indented.
  std::string MakeRequestXml(const CQorvKeyValueContainer& fields) const;
  // Posts the signed request document to `url`; `response` gets the reply document's children.
  bool CallApi(const std::string& url, const CQorvKeyValueContainer& fields, std::string& error,
               CQorvKeyValueContainer& response);
  // The rows of a statement text, appended to `bills`: the first line is the column headings;
  // fields are split at "," and trimmed, and one leading "`" is removed; a line of more than 20
  // fields is a row, shorter lines (the summary) are skipped. False when the headings are not
  // those of a statement (20 fields or fewer), or when a row cannot be added.
  static bool ParseBillText(std::string_view text, CQorvArray<CPayBillItem>& bills,
                            std::string& error);
  // As ParseBillText, with the rows' fees and the totals line (its heading "总交易单数" and the
  // line of 7 fields after it: rows, settled, refunded, voucher refunds, fees, ordered, asked).
  static bool ParseStatementText(std::string_view text, CPayStatement& statement,
                                 std::string& error);

 private:
  // appid, mch_id, sub_mch_id (when set) and nonce_str.
  void AddAccountFields(CQorvKeyValueContainer& fields) const;
  // The sign text of the fields, but for the one named `skipped`, without the key part.
  static std::string SignText(const CQorvKeyValueContainer& fields, std::string_view skipped = {});
  std::string SignOf(const std::string& signText) const;
  void LogSign(const char* dataKey, const char* signKey, const std::string& signText,
               const std::string& sign) const;
  // Sets the client certificate of the call to `url`: the merchant's on the "/secapi/"
  // addresses (false, before anything is sent, when none is configured), else none.
  bool PresentMerchantCertificate(const std::string& url, std::string& error);
  // Signs and posts; `reply` gets the raw reply bytes.
  bool Post(const std::string& url, const CQorvKeyValueContainer& fields, std::string& reply,
            std::string& error);
  // CallApi to the endpoint of `endpointKey`, then CheckReply.
  bool CallChecked(const char* endpointKey, const CQorvKeyValueContainer& fields,
                   std::string& error, CQorvKeyValueContainer& response);
  // return_code SUCCESS and a matching sign; otherwise `response` is emptied.
  bool CheckReply(CQorvKeyValueContainer& response, std::string& error) const;
  // Logs err_code, sets `error` to the message of `knownCode` when err_code is that code, else
  // the general message with err_code_des; logs it; false.
  static bool BusinessFailure(const CQorvKeyValueContainer& response, std::string_view knownCode,
                              const std::string& knownMessage, std::string_view generalKey,
                              std::string& error);
  // The reply's cent amount `key` in currency units.
  static double ReplyAmount(const CQorvKeyValueContainer& response, std::string_view key);
};
