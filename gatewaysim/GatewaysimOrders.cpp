#include "gatewaysim/GatewaysimOrders.h"

#include "foundation/Qorvfilelib.h"
#include "gatewaysim/GatewaysimCrypto.h"
#include "gatewaysim/GatewaysimOrderFile.h"

#include <algorithm>
#include <fstream>
#include <limits>

namespace {

namespace OrderFile = GatewaysimOrderFile;

// Empty members of the key are not compared, while those given must all agree.
bool Matches(const SGatewaysimOrder& order, const std::string& gateway, const std::string& merchant,
             const SGatewaysimOrderKey& key) {
  // Without this check a key with neither number would match the merchant's first order at hand.
  if (key.OutTradeNo.empty() && key.TradeNo.empty()) return false;
  return order.Gateway == gateway && order.Merchant == merchant &&
         (key.OutTradeNo.empty() || order.OutTradeNo == key.OutTradeNo) &&
         (key.TradeNo.empty() || order.TradeNo == key.TradeNo) &&
         (key.TxnTime.empty() || order.TxnTime == key.TxnTime);
}

// An empty `txnTime` accepts any time. The result points into `order` and is valid only while its
// refund list stays unchanged.
const SGatewaysimRefund* RefundOf(const SGatewaysimOrder& order, const std::string& requestNo,
                                  const std::string& txnTime) {
  for (const auto& refund : order.Refunds)
    if (refund.RequestNo == requestNo && (txnTime.empty() || refund.TxnTime == txnTime))
      return &refund;
  return nullptr;
}

EGatewaysimOrderState StateAfterPay(EGatewaysimOutcome outcome) {
  if (GatewaysimOutcomeFails(outcome)) return EGatewaysimOrderState::Failed;
  if (outcome == EGatewaysimOutcome::PaidAfterQueries ||
      outcome == EGatewaysimOutcome::ClosedAfterQueries)
    return EGatewaysimOrderState::Waiting;
  return EGatewaysimOrderState::Paid;
}

}  // namespace

// Counts the entry a cancel adds as well, since reversals are in the same list.
int64_t SGatewaysimOrder::RefundedCents() const {
  int64_t cents = 0;
  for (const auto& refund : Refunds) cents += refund.Cents;
  return cents;
}

// With `keepDays` of 0 or less no order expires. `waitingQueries` is how many queries still find a
// waiting order waiting.
CGatewaysimOrderBook::CGatewaysimOrderBook(const IQorvClock& clock, int waitingQueries,
                                           double keepDays)
    : m_Clock(clock),
      m_WaitingQueries(waitingQueries),
      m_KeepDays(keepDays),
      // A random start keeps numbers apart from those of an earlier run in the same folder.
      m_Sequence(GatewaysimCrypto::RandomNumber() % 100000000000ULL) {}

// Loads the book from a file and rewrites that file in the same pass, leaving out expired orders.
// The results are gathered in locals and taken over only when both reading and writing succeeded;
// after a failure the book is empty and has no file.
bool CGatewaysimOrderBook::AttachFile(const std::string& file, std::string& error) {
  std::lock_guard guard(m_Lock);
  m_Filed = 0;
  m_Recent.clear();
  m_Changed.clear();
  // A file that cannot be read stays as it is: the book keeps no other.
  m_File.clear();
  if (!CQorvFileLib::FileExists(file)) {
    m_File = file;
    return true;
  }
  // Written again at once, one order a line, as later saves copy it; a file of an earlier layout
  // is read the same way.
  const double cut = Cut();
  std::deque<SGatewaysimOrder> recent;
  size_t kept = 0;
  std::string leaving;
  bool read = false;
  const bool written =
      CQorvFileLib::WriteFileAtomicInPieces(file, [&](const CQorvFileLib::CFileWriter& write) {
        OrderFile::CWriter out(write);
        read = OrderFile::ReadAll(
            file,
            [&](SGatewaysimOrder& order) {
              const std::string line = OrderFile::ToLine(order);
              // Expired orders are only collected here and reach the archive after the rewrite has
              // succeeded. One created exactly at the cut stays.
              if (order.Created < cut) {
                leaving += line + "\n";
                return true;
              }
              // This stops ReadAll without an error text, so the message about writing is filled
              // in below.
              if (!out.Add(line)) return false;
              ++kept;
              recent.push_back(std::move(order));
              // Bounds the memory used: only the newest orders stay, though all kept ones have
              // been written.
              if (recent.size() > kRecentOrders) recent.pop_front();
              return true;
            },
            error);
        return read && out.Finish();
      });
  if (!read || !written) {
    if (error.empty()) error = "The order file " + file + " cannot be written.";
    return false;
  }
  // Must be set before Archive runs, which derives the archive's name from it.
  m_File = file;
  m_Recent = std::move(recent);
  m_Filed = kept - m_Recent.size();
  Archive(leaving);
  return true;
}

// For example, "state/orders.json" gives "state/orders-archive.jsonl".
std::string CGatewaysimOrderBook::ArchiveFileOf(const std::string& file) {
  return CQorvFileLib::GetPathWithoutExtension(file) + "-archive.jsonl";
}

// Orders created before this time leave the book: at 45000.5 with 30 days to keep, the cut is
// 44970.5. Minus infinity is below any creation time, so nothing leaves.
double CGatewaysimOrderBook::Cut() const {
  if (m_KeepDays <= 0) return -std::numeric_limits<double>::infinity();
  return m_Clock.Now() - m_KeepDays;
}

// Finds the last order in the book that passes `test` and copies it to `order`, which stays
// untouched on a miss. The orders in memory come after all filed ones, so a hit there spares
// reading the file.
bool CGatewaysimOrderBook::Locate(const std::string& hint, const CTest& test, SPlace& place,
                                  SGatewaysimOrder& order) const {
  for (size_t i = m_Recent.size(); i-- > 0;) {
    if (!test(m_Recent[i])) continue;
    place = {false, i};
    order = m_Recent[i];
    return true;
  }
  bool found = false;
  ForEachFiledOrder(hint, [&](size_t index, SGatewaysimOrder candidate) {
    if (!test(candidate)) return;
    // The file runs from old to new: the last that passes is the newest.
    place = {true, index};
    order = std::move(candidate);
    found = true;
  });
  return found;
}

// Visits the filed orders in file order, parsing only lines that contain `hint`. The hint must
// therefore be text that each wanted order's line is sure to contain, or orders are missed.
void CGatewaysimOrderBook::ForEachFiledOrder(
    const std::string& hint,
    const std::function<void(size_t index, SGatewaysimOrder order)>& visit) const {
  if (m_Filed == 0) return;
  OrderFile::ForEachLine(m_File, [&](size_t index, std::string_view line) {
    // Lines from m_Filed on repeat orders that m_Recent holds, perhaps in a newer state.
    if (index >= m_Filed) return false;
    SGatewaysimOrder order;
    // An edited order replaces its outdated line and is passed on without the hint test, so
    // `visit` has to check what it gets.
    if (const auto changed = m_Changed.find(index); changed != m_Changed.end())
      order = changed->second;
    else if (line.find(hint) == std::string_view::npos || !OrderFile::FromLine(line, order))
      return true;
    visit(index, std::move(order));
    return true;
  });
}

bool CGatewaysimOrderBook::LocateKey(const std::string& gateway, const std::string& merchant,
                                     const SGatewaysimOrderKey& key, SPlace& place,
                                     SGatewaysimOrder& order) const {
  if (key.OutTradeNo.empty() && key.TradeNo.empty()) return false;
  // Either number would do as the hint, because Matches demands both when both are given.
  const std::string hint = key.OutTradeNo.empty()
                               ? OrderFile::MemberText("trade_no", key.TradeNo)
                               : OrderFile::MemberText("out_trade_no", key.OutTradeNo);
  return Locate(
      hint,
      [&](const SGatewaysimOrder& candidate) { return Matches(candidate, gateway, merchant, key); },
      place, order);
}

// Gives the stored order to edit. For a recent order the argument is ignored; for a filed one it
// becomes the entry in m_Changed. The place must come from a search under the same lock, and the
// reference must not be used after Save, which can remove the order and renumber the places.
SGatewaysimOrder& CGatewaysimOrderBook::Hold(const SPlace& place, SGatewaysimOrder order) {
  if (!place.Filed) return m_Recent[place.Index];
  return m_Changed[place.Index] = std::move(order);
}

// Rewrites the whole file: filed lines first, edited ones replaced, then the recent orders. The
// members are changed only after the write has succeeded, so a failed one loses no edit.
void CGatewaysimOrderBook::Save() {
  const double cut = Cut();
  const auto leaves = [cut](const SGatewaysimOrder& order) { return order.Created < cut; };
  // Without a file, expired orders are dropped without being archived, and m_Recent is not cut to
  // kRecentOrders.
  if (m_File.empty()) {
    std::erase_if(m_Recent, leaves);
    return;
  }
  std::string leaving;
  size_t keptFiled = 0;
  const auto fill = [&](const CQorvFileLib::CFileWriter& write) {
    OrderFile::CWriter out(write);
    bool written = true;
    // Returns whether the order stays in the book, not whether it was written; a failed write is
    // remembered in `written` and ends further output.
    const auto add = [&](std::string_view line, double created) {
      if (created < cut) {
        leaving.append(line).append("\n");
        return false;
      }
      written = written && out.Add(line);
      return true;
    };
    const auto copyFiled = [&](size_t index, std::string_view line) {
      if (index >= m_Filed) return false;
      // Declared out here because `line` may be pointed at its text and is used until the end of
      // the call.
      std::string changedLine;
      double created = 0;
      if (const auto changed = m_Changed.find(index); changed != m_Changed.end()) {
        changedLine = OrderFile::ToLine(changed->second);
        line = changedLine;
        created = changed->second.Created;
      } else if (!OrderFile::CreatedOf(line, created)) {
        // The cut is not below itself, so a line whose time cannot be read is not treated as
        // expired.
        created = cut;  // kept
      }
      if (add(line, created)) ++keptFiled;
      return written;
    };
    // A file gone from under the book takes its filed orders with it; one that is there but
    // cannot be read keeps them, and this save is dropped.
    if (m_Filed > 0 && !OrderFile::ForEachLine(m_File, copyFiled) &&
        CQorvFileLib::FileExists(m_File))
      return false;
    for (const auto& order : m_Recent) add(OrderFile::ToLine(order), order.Created);
    return written && out.Finish();
  };
  // A failed write keeps everything as it was; the next change tries again.
  if (!CQorvFileLib::WriteFileAtomicInPieces(m_File, fill)) return;
  // Leaving orders shift the line numbers, so the old indexes mean nothing in the new file.
  m_Changed.clear();
  std::erase_if(m_Recent, leaves);
  // Recent orders follow the filed ones in the file just written, so dropping the oldest from
  // memory turns it into the next filed line. With 7 filed, 6 recent and room for 5, one is
  // dropped and m_Filed becomes 8; its line has index 7.
  for (; m_Recent.size() > kRecentOrders; ++keptFiled) m_Recent.pop_front();
  m_Filed = keptFiled;
  Archive(leaving);
}

void CGatewaysimOrderBook::Archive(const std::string& lines) {
  m_Unarchived += lines;
  // With nothing to add, the archive is not even opened, so none is created.
  if (m_Unarchived.empty()) return;
  std::ofstream archive(ArchiveFileOf(m_File), std::ios::binary | std::ios::app);
  archive << m_Unarchived;
  // Lines the archive did not take are offered again with the next save.
  if (archive.flush()) m_Unarchived.clear();
}

// Records a new payment, or hands back the existing order when its number is already taken. Only a
// failed order may be paid again under the same number.
CGatewaysimOrderBook::EPay CGatewaysimOrderBook::Pay(SGatewaysimOrder& order) {
  std::lock_guard guard(m_Lock);
  SPlace place;
  SGatewaysimOrder existing;
  // Only the merchant's own number is compared, so a different trade number or time does not make
  // a repeated payment a new one.
  const bool exists =
      LocateKey(order.Gateway, order.Merchant, {order.OutTradeNo, "", ""}, place, existing);
  if (exists && existing.State != EGatewaysimOrderState::Failed) {
    order = existing;
    switch (existing.State) {
      case EGatewaysimOrderState::Paid:
        return EPay::AlreadyPaid;
      case EGatewaysimOrderState::Waiting:
        return EPay::InProgress;
      // Closed and reversed orders end up here.
      default:
        return EPay::AlreadyClosed;
    }
  }
  // Everything from here on overwrites what the caller put in these members.
  order.Outcome = GatewaysimOutcomeOf(order.PaymentCode);
  order.State = StateAfterPay(order.Outcome);
  order.Created = m_Clock.Now();
  order.PaidTime = order.State == EGatewaysimOrderState::Paid ? order.Created : 0;
  order.EndTime = order.State == EGatewaysimOrderState::Failed ? order.Created : 0;
  order.QueriesSeen = 0;
  order.Refunds.clear();
  // A retried order takes the place of the failed one, so its number is not in the book twice.
  if (exists)
    Hold(place, std::move(existing)) = order;
  else
    m_Recent.push_back(order);
  Save();
  return EPay::Made;
}

// Counts a query of a waiting order and settles it once the count passes m_WaitingQueries. With 2,
// the first and second query leave it waiting and the third pays or closes it; with 0, the first
// one does.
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
  SPlace place;
  if (!LocateKey(gateway, merchant, key, place, order)) return false;
  // A settled order is answered without rewriting the file.
  if (order.State != EGatewaysimOrderState::Waiting) return true;
  SGatewaysimOrder& held = Hold(place, order);
  Advance(held);
  order = held;  // before the save, which may let the held order go
  Save();
  return true;
}

// Unlike Query, this does not count as a query and changes nothing.
bool CGatewaysimOrderBook::Find(const std::string& gateway, const std::string& merchant,
                                const SGatewaysimOrderKey& key, SGatewaysimOrder& order) const {
  std::lock_guard guard(m_Lock);
  SPlace place;
  return LocateKey(gateway, merchant, key, place, order);
}

bool CGatewaysimOrderBook::FindByRefund(const std::string& gateway, const std::string& merchant,
                                        const std::string& requestNo, const std::string& txnTime,
                                        SGatewaysimOrder& order, SGatewaysimRefund& refund) const {
  std::lock_guard guard(m_Lock);
  SPlace place;
  const auto holds = [&](const SGatewaysimOrder& candidate) {
    return candidate.Gateway == gateway && candidate.Merchant == merchant &&
           RefundOf(candidate, requestNo, txnTime) != nullptr;
  };
  // The hint works on whole order lines because an order's refunds are written within its line.
  if (!Locate(OrderFile::MemberText("request_no", requestNo), holds, place, order)) return false;
  // Locate returns only an order that passed `holds`, so the refund is there.
  refund = *RefundOf(order, requestNo, txnTime);
  return true;
}

// Reverses an order. A paid one gets a refund entry over its full amount; a waiting, closed or
// failed one only changes state, and the answer is then Closed.
CGatewaysimOrderBook::ECancel CGatewaysimOrderBook::Cancel(const std::string& gateway,
                                                           const std::string& merchant,
                                                           const SGatewaysimOrderKey& key,
                                                           SGatewaysimRefund reversal,
                                                           SGatewaysimOrder& order) {
  std::lock_guard guard(m_Lock);
  SPlace place;
  if (!LocateKey(gateway, merchant, key, place, order)) return ECancel::NotFound;
  if (order.State == EGatewaysimOrderState::Reversed) return ECancel::AlreadyReversed;
  // A paid order with a refund is refused, as the full reversal below would give back more than
  // was paid.
  if (order.State == EGatewaysimOrderState::Paid && !order.Refunds.empty())
    return ECancel::Refunded;
  SGatewaysimOrder& held = Hold(place, order);
  const double now = m_Clock.Now();
  // Must be read before the state is overwritten, since the answer depends on it.
  const bool wasPaid = held.State == EGatewaysimOrderState::Paid;
  if (wasPaid) {
    reversal.Cents = held.TotalCents;
    reversal.Time = now;
    reversal.Reversal = true;
    held.Refunds.push_back(reversal);
  }
  held.State = EGatewaysimOrderState::Reversed;
  held.EndTime = now;
  order = held;
  Save();
  return wasPaid ? ECancel::Reversed : ECancel::Closed;
}

// Refunds part or all of a paid order. The order stays Paid even when nothing is left, and a
// further refund is then TooMuch.
CGatewaysimOrderBook::ERefund CGatewaysimOrderBook::Refund(const std::string& gateway,
                                                           const std::string& merchant,
                                                           const SGatewaysimOrderKey& key,
                                                           SGatewaysimRefund& refund,
                                                           SGatewaysimOrder& order) {
  std::lock_guard guard(m_Lock);
  SPlace place;
  if (!LocateKey(gateway, merchant, key, place, order)) return ERefund::NotFound;
  // Checked before the state and the amount, so that a repeated request gets its first result
  // again even if the order has been refunded in full since. The same number with another amount
  // is a conflict.
  for (const auto& earlier : order.Refunds) {
    if (earlier.RequestNo != refund.RequestNo) continue;
    if (earlier.Cents != refund.Cents) return ERefund::Conflict;
    refund = earlier;
    return ERefund::Repeated;
  }
  if (order.State != EGatewaysimOrderState::Paid) return ERefund::NotPaid;
  if (refund.Cents <= 0) return ERefund::Invalid;
  // Of 1000 cents with 300 refunded, 700 can still go back and 701 is too much.
  if (refund.Cents > order.TotalCents - order.RefundedCents()) return ERefund::TooMuch;
  refund.Time = m_Clock.Now();
  refund.Reversal = false;
  SGatewaysimOrder& held = Hold(place, order);
  held.Refunds.push_back(refund);
  // Copied before Save, after which `held` may no longer be valid.
  order = held;
  Save();
  return ERefund::Done;
}

// Lists the filed orders before the recent ones, which keeps the order of the book. The gateway is
// compared again because the hint is only a text match and edited orders skip it.
std::vector<SGatewaysimOrder> CGatewaysimOrderBook::Orders(const std::string& gateway) const {
  std::lock_guard guard(m_Lock);
  std::vector<SGatewaysimOrder> orders;
  const std::string hint = OrderFile::MemberText("gateway", gateway);
  ForEachFiledOrder(hint, [&](size_t, SGatewaysimOrder order) {
    if (order.Gateway == gateway) orders.push_back(std::move(order));
  });
  for (const auto& order : m_Recent)
    if (order.Gateway == gateway) orders.push_back(order);
  return orders;
}

// Edited filed orders count too, as they stay in memory until a save succeeds.
size_t CGatewaysimOrderBook::OrdersInMemory() const {
  std::lock_guard guard(m_Lock);
  return m_Recent.size() + m_Changed.size();
}
