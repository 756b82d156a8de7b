/*
 * Asks a gateway about one order until it is paid, the minute is over or a stop is requested, then
 * posts the outcome to the main loop. Execute alternates QueryPaid and Wait; QueryPaid merges
 * replies into the thread's own bill, while Wait also feeds the progress counters. The gateway,
 * clock and progress are held by reference and must outlive the thread.
 */
#include "pos/trade/ThreadCheckOrderStatus.h"

#include "foundation/Qorvmainloop.h"

#include <utility>

namespace {

constexpr unsigned kStepMs = 100;
constexpr int kStepsBetweenQueries = 50;

}  // namespace

CThreadCheckOrderStatus::CThreadCheckOrderStatus(COnlinePay& gateway, const CPayBillItem& bill,
                                                 const IQorvClock& clock,
                                                 CTilloraPollProgress& progress, CSleep sleep,
                                                 CDeliver deliver, std::weak_ptr<void> alive)
    : m_Gateway(gateway),
      m_Bill(bill),
      m_Clock(clock),
      m_Progress(progress),
      m_Sleep(std::move(sleep)),
      m_Deliver(std::move(deliver)),
      m_Alive(std::move(alive)) {
  SetName("CheckOrderStatus");
}

CThreadCheckOrderStatus::~CThreadCheckOrderStatus() {
  // Stops here, while the members Execute uses still exist; a base destructor would run after they
  // are gone.
  CancelAndWait();
}

void CThreadCheckOrderStatus::Execute() {
  const uint64_t start = m_Clock.Milliseconds();
  m_Progress.Elapsed.Set(0);
  m_Progress.Timeout.Set(kTimeoutMs);
  int32_t state = kPayTradeFailed;
  while (!IsCancelled()) {
    if (QueryPaid()) {
      state = kPayTradePaid;
      break;
    }
    if (m_Clock.Milliseconds() - start > kTimeoutMs) break;
    if (!Wait(start)) {
      // Once more right after the minute, unless a stop was asked for.
      if (!IsCancelled() && QueryPaid()) state = kPayTradePaid;
      break;
    }
  }
  m_Done = true;
  // The lambda captures copies and not `this`, so it can run after the thread object is destroyed.
  // A cancelled poll posts too.
  QorvMainLoop().Post([alive = m_Alive, deliver = m_Deliver, state, bill = m_Bill] {
    if (!alive.expired() && deliver) deliver(state, bill);
  });
}

bool CThreadCheckOrderStatus::QueryPaid() {
  CQorvKeyValueContainer response;
  std::string error;
  int32_t state = kPayTradeFailed;
  // The bill holds the trade time the order was recorded with.
  const double tradeTime = m_Bill.TradeTime;
  const std::string sheetNo = m_Bill.SheetNo;
  // A failed query counts as not paid, so polling goes on.
  if (!m_Gateway.QueryOrder(sheetNo, response, error, state, tradeTime)) return false;
  m_Gateway.FillBillFromPay(response, m_Bill);
  // A reply without them must not lose what the order is found by.
  if (m_Bill.TradeTime == 0) m_Bill.TradeTime = tradeTime;
  if (m_Bill.SheetNo.empty()) m_Bill.SheetNo = sheetNo;
  return state == kPayTradePaid;
}

bool CThreadCheckOrderStatus::Wait(uint64_t start) {
  for (int step = 0; step < kStepsBetweenQueries; ++step) {
    m_Sleep(kStepMs);
    const uint64_t elapsed = m_Clock.Milliseconds() - start;
    // Capped for the bar: 60080 ms elapsed shows as 60000, then ends the wait.
    m_Progress.Elapsed.Set(static_cast<int32_t>(std::min<uint64_t>(elapsed, kTimeoutMs)));
    if (elapsed > kTimeoutMs || IsCancelled()) return false;
  }
  return true;
}
