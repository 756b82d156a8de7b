#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// What the head office's sender last found, for the status strip: any thread reads a copy
// (Get, Text) while the sender's thread writes it.
enum class ETilloraHeadOfficeState {
  // No head office in the options, or the sender has not finished a pass yet.
  Off,
  // Every bill the till has recorded is at the head office.
  Sent,
  // Bills wait: the head office cannot be reached or failed (Reason says why), or the sender
  // is still catching up (no Reason).
  Waiting,
  // The head office refuses this till (Reason says why); nothing is sent.
  Refused,
};

struct CTilloraHeadOfficeReport {
  ETilloraHeadOfficeState State = ETilloraHeadOfficeState::Off;
  // Bills not yet at the head office, and when the oldest of them was queued.
  int64_t Waiting = 0;
  double WaitingSince = 0;
  std::string Reason;
  // When the head office last committed a batch; 0 before the first.
  double LastSent = 0;
};

class CTilloraHeadOfficeStatus {
 public:
  CTilloraHeadOfficeReport Get() const;
  void Set(CTilloraHeadOfficeReport report);
  // The translated line for the status strip: "Head office: all sent", "Head office: 3 waiting
  // since 10:02" (with the reason after it when there is one), "Head office refused: <reason>";
  // empty when the state is Off.
  std::string Text() const;

 private:
  mutable std::mutex m_Lock;
  CTilloraHeadOfficeReport m_Report;  // guarded by m_Lock
};
