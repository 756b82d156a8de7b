#include "foundation/Qorvserialstream.h"

#include "foundation/Qorvlocale.h"

#include <zlib.h>

#include <new>
#include <string_view>
#include <vector>

namespace {

constexpr uInt kChunk = 64 * 1024;

class CInflater {
 public:
  CInflater() { m_Ready = inflateInit(&m_Stream) == Z_OK; }
  ~CInflater() {
    if (m_Ready) inflateEnd(&m_Stream);
  }
  CInflater(const CInflater&) = delete;
  CInflater& operator=(const CInflater&) = delete;

  bool Run(std::string_view input, CQorvStream& target, std::string& error) {
    if (!m_Ready) return Fail(Z_MEM_ERROR, error);
    m_Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    m_Stream.avail_in = static_cast<uInt>(input.size());
    std::vector<Bytef> buffer(kChunk);
    Bytef* const chunk = buffer.data();
    for (;;) {
      m_Stream.next_out = chunk;
      m_Stream.avail_out = kChunk;
      const int result = inflate(&m_Stream, Z_NO_FLUSH);
      const uInt produced = kChunk - m_Stream.avail_out;
      if (produced > 0 && target.Write(chunk, produced) != produced)
        return Fail(Z_MEM_ERROR, error);
      if (result == Z_STREAM_END) return true;
      // With a fresh output chunk every round, Z_BUF_ERROR means the input ran out before
      // the stream's end marker.
      if (result == Z_BUF_ERROR) {
        error = Translate("CQorvSerializationStream->The compressed data is incomplete.");
        return false;
      }
      if (result != Z_OK) return Fail(result, error);
    }
  }

 private:
  bool Fail(int result, std::string& error) const {
    if (result == Z_MEM_ERROR)
      error = Translate("Memory not enough.");
    else
      error = m_Stream.msg ? m_Stream.msg : zError(result);
    return false;
  }

  z_stream m_Stream{};
  bool m_Ready = false;
};

}  // namespace

bool CQorvSerializationStream::Inflate(CQorvStream& target, std::string& error) const {
  target.Clear();
  bool inflated = false;
  try {
    CInflater inflater;
    inflated = inflater.Run(View(), target, error);
  } catch (const std::bad_alloc&) {
    error = Translate("Memory not enough.");
  }
  if (!inflated) {
    target.Clear();
    return false;
  }
  target.Seek(0, 0);
  return true;
}
