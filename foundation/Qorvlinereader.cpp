#include "foundation/Qorvlinereader.h"

CQorvLineReader::CQorvLineReader(std::string_view text) : m_Text(text), m_NextLf(text.find('\n')) {}

bool CQorvLineReader::Next(std::string_view& line) {
  if (m_Start >= m_Text.size()) return false;
  // One search for LF serves every CR-ended line before it, so text with CR line ends or with
  // none is still read in one pass.
  if (m_NextLf != std::string_view::npos && m_NextLf < m_Start)
    m_NextLf = m_Text.find('\n', m_Start);
  const size_t limit = m_NextLf == std::string_view::npos ? m_Text.size() : m_NextLf;
  const size_t cr = m_Text.substr(0, limit).find('\r', m_Start);
  const size_t end = cr == std::string_view::npos ? limit : cr;
  line = m_Text.substr(m_Start, end - m_Start);
  const bool crLf = cr != std::string_view::npos && cr + 1 == m_NextLf;
  m_Start = end + (crLf ? 2 : 1);
  return true;
}
