#include "foundation/Qorvstream.h"

#include "foundation/Qorvstrings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

constexpr uint32_t kMinimumGrowth = 4096;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

CQorvStream::~CQorvStream() {
  Clear();
}

void CQorvStream::Clear() {
  std::free(m_Data);
  m_Data = nullptr;
  m_Capacity = m_Size = m_Position = 0;
}

bool CQorvStream::Reserve(uint64_t needed) {
  if (needed <= m_Capacity) return true;
  if (needed > UINT32_MAX) return false;
  uint64_t capacity;
  if (m_Capacity == 0) {
    capacity = std::max<uint64_t>(needed, kMinimumGrowth);
  } else {
    uint64_t step = m_Capacity / 3;
    if (step <= kMinimumGrowth) step = kMinimumGrowth;
    capacity = m_Capacity + std::max<uint64_t>(step, needed - m_Capacity);
  }
  capacity = std::min<uint64_t>(capacity, UINT32_MAX);
  auto* data = static_cast<uint8_t*>(std::realloc(m_Data, capacity));
  if (!data) return false;
  m_Data = data;
  m_Capacity = static_cast<uint32_t>(capacity);
  return true;
}

uint32_t CQorvStream::Write(const void* bytes, uint32_t count) {
  if (count == 0) return 0;
  if (!Reserve(static_cast<uint64_t>(m_Position) + count)) return 0;
  std::memcpy(m_Data + m_Position, bytes, count);
  m_Position += count;
  m_Size = std::max(m_Size, m_Position);
  return count;
}

uint32_t CQorvStream::Read(void* buffer, uint32_t count) {
  const uint32_t available = m_Position < m_Size ? m_Size - m_Position : 0;
  const uint32_t n = std::min(count, available);
  if (n == 0) return 0;
  std::memcpy(buffer, m_Data + m_Position, n);
  m_Position += n;
  return n;
}

bool CQorvStream::Seek(int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = static_cast<int64_t>(m_Position) + offset;
      break;
    case 2:
      target = static_cast<int64_t>(m_Size) - offset - 1;
      break;
    default:
      return false;
  }
  m_Position = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, m_Size));
  return true;
}

bool CQorvStream::SetSize(uint32_t size) {
  if (!Reserve(size)) return false;
  m_Size = size;
  m_Position = std::min(m_Position, m_Size);
  return true;
}

bool CQorvStream::ReadTerminated(std::string_view terminators, bool stopAtZero, std::string& bytes,
                                 uint32_t max, bool& keptZero) {
  bytes.clear();
  keptZero = false;
  if (m_Position >= m_Size) return false;
  const bool atStart = m_Position == 0;
  const uint32_t limit = max > 0 ? max - 1 : 0;
  while (m_Position < m_Size && bytes.size() < limit) {
    const char c = static_cast<char>(m_Data[m_Position]);
    if (c == '\0' && stopAtZero) {
      ++m_Position;
      break;
    }
    if (terminators.find(c) != std::string_view::npos && c != '\0') {
      ++m_Position;
      // CR LF is one terminator.
      if (c == '\r' && terminators.find('\n') != std::string_view::npos && m_Position < m_Size &&
          m_Data[m_Position] == '\n')
        ++m_Position;
      break;
    }
    keptZero = keptZero || c == '\0';
    bytes += c;
    ++m_Position;
  }
  if (atStart && bytes.starts_with(kByteOrderMark)) bytes.erase(0, kByteOrderMark.size());
  return true;
}

namespace {

std::string DecodeLine(const std::string& bytes, bool keptZero) {
  if (!keptZero) return CQorvStrings::FromUtf8(bytes);
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                   (static_cast<uint8_t>(bytes[i + 1]) << 8));
  return CQorvStrings::FromUtf16(units);
}

}  // namespace

bool CQorvStream::ReadLine(bool stopAtZero, std::string& line, uint32_t max) {
  std::string bytes;
  bool keptZero = false;
  if (!ReadTerminated("\r\n", stopAtZero, bytes, max, keptZero)) {
    line.clear();
    return false;
  }
  line = DecodeLine(bytes, keptZero);
  return true;
}

bool CQorvStream::ReadRecord(char delimiter, std::string& record, uint32_t max) {
  std::string bytes;
  bool keptZero = false;
  if (!ReadTerminated(std::string_view(&delimiter, 1), true, bytes, max, keptZero)) {
    record.clear();
    return false;
  }
  record = CQorvStrings::FromUtf8(bytes);
  return true;
}

bool CQorvStream::ReadAnsiLine(std::string& line, uint32_t max) {
  bool keptZero = false;
  return ReadTerminated("\r\n", true, line, max, keptZero);
}

bool CQorvStream::WriteBytes(std::string_view bytes) {
  return bytes.empty() || Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
}

bool CQorvStream::WriteWide(std::string_view text) {
  std::string bytes;
  for (const char16_t unit : CQorvStrings::ToUtf16(text)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return WriteBytes(bytes);
}

bool CQorvStream::WriteAnsi(std::string_view text) {
  std::string bytes;
  return CQorvStrings::ToCodePage(CQorvStrings::kAnsiCodePage, text, bytes) && WriteBytes(bytes);
}

bool CQorvStream::WriteUtf8(std::string_view text) {
  return WriteBytes(CQorvStrings::FromUtf8(text));
}

bool CQorvStream::CopyFrom(const CQorvStream& other) {
  if (&other == this) return true;
  Clear();
  return WriteBytes(other.View());
}

std::string_view CQorvStream::View() const {
  return m_Size ? std::string_view(reinterpret_cast<const char*>(m_Data), m_Size)
                : std::string_view();
}

std::string CQorvStream::ToText() const {
  return CQorvStrings::FromUtf8(View());
}

std::string CQorvStream::ToAnsi() const {
  return std::string(View());
}

bool CQorvStream::LoadFromFile(const std::string& path) {
  Clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0 || length > UINT32_MAX) return false;
  in.seekg(0, std::ios::beg);
  if (length == 0) return true;
  if (!SetSize(static_cast<uint32_t>(length))) return false;
  in.read(reinterpret_cast<char*>(m_Data), length);
  if (in.gcount() != length) {
    Clear();
    return false;
  }
  return true;
}

bool CQorvStream::SaveToFile(const std::string& path, bool byteOrderMark) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  if (byteOrderMark) out.write(kByteOrderMark.data(), kByteOrderMark.size());
  const std::string_view content = View();
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.flush();
  return static_cast<bool>(out);
}
