#pragma once

#include <cstdint>
#include <string>

// Tells a payment-code scanner from a cashier at the keyboard: a scanner types a key every 2 to
// 10 ms and ends the code with Enter, CR LF or Tab; nobody types that fast. Fed with the keys
// of one edit and the time each arrived.
class CTilloraScanDetector {
 public:
  // Keys further apart than this start a new burst.
  static constexpr uint64_t kScannerKeyGapMs = 30;
  static constexpr size_t kShortestCode = 16;
  static constexpr size_t kLongestCode = 24;

  enum class EEnd { None, Code, Trailing };

  // A character typed at `ms`; `textBefore` is what the edit held before it.
  void Typed(char character, const std::string& textBefore, uint64_t ms);
  // Any other key.
  void Reset();
  // An ending key (Enter or Tab) at `ms`: Code when it ends a burst of 16 to 24 digits, Trailing
  // for the second key of such an ending (the LF of CR LF), None otherwise.
  EEnd End(uint64_t ms);
  // What the edit held before the burst that End called a code.
  const std::string& TextBefore() const { return m_TextBefore; }

 private:
  std::string m_Burst;
  std::string m_TextBefore;
  uint64_t m_LastKeyMs = 0;
  bool m_CodeEnded = false;
  uint64_t m_CodeEndedMs = 0;
};
