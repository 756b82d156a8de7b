#pragma once

#include "gateways/OnlinePay.h"

#include <string>
#include <string_view>

// The UnionPay gateway, protocol 5.1.0: URL-encoded requests signed with the merchant's PKCS#12
// certificate (certId and signature), "key=value&..." replies signed by the gateway's
// certificate, which the reply carries and which must chain to the configured root and middle
// certificates. Amounts travel in cents, times as local "yyyymmddhhnnss", currency 156.
class CUnionPay : public COnlinePay {
 public:
  explicit CUnionPay(const CQorvHttpSettings& http = {},
                     const IQorvClock& clock = QorvSystemClock());

  // Merchant id and signing certificate present.
  bool IsConfigured() const override;
  bool Pay(CQorvKeyValueContainer& response, std::string& error) override;
  // The settlement file of the day of `start`; `pager` is not used.
  bool GetBill(const CQorvPager& pager, CQorvArray<CPayBillItem>& bills, std::string& error,
               double start, double end) override;
  // The settlement file of the day; no file ("98") is a day without trades. The file has no
  // totals line, and its fees are not read.
  bool GetStatement(double day, CPayStatement& statement, std::string& error) override;
  // True only when the order is paid; `tradeState` is set whenever a verified reply came.
  bool QueryOrder(const std::string& sheetNo, CQorvKeyValueContainer& response, std::string& error,
                  int32_t& tradeState, double orderTime) override;
  // Names the original by its query id: the recorded one, else the one a query of the order
  // gives. The cancel carries its own new order number and time.
  bool CancelOrder(const std::string& sheetNo, std::string& error) override;
  // Reads the paid trade from `bill` (OnlineTradeNo, TradeTime); on success `bill` is the
  // refund row.
  bool RefundOrder(const std::string& sheetNo, const std::string& onlineTradeNo, std::string& error,
                   CPayBillItem& bill, const std::string& reason, double refundAmount,
                   double totalAmount, const std::string& refundSheetNo) override;
  // The order's own result: "origRespCode" when the query succeeded and carries it.
  int32_t GetQueryTradeState(const CQorvKeyValueContainer& response) const override;
  // "00" paid; "03", "04", "05" waiting; anything else failed.
  int32_t GetPayTradeState(const CQorvKeyValueContainer& response) const override;
  bool IsUnpaidAnswer(const CQorvKeyValueContainer& response) const override;
  void FillBillFromPay(const CQorvKeyValueContainer& response, CPayBillItem& bill) override;
  void FillBillFromRefund(const CQorvKeyValueContainer& response, CPayBillItem& bill) override;
  void FillBillFromQuery(const CQorvKeyValueContainer& response, CPayBillItem& bill) override;
  bool HasBillBalance() const override { return false; }
  bool HasTradeBalance() const override { return false; }
  void InitKeyType() override;
  std::string GetUserProfileUrl() const override;

  // Signs the request in place: "certId" for method "01", blank fields removed, the others
  // trimmed, "signature" added.
  bool SignRequest(CQorvKeyValueContainer& fields, std::string& error) const;
  // Checks a reply's signature; false with one message at the first failing step (signature
  // present, certificate format, owner, chain, signature).
  bool VerifyReply(const CQorvKeyValueContainer& response, std::string& error) const;

  // The terminal id as "termId": left-padded with "0" to 8 characters, else its last 8.
  static std::string TerminalIdField(std::string_view terminalId);
  // Base64 of a grave accent and the text ("reqReserved").
  static std::string ReservedField(std::string_view text);
  // "key=value" joined by "&" in ascending key order, without "signature", values as they are.
  static std::string SignString(const CQorvKeyValueContainer& fields);
  // Reads a reply body: pairs separated by "&" (not inside {} braces), each split at its first
  // "="; values of any length.
  static void ReadReply(std::string_view body, CQorvKeyValueContainer& response);
  // The settlement file as the reply carries it: Base64 of a zlib stream of a ZIP archive; the
  // rows of the entry `entryName`. The rows' trade times lie in `year`.
  static bool ReadSettlementFile(std::string_view fileContent, const std::string& entryName,
                                 int year, CQorvArray<CPayBillItem>& bills, std::string& error);
  // The fixed-width lines of the entry, in the ANSI code page; empty lines skipped.
  static bool ReadSettlementLines(std::string_view entry, int year, CQorvArray<CPayBillItem>& bills,
                                  std::string& error);

 private:
  // The settlement file of the day of `start`; `noFile` tells a refusal that there is none.
  bool FetchSettlement(double start, double end, CQorvArray<CPayBillItem>& bills,
                       std::string& error, bool& noFile);
  bool CallApi(const std::string& urlKey, CQorvKeyValueContainer& fields, std::string& error,
               CQorvKeyValueContainer& response);
  // CallApi and VerifyReply; a reply that fails verification leaves `response` empty.
  bool CallVerified(const std::string& urlKey, CQorvKeyValueContainer& fields, std::string& error,
                    CQorvKeyValueContainer& response);
  bool VerifyCertificateReply(const CQorvKeyValueContainer& response, const std::string& signString,
                              std::string& error) const;
  bool VerifySecureKeyReply(const CQorvKeyValueContainer& response, const std::string& signString,
                            std::string& error) const;
  // The digest of the "11" method: hex SHA-256 of the sign string, "&" and the hex SHA-256 of
  // the secure key (the local private key text).
  std::string SecureKeyDigest(const std::string& signString) const;
  // version, encoding, merId, signMethod, accessType.
  void AddCommonFields(CQorvKeyValueContainer& fields) const;
  std::string NowText() const;
  bool OriginalQueryId(const std::string& sheetNo, std::string& queryId, std::string& error);
  // The gateway's answer as the error: "respMsg" as it came.
  static void TakeGatewayMessage(const CQorvKeyValueContainer& response, std::string& error);
};
