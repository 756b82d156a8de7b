/*
 * Gathers digits that follow one another within 30 ms into a burst, and judges it by length and
 * age when an ending key comes.
 */
#include "pos/trade/TilloraScanDetector.h"

void CTilloraScanDetector::Typed(char character, const std::string& textBefore, uint64_t ms) {
  m_CodeEnded = false;
  if (character < '0' || character > '9') {
    Reset();
    return;
  }
  if (m_Burst.empty() || ms - m_LastKeyMs > kScannerKeyGapMs) {
    m_Burst.clear();
    m_TextBefore = textBefore;
  }
  m_Burst += character;
  m_LastKeyMs = ms;
}

void CTilloraScanDetector::Reset() {
  m_Burst.clear();
  m_CodeEnded = false;
}

CTilloraScanDetector::EEnd CTilloraScanDetector::End(uint64_t ms) {
  // After a code ended at 100 ms, a key at 104 ms is Trailing; a third finds flag and burst
  // cleared: None.
  if (m_CodeEnded && ms - m_CodeEndedMs <= kScannerKeyGapMs) {
    m_CodeEnded = false;
    return EEnd::Trailing;
  }
  const bool code = !m_Burst.empty() && ms - m_LastKeyMs <= kScannerKeyGapMs &&
                    m_Burst.size() >= kShortestCode && m_Burst.size() <= kLongestCode;
  m_Burst.clear();
  m_CodeEnded = code;
  m_CodeEndedMs = ms;
  return code ? EEnd::Code : EEnd::None;
}
