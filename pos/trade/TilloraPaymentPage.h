#pragma once

#include "foundation/Qorvarray.h"
#include "gateways/OnlinePay.h"
#include "pos/caller/TilloraCallerMessage.h"
#include "pos/till/TilloraTill.h"

#include <string>
#include <vector>

// One line of the goods list: the goods' name and its amount and price.
struct CTilloraGoodsLine {
  std::string Text;
  std::string Detail;
};

// The caller program whose request the page holds: where its result goes and what it echoes.
struct CTilloraCaller {
  int64_t Handle = 0;  // 0: none known
  int32_t PayId = 0;
  std::string AccountName;
};

// What a start check found; an error and an information are shown in different boxes.
enum class ETilloraCheck { Ok, Error, Information };

// The payment page without its window: the goods of the trade in hand, normal or caller mode,
// the amount's rules, and the checks before gathering. The window shows what it computes and
// passes the texts of its edits in. User-interface thread only.
class CTilloraPaymentPage {
 public:
  explicit CTilloraPaymentPage(CTilloraTill& till) : m_Till(till) {}

  // In normal mode: one "Online Consume" product, quantity 1, price 0. Caller mode keeps the
  // caller's goods.
  void ResetGoods();
  // The options' default subject, else the translated built-in one.
  std::string DefaultSubject() const;
  // The current gateway's new sheet number; empty when no gateway is current.
  std::string NewSheetNo() const;
  // The goods as list lines, and their sum (each line rounded to cents).
  std::vector<CTilloraGoodsLine> GoodsLines(double& sum) const;
  // Follows a changed amount text: with exactly one product its price becomes the amount
  // (no number counts as 0). True when the text is empty or a number of at most two decimals.
  bool AmountChanged(const std::string& amountText);
  // The checks before the barcode dialog, in the order a cashier meets them.
  ETilloraCheck CheckStart(const std::string& sheetNo, const std::string& amountText,
                           const std::string& subject, std::string& message) const;
  // Puts the trade in hand into the current gateway; false when there is none or the goods
  // cannot be copied.
  bool PrepareGateway(const std::string& subject, const std::string& sheetNo) const;

  // Caller mode with the request's goods; the caller becomes the one to answer. False, the
  // goods emptied, when a product cannot be kept.
  bool TakeCallerRequest(const CTilloraCallerRequest& request);
  // While the caller's gateway is still to be chosen: the first gateway its account name
  // matches becomes current. True when that changed the current gateway.
  bool SelectCallerGateway();
  // The result a caller gets for the paid trade of `gateway`.
  CTilloraResultMessage PaidResult(const CTilloraCaller& caller, const COnlinePay& gateway,
                                   const std::string& openId) const;

  bool NormalMode = true;
  CTilloraCaller Caller;
  bool SelectByAccountPending = false;
  CQorvOwningArray<PayProductItem> Goods;

 private:
  CTilloraTill& m_Till;
};
