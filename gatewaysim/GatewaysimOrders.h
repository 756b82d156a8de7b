#pragma once

#include "foundation/Qorvsystem.h"
#include "gatewaysim/GatewaysimOutcome.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

enum class EGatewaysimOrderState { Waiting, Paid, Closed, Failed, Reversed };

// One refund of a paid order, or the reversal that gave all of it back.
struct SGatewaysimRefund {
  std::string RequestNo;  // the merchant's number for the refund
  std::string RefundId;   // the gateway's number for it
  std::string TxnTime;    // send time of the request where the protocol keys on it
  std::string Reason;
  int64_t Cents = 0;
  double Time = 0;
  bool Reversal = false;
};

// Money is held in cents, as the gateways count it.
struct SGatewaysimOrder {
  std::string Gateway;   // "Alipay", "Weixin" or "Unionpay"
  std::string Merchant;  // the app id, merchant id or merId the order was made under
  std::string OutTradeNo;
  std::string TradeNo;
  std::string PaymentCode;
  std::string Subject;
  std::string StoreId;
  std::string TerminalId;
  std::string OperatorId;
  std::string Attach;   // data the merchant asked to get back
  std::string TxnTime;  // send time of the pay request where the protocol keys on it
  int64_t TotalCents = 0;
  EGatewaysimOutcome Outcome = EGatewaysimOutcome::PaidAtOnce;
  EGatewaysimOrderState State = EGatewaysimOrderState::Waiting;
  int QueriesSeen = 0;
  double Created = 0;
  double PaidTime = 0;  // 0 while unpaid
  double EndTime = 0;   // when it was closed, failed or reversed
  std::vector<SGatewaysimRefund> Refunds;

  int64_t RefundedCents() const;
  bool FullyRefunded() const {
    return State == EGatewaysimOrderState::Paid && RefundedCents() >= TotalCents;
  }
};

// Finds an order by any of its non-empty numbers; every given number must match.
struct SGatewaysimOrderKey {
  std::string OutTradeNo;
  std::string TradeNo;
  std::string TxnTime;
};

// The orders of all three gateways with their state changes. Thread-safe: every call takes the
// book's lock, and callers get copies. When a file is attached, every change is written to it,
// and only the newest orders stay in memory as well: a call about an older one reads it from the
// file, so that a day of thousands of payments costs no memory. A book with a kept span holds
// only the orders made within it, so that a simulator running for weeks stays small: older
// orders leave it (for the archive file beside its file, one JSON object a line), and no call
// finds them any more.
class CGatewaysimOrderBook {
 public:
  enum class EPay { Made, AlreadyPaid, AlreadyClosed, InProgress };
  enum class ECancel { Closed, Reversed, AlreadyReversed, NotFound, Refunded };
  enum class ERefund { Done, Repeated, Conflict, NotFound, NotPaid, TooMuch, Invalid };

  // `waitingQueries`: how many queries a waiting order answers "waiting" before it moves on.
  // `keepDays`: the kept span; 0 keeps every order.
  CGatewaysimOrderBook(const IQorvClock& clock, int waitingQueries, double keepDays = 0);

  // Loads the orders kept in `file` (when it exists) and keeps every later change there.
  bool AttachFile(const std::string& file, std::string& error);
  // The archive of the orders that left the book: "orders.json" gives "orders-archive.jsonl".
  static std::string ArchiveFileOf(const std::string& file);

  // A number that no earlier call of this book returned, for the gateways' own numbers.
  uint64_t NextSequence() { return ++m_Sequence; }
  double Now() const { return m_Clock.Now(); }

  // Makes `order` (Gateway, Merchant, OutTradeNo, TradeNo, amounts and texts filled) with the
  // state its outcome gives; an earlier failed order under the same number is replaced. On
  // `Made` and on every refusal `order` receives the stored order.
  EPay Pay(SGatewaysimOrder& order);
  // A query: a waiting order counts it and may move on. False when no order matches.
  bool Query(const std::string& gateway, const std::string& merchant,
             const SGatewaysimOrderKey& key, SGatewaysimOrder& order);
  // Looks without counting a query.
  bool Find(const std::string& gateway, const std::string& merchant, const SGatewaysimOrderKey& key,
            SGatewaysimOrder& order) const;
  // Finds the order that holds the refund with this request number (and send time when given).
  bool FindByRefund(const std::string& gateway, const std::string& merchant,
                    const std::string& requestNo, const std::string& txnTime,
                    SGatewaysimOrder& order, SGatewaysimRefund& refund) const;
  // Cancels: an unpaid order is closed, a paid one without refunds is given back in full
  // (`reversal` describes that give-back; its amount is set here).
  ECancel Cancel(const std::string& gateway, const std::string& merchant,
                 const SGatewaysimOrderKey& key, SGatewaysimRefund reversal,
                 SGatewaysimOrder& order);
  // Refunds part of a paid order. A request number seen before gives that refund back again.
  ERefund Refund(const std::string& gateway, const std::string& merchant,
                 const SGatewaysimOrderKey& key, SGatewaysimRefund& refund,
                 SGatewaysimOrder& order);
  // Copies of the orders of one gateway, oldest first.
  std::vector<SGatewaysimOrder> Orders(const std::string& gateway) const;
  // How many orders the book holds in memory.
  size_t OrdersInMemory() const;

  // The most orders kept in memory beside a file.
  static constexpr size_t kRecentOrders = 200;

 private:
  // Where an order is: the n-th of the recent orders, or the n-th order of the file.
  struct SPlace {
    bool Filed = false;
    size_t Index = 0;
  };
  using CTest = std::function<bool(const SGatewaysimOrder& order)>;

  // Each filed order, oldest first, as the book holds it: changed ones as changed. Lines without
  // `hint` are passed over unread.
  void ForEachFiledOrder(
      const std::string& hint,
      const std::function<void(size_t index, SGatewaysimOrder order)>& visit) const;
  // The order that passes `test`, newest first. `hint` is text that the file line of every
  // order passing the test holds.
  bool Locate(const std::string& hint, const CTest& test, SPlace& place,
              SGatewaysimOrder& order) const;
  bool LocateKey(const std::string& gateway, const std::string& merchant,
                 const SGatewaysimOrderKey& key, SPlace& place, SGatewaysimOrder& order) const;
  // The order at `place`, to change: a filed one is held in memory until it is saved.
  SGatewaysimOrder& Hold(const SPlace& place, SGatewaysimOrder order);
  // Counts a query of a waiting order; true when the order changed.
  bool Advance(SGatewaysimOrder& order);
  // Orders made before this time leave the book.
  double Cut() const;
  // Writes the book to its file (the filed orders copied line by line, the changed and the
  // recent ones written afresh), leaving out the orders past the span, then trims the recent
  // orders. Without a file only the orders past the span go.
  void Save();
  void Archive(const std::string& lines);

  const IQorvClock& m_Clock;
  const int m_WaitingQueries;
  const double m_KeepDays;
  std::atomic<uint64_t> m_Sequence;
  mutable std::mutex m_Lock;
  // Guarded by m_Lock: the file holds m_Filed orders and then the recent ones.
  std::string m_File;
  size_t m_Filed = 0;
  // A deque grows a piece at a time; a vector moves all of it to a block twice its size.
  std::deque<SGatewaysimOrder> m_Recent;
  // Filed orders changed since the last save, by their place in the file.
  std::map<size_t, SGatewaysimOrder> m_Changed;
  // Lines the archive did not take yet.
  std::string m_Unarchived;
};
