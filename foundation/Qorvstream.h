#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A growable memory buffer with a read position. Writes happen at the end (position equal to
// size), which is how every serializer uses it. The first allocation takes at least 4096
// bytes; later growth adds a third of the capacity (at least 4096) or what is missing.
class CQorvStream {
 public:
  CQorvStream() = default;
  virtual ~CQorvStream();
  CQorvStream(const CQorvStream&) = delete;
  CQorvStream& operator=(const CQorvStream&) = delete;

  // Frees the buffer; capacity, size and position become 0.
  void Clear();
  // Returns the bytes written: 0 when growing fails.
  uint32_t Write(const void* bytes, uint32_t count);
  uint32_t Read(void* buffer, uint32_t count);
  // Origin 0: from the start; 1: from the position; 2: size - offset - 1. Clamped to the size.
  bool Seek(int64_t offset, int origin);
  bool SetSize(uint32_t size);

  // One line of at most max - 1 bytes ending at CR, LF or CR LF (and a zero byte when
  // `stopAtZero`). A line read from position 0 loses a UTF-8 byte-order mark. The bytes are
  // UTF-8, except that a line that kept a zero byte is read as UTF-16LE. False at the end.
  bool ReadLine(bool stopAtZero, std::string& line, uint32_t max);
  // The same with `delimiter` as the only terminator (and a zero byte).
  bool ReadRecord(char delimiter, std::string& record, uint32_t max);
  // ReadLine returning the raw bytes.
  bool ReadAnsiLine(std::string& line, uint32_t max);

  bool WriteWide(std::string_view text);
  bool WriteAnsi(std::string_view text);
  bool WriteUtf8(std::string_view text);
  bool WriteBytes(std::string_view bytes);
  bool CopyFrom(const CQorvStream& other);

  std::string ToText() const;
  std::string ToAnsi() const;
  std::string_view View() const;

  bool LoadFromFile(const std::string& path);
  bool SaveToFile(const std::string& path, bool byteOrderMark) const;

  const uint8_t* GetData() const { return m_Data; }
  uint32_t GetCapacity() const { return m_Capacity; }
  uint32_t GetSize() const { return m_Size; }
  uint32_t GetPosition() const { return m_Position; }

 private:
  bool Reserve(uint64_t needed);
  // Raw bytes of one line or record; `terminators` ends it, so does a zero byte when
  // `stopAtZero`. Sets `keptZero` when a zero byte stayed in the bytes.
  bool ReadTerminated(std::string_view terminators, bool stopAtZero, std::string& bytes,
                      uint32_t max, bool& keptZero);

  uint8_t* m_Data = nullptr;
  uint32_t m_Capacity = 0;
  uint32_t m_Size = 0;
  uint32_t m_Position = 0;
};
