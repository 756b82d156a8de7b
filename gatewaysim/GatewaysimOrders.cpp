/*
 * Keeps the simulated orders in memory and mirrors them to a JSON file, if one is attached, after
 * each change. Pay creates an order whose payment code decides its fate, Query moves a waiting
 * order towards its end, and Cancel and Refund add entries to its refund list. The public
 * operations hold m_Lock throughout and hand out copies, while the private helpers take no lock
 * and count on their caller for it. Orders past the keeping time move to an archive file when a
 * file is attached or a new payment is stored.
 */
#include "gatewaysim/GatewaysimOrders.h"

#include "foundation/Qorvfilelib.h"
#include "gatewaysim/GatewaysimCrypto.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using json = nlohmann::ordered_json;

// Indexed by the numeric value of EGatewaysimOrderState, so the order must follow that enum. The
// names are stored in the order file, and changing one would make existing files lose that state.
const char* const kStateNames[] = {"waiting", "paid", "closed", "failed", "reversed"};

bool Matches(const SGatewaysimOrder& order, const std::string& gateway, const std::string& merchant,
             const SGatewaysimOrderKey& key) {
  // Empty parts of the key are ignored below, so a key without either number would fit the
  // merchant's first order. With a trade number alone, that number decides; if both are given,
  // both have to agree.
  if (key.OutTradeNo.empty() && key.TradeNo.empty()) return false;
  return order.Gateway == gateway && order.Merchant == merchant &&
         (key.OutTradeNo.empty() || order.OutTradeNo == key.OutTradeNo) &&
         (key.TradeNo.empty() || order.TradeNo == key.TradeNo) &&
         (key.TxnTime.empty() || order.TxnTime == key.TxnTime);
}

json RefundToJson(const SGatewaysimRefund& refund) {
  return {{"request_no", refund.RequestNo}, {"refund_id", refund.RefundId},
          {"txn_time", refund.TxnTime},     {"reason", refund.Reason},
          {"cents", refund.Cents},          {"time", refund.Time},
          {"reversal", refund.Reversal}};
}

SGatewaysimRefund RefundFromJson(const json& item) {
  SGatewaysimRefund refund;
  refund.RequestNo = item.value("request_no", "");
  refund.RefundId = item.value("refund_id", "");
  refund.TxnTime = item.value("txn_time", "");
  refund.Reason = item.value("reason", "");
  // The type of the default decides the type read: a plain 0 would read an int and could not hold
  // amounts above 2147483647 cents.
  refund.Cents = item.value("cents", int64_t{0});
  refund.Time = item.value("time", 0.0);
  refund.Reversal = item.value("reversal", false);
  return refund;
}

// The outcome is not stored, because OrderFromJson works it out again from the payment code. A
// field added here has to be added there too, or it is lost at the next start.
json OrderToJson(const SGatewaysimOrder& order) {
  json refunds = json::array();
  for (const auto& refund : order.Refunds) refunds.push_back(RefundToJson(refund));
  return {{"gateway", order.Gateway},
          {"merchant", order.Merchant},
          {"out_trade_no", order.OutTradeNo},
          {"trade_no", order.TradeNo},
          {"payment_code", order.PaymentCode},
          {"subject", order.Subject},
          {"store_id", order.StoreId},
          {"terminal_id", order.TerminalId},
          {"operator_id", order.OperatorId},
          {"attach", order.Attach},
          {"txn_time", order.TxnTime},
          {"total_cents", order.TotalCents},
          {"state", kStateNames[static_cast<int>(order.State)]},
          {"queries_seen", order.QueriesSeen},
          {"created", order.Created},
          {"paid_time", order.PaidTime},
          {"end_time", order.EndTime},
          {"refunds", refunds}};
}

SGatewaysimOrder OrderFromJson(const json& item) {
  SGatewaysimOrder order;
  order.Gateway = item.value("gateway", "");
  order.Merchant = item.value("merchant", "");
  order.OutTradeNo = item.value("out_trade_no", "");
  order.TradeNo = item.value("trade_no", "");
  order.PaymentCode = item.value("payment_code", "");
  order.Subject = item.value("subject", "");
  order.StoreId = item.value("store_id", "");
  order.TerminalId = item.value("terminal_id", "");
  order.OperatorId = item.value("operator_id", "");
  order.Attach = item.value("attach", "");
  order.TxnTime = item.value("txn_time", "");
  order.TotalCents = item.value("total_cents", int64_t{0});
  order.Outcome = GatewaysimOutcomeOf(order.PaymentCode);
  const std::string state = item.value("state", "");
  // A state name that is not in the table leaves the order with its initial state. The 5 is the
  // length of kStateNames and has to grow with it.
  for (int i = 0; i < 5; ++i)
    if (state == kStateNames[i]) order.State = static_cast<EGatewaysimOrderState>(i);
  order.QueriesSeen = item.value("queries_seen", 0);
  order.Created = item.value("created", 0.0);
  order.PaidTime = item.value("paid_time", 0.0);
  order.EndTime = item.value("end_time", 0.0);
  if (item.contains("refunds") && item["refunds"].is_array())
    for (const auto& refund : item["refunds"]) order.Refunds.push_back(RefundFromJson(refund));
  return order;
}

// Gives the state directly after the payment call. Both outcomes that need queries start as
// Waiting, and Advance settles them later; whatever neither fails nor waits is paid at once.
EGatewaysimOrderState StateAfterPay(EGatewaysimOutcome outcome) {
  if (GatewaysimOutcomeFails(outcome)) return EGatewaysimOrderState::Failed;
  if (outcome == EGatewaysimOutcome::PaidAfterQueries ||
      outcome == EGatewaysimOutcome::ClosedAfterQueries)
    return EGatewaysimOrderState::Waiting;
  return EGatewaysimOrderState::Paid;
}

}  // namespace

// Reversals are entries of the same list, so a paid order that was cancelled counts as refunded in
// full.
int64_t SGatewaysimOrder::RefundedCents() const {
  int64_t cents = 0;
  for (const auto& refund : Refunds) cents += refund.Cents;
  return cents;
}

CGatewaysimOrderBook::CGatewaysimOrderBook(const IQorvClock& clock, int waitingQueries,
                                           double keepDays)
    : m_Clock(clock),
      m_WaitingQueries(waitingQueries),
      m_KeepDays(keepDays),
      // A random start keeps numbers apart from those of an earlier run in the same folder.
      m_Sequence(GatewaysimCrypto::RandomNumber() % 100000000000ULL) {}

// The file need not exist yet: its name is kept and the first change creates it. Parsing runs
// without exceptions, and the orders in memory are replaced only once the text has proved to be an
// array.
bool CGatewaysimOrderBook::AttachFile(const std::string& file, std::string& error) {
  std::lock_guard guard(m_Lock);
  m_File = file;
  if (!CQorvFileLib::FileExists(file)) return true;
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const json document = json::parse(text.str(), nullptr, false);
  if (document.is_discarded() || !document.is_array()) {
    error = "The order file " + file + " is not a JSON array.";
    return false;
  }
  m_Orders.clear();
  for (const auto& item : document) m_Orders.push_back(OrderFromJson(item));
  if (Forget()) Save();
  return true;
}

// For "orders.json" the archive is "orders-archive.jsonl" in the same folder.
std::string CGatewaysimOrderBook::ArchiveFileOf(const std::string& file) {
  return CQorvFileLib::GetPathWithoutExtension(file) + "-archive.jsonl";
}

bool CGatewaysimOrderBook::Forget() {
  if (m_KeepDays <= 0) return false;
  const double oldest = m_Clock.Now() - m_KeepDays;
  const auto leaving = [oldest](const SGatewaysimOrder& order) { return order.Created < oldest; };
  if (std::none_of(m_Orders.begin(), m_Orders.end(), leaving)) return false;
  // The archive is written before the orders are erased, so none leaves memory unrecorded. Each
  // order is one line without indentation, which lets later runs simply append. Without a file the
  // old orders are just dropped.
  if (!m_File.empty()) {
    std::string lines;
    for (const auto& order : m_Orders)
      if (leaving(order)) lines += OrderToJson(order).dump() + "\n";
    std::ofstream archive(ArchiveFileOf(m_File), std::ios::binary | std::ios::app);
    archive << lines;
    // Orders the archive did not take stay until the next try.
    if (!archive.flush()) return false;
  }
  std::erase_if(m_Orders, leaving);
  return true;
}

// Returns the first fit in order of insertion. The pointer goes into m_Orders, so it holds only
// under the lock and until an order is added or erased.
SGatewaysimOrder* CGatewaysimOrderBook::Match(const std::string& gateway,
                                              const std::string& merchant,
                                              const SGatewaysimOrderKey& key) {
  for (auto& order : m_Orders)
    if (Matches(order, gateway, merchant, key)) return &order;
  return nullptr;
}

const SGatewaysimOrder* CGatewaysimOrderBook::Match(const std::string& gateway,
                                                    const std::string& merchant,
                                                    const SGatewaysimOrderKey& key) const {
  for (const auto& order : m_Orders)
    if (Matches(order, gateway, merchant, key)) return &order;
  return nullptr;
}

void CGatewaysimOrderBook::Save() {
  if (m_File.empty()) return;
  // Order by order straight to the file: a text of all of them would be a block the size of the
  // file, freed and made again on every change.
  const auto fill = [this](const CQorvFileLib::CFileWriter& write) {
    // `first` chooses between the opening bracket and a comma, so no comma follows the last order.
    // With no orders the loop writes nothing and the last line supplies the whole "[\n]".
    bool first = true;
    for (const auto& order : m_Orders) {
      if (!write((first ? "[\n" : ",\n") + OrderToJson(order).dump(1))) return false;
      first = false;
    }
    return write(first ? "[\n]" : "\n]");
  };
  // A failed write keeps the orders in memory; the next change tries again.
  CQorvFileLib::WriteFileAtomicInPieces(m_File, fill);
}

// `order` is both request and answer: for a number already in use it is overwritten with the
// stored order. A failed order does not block its number, so the same one can be tried again. An
// empty OutTradeNo matches nothing and always makes a new order.
CGatewaysimOrderBook::EPay CGatewaysimOrderBook::Pay(SGatewaysimOrder& order) {
  std::lock_guard guard(m_Lock);
  SGatewaysimOrder* existing = Match(order.Gateway, order.Merchant, {order.OutTradeNo, "", ""});
  if (existing != nullptr && existing->State != EGatewaysimOrderState::Failed) {
    order = *existing;
    switch (existing->State) {
      case EGatewaysimOrderState::Paid:
        return EPay::AlreadyPaid;
      case EGatewaysimOrderState::Waiting:
        return EPay::InProgress;
      // Closed and reversed orders both end here.
      default:
        return EPay::AlreadyClosed;
    }
  }
  order.Outcome = GatewaysimOutcomeOf(order.PaymentCode);
  order.State = StateAfterPay(order.Outcome);
  order.Created = m_Clock.Now();
  // A waiting order has neither time yet; Advance sets the one that fits when it settles.
  order.PaidTime = order.State == EGatewaysimOrderState::Paid ? order.Created : 0;
  order.EndTime = order.State == EGatewaysimOrderState::Failed ? order.Created : 0;
  order.QueriesSeen = 0;
  order.Refunds.clear();
  // A retry replaces the failed order in its place, so the number stays unique for this merchant
  // and gateway.
  if (existing != nullptr)
    *existing = order;
  else
    m_Orders.push_back(order);
  // Comes after the last use of `existing`, because erasing moves the elements it points to. The
  // result is not needed, as Save follows in any case.
  Forget();
  Save();
  // Made also covers a payment that failed; the caller tells by the state in `order`.
  return EPay::Made;
}

// Counts one query against a waiting order and returns true if there is something to save, which
// includes the mere count. With m_WaitingQueries at 2, the first two queries still see Waiting and
// the third settles the order; with 0 the first one does.
bool CGatewaysimOrderBook::Advance(SGatewaysimOrder& order) {
  if (order.State != EGatewaysimOrderState::Waiting) return false;
  if (++order.QueriesSeen <= m_WaitingQueries) return true;
  const double now = m_Clock.Now();
  if (order.Outcome == EGatewaysimOutcome::ClosedAfterQueries) {
    order.State = EGatewaysimOrderState::Closed;
    order.EndTime = now;
  } else {
    order.State = EGatewaysimOrderState::Paid;
    order.PaidTime = now;
  }
  return true;
}

bool CGatewaysimOrderBook::Query(const std::string& gateway, const std::string& merchant,
                                 const SGatewaysimOrderKey& key, SGatewaysimOrder& order) {
  std::lock_guard guard(m_Lock);
  SGatewaysimOrder* found = Match(gateway, merchant, key);
  if (found == nullptr) return false;
  // The order moves on before it is copied, so the query that settles it already reports the new
  // state.
  if (Advance(*found)) Save();
  order = *found;
  return true;
}

// Looks up like Query but counts nothing, so a waiting order stays as it is.
bool CGatewaysimOrderBook::Find(const std::string& gateway, const std::string& merchant,
                                const SGatewaysimOrderKey& key, SGatewaysimOrder& order) const {
  std::lock_guard guard(m_Lock);
  const SGatewaysimOrder* found = Match(gateway, merchant, key);
  if (found == nullptr) return false;
  order = *found;
  return true;
}

// Searches the refund lists of one merchant, cancellations of paid orders included. An empty
// `txnTime` accepts any time, and the outputs are untouched when nothing fits.
bool CGatewaysimOrderBook::FindByRefund(const std::string& gateway, const std::string& merchant,
                                        const std::string& requestNo, const std::string& txnTime,
                                        SGatewaysimOrder& order, SGatewaysimRefund& refund) const {
  std::lock_guard guard(m_Lock);
  for (const auto& candidate : m_Orders) {
    if (candidate.Gateway != gateway || candidate.Merchant != merchant) continue;
    for (const auto& item : candidate.Refunds) {
      if (item.RequestNo == requestNo && (txnTime.empty() || item.TxnTime == txnTime)) {
        order = candidate;
        refund = item;
        return true;
      }
    }
  }
  return false;
}

CGatewaysimOrderBook::ECancel CGatewaysimOrderBook::Cancel(const std::string& gateway,
                                                           const std::string& merchant,
                                                           const SGatewaysimOrderKey& key,
                                                           SGatewaysimRefund reversal,
                                                           SGatewaysimOrder& order) {
  std::lock_guard guard(m_Lock);
  SGatewaysimOrder* found = Match(gateway, merchant, key);
  if (found == nullptr) return ECancel::NotFound;
  // Copied early so that the refusals below also report the order as it stands; after the change
  // it is copied again.
  order = *found;
  if (found->State == EGatewaysimOrderState::Reversed) return ECancel::AlreadyReversed;
  // Even a partial refund rules out a cancellation, since the reversal always returns the full
  // amount.
  if (found->State == EGatewaysimOrderState::Paid && !found->Refunds.empty())
    return ECancel::Refunded;
  const double now = m_Clock.Now();
  const bool wasPaid = found->State == EGatewaysimOrderState::Paid;
  if (wasPaid) {
    reversal.Cents = found->TotalCents;
    reversal.Time = now;
    reversal.Reversal = true;
    found->Refunds.push_back(reversal);
  }
  // Waiting, failed and closed orders become Reversed too, but without a refund entry, as no money
  // was taken. The returned value, Reversed or Closed, tells the caller which case it was.
  found->State = EGatewaysimOrderState::Reversed;
  found->EndTime = now;
  Save();
  order = *found;
  return wasPaid ? ECancel::Reversed : ECancel::Closed;
}

CGatewaysimOrderBook::ERefund CGatewaysimOrderBook::Refund(const std::string& gateway,
                                                           const std::string& merchant,
                                                           const SGatewaysimOrderKey& key,
                                                           SGatewaysimRefund& refund,
                                                           SGatewaysimOrder& order) {
  std::lock_guard guard(m_Lock);
  SGatewaysimOrder* found = Match(gateway, merchant, key);
  if (found == nullptr) return ERefund::NotFound;
  order = *found;
  // Repeats are looked for before the amount is checked. Otherwise, sending the full refund of a
  // 1000-cent order a second time would find 0 cents left and be answered with TooMuch instead of
  // the first result. The same number with another amount is a conflict.
  for (const auto& earlier : found->Refunds) {
    if (earlier.RequestNo != refund.RequestNo) continue;
    if (earlier.Cents != refund.Cents) return ERefund::Conflict;
    refund = earlier;
    return ERefund::Repeated;
  }
  if (found->State != EGatewaysimOrderState::Paid) return ERefund::NotPaid;
  if (refund.Cents <= 0) return ERefund::Invalid;
  // Earlier refunds reduce what is left: of 1000 cents with 300 refunded, 700 still pass and 701
  // do not. The order stays Paid even when nothing is left, so further refunds are refused by this
  // test and not by the state.
  if (refund.Cents > found->TotalCents - found->RefundedCents()) return ERefund::TooMuch;
  refund.Time = m_Clock.Now();
  refund.Reversal = false;
  found->Refunds.push_back(refund);
  Save();
  order = *found;
  return ERefund::Done;
}

// Returns copies in stored order, so the caller can go through them without the lock and sees no
// later changes.
std::vector<SGatewaysimOrder> CGatewaysimOrderBook::Orders(const std::string& gateway) const {
  std::lock_guard guard(m_Lock);
  std::vector<SGatewaysimOrder> orders;
  for (const auto& order : m_Orders)
    if (order.Gateway == gateway) orders.push_back(order);
  return orders;
}
