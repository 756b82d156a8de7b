/*
 * Gathers the raw bytes of print jobs and turns such bytes into readable lines. Written pieces
 * pile up in one buffer under a lock until EndJob takes the whole buffer and passes it to the
 * handler. Rendering shares nothing with that buffer: a fresh renderer walks the given bytes once,
 * collects text still in its code page, and decodes it into a finished line at a line feed, a feed
 * or cut command, or the end of the bytes.
 */
#include "pos/bills/TilloraReceiptPreview.h"

#include "foundation/Qorvstrings.h"

#include <algorithm>
#include <utility>

namespace {

constexpr char kEsc = 0x1B;
constexpr char kFs = 0x1C;
constexpr char kGs = 0x1D;
constexpr const char* kCutLine = "✂ - - - - - - - - - - - - - - - - - - - -";

// A command the preview understands: its first two bytes, its length (0: GS V, whose length
// depends on its mode) and what it prints.
struct CReceiptCommand {
  char First;
  char Second;
  size_t Length;
  enum class EShows { Nothing, Feed, Cut } Shows;
};

constexpr CReceiptCommand kCommands[] = {
    {kEsc, '@', 2, CReceiptCommand::EShows::Nothing},  // init
    {kFs, '&', 2, CReceiptCommand::EShows::Nothing},   // Chinese character mode
    {kFs, '.', 2, CReceiptCommand::EShows::Nothing},   // end of Chinese character mode
    {kGs, '!', 3, CReceiptCommand::EShows::Nothing},   // character size
    {kEsc, '!', 3, CReceiptCommand::EShows::Nothing},  // print mode
    {kEsc, 'd', 3, CReceiptCommand::EShows::Feed},     // print and feed n lines
    {kEsc, 'i', 2, CReceiptCommand::EShows::Cut},      // full cut
    {kEsc, 'm', 2, CReceiptCommand::EShows::Cut},      // partial cut
    {kGs, 'V', 0, CReceiptCommand::EShows::Cut},       // cut, with a feed in modes 65 and 66
};

// Converts one byte at a time so that a space can stand between them, as in "1B 70".
std::string Hex(std::string_view bytes) {
  std::string hex;
  for (const char byte : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += CQorvStrings::BytesToHex(std::string_view(&byte, 1));
  }
  return hex;
}

class CReceiptRenderer {
 public:
  explicit CReceiptRenderer(int codePage) : m_CodePage(codePage) {}

  std::vector<std::string> Render(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      const char byte = bytes[at];
      if (byte == kEsc || byte == kFs || byte == kGs) {
        // Command gets at least one byte here and returns at least 1, so the loop moves on even
        // when the bytes end inside a command.
        at += Command(bytes.substr(at));
      } else if (byte == '\n') {
        EndLine();
        ++at;
      } else if (byte == '\r') {
        ++at;
      } else if (static_cast<unsigned char>(byte) < 0x20) {
        // Without the cast to unsigned, a signed char would make the lead byte of a Chinese
        // character, such as 0xD6, negative and pass it off as a control byte.
        m_Text += "[" + Hex(bytes.substr(at, 1)) + "]";
        ++at;
      } else {
        m_Text += byte;
        ++at;
      }
    }
    // Text without a closing line feed still becomes a line; after a final line feed m_Text is
    // empty and no extra line appears.
    if (!m_Text.empty()) EndLine();
    return std::move(m_Lines);
  }

 private:
  // Shows the command at the start of `bytes`; returns its length.
  size_t Command(std::string_view bytes) {
    for (const CReceiptCommand& command : kCommands) {
      if (bytes.size() < 2 || bytes[0] != command.First || bytes[1] != command.Second) continue;
      size_t length = command.Length;
      // GS V 66 n is four bytes long, GS V 0 only three. The clamp below keeps the length within
      // what is left of the bytes.
      if (length == 0) length = bytes.size() > 2 && (bytes[2] == 'A' || bytes[2] == 'B') ? 4 : 3;
      length = std::min(length, bytes.size());
      if (command.Shows == CReceiptCommand::EShows::Feed) {
        FlushText();
        // "AB" followed by ESC d 3 gives the line "AB" and three empty ones. A count of 0 only
        // ends the pending text, and a command whose count byte is missing feeds one line.
        const int lines = length == 3 ? static_cast<unsigned char>(bytes[2]) : 1;
        for (int line = 0; line < lines; ++line) m_Lines.emplace_back();
      } else if (command.Shows == CReceiptCommand::EShows::Cut) {
        FlushText();
        m_Lines.emplace_back(kCutLine);
      }
      return length;
    }
    // The length of an unlisted command is unknown, so the marker takes two bytes at most and
    // whatever follows is read as ordinary input.
    const size_t length = std::min<size_t>(2, bytes.size());
    m_Text += "[" + Hex(bytes.substr(0, length)) + "]";
    return length;
  }

  void FlushText() {
    if (!m_Text.empty()) EndLine();
  }

  void EndLine() {
    std::string line;
    // Decoding waits for the whole line so that a double-byte character is not split. If it fails,
    // the undecoded bytes become the line.
    if (!CQorvStrings::FromCodePage(m_CodePage, m_Text, line)) line = m_Text;
    m_Lines.push_back(std::move(line));
    m_Text.clear();
  }

  const int m_CodePage;
  std::string m_Text;
  std::vector<std::string> m_Lines;
};

}  // namespace

bool CTilloraReceiptPreview::WriteRaw(const std::string&, const std::string&,
                                      std::string_view bytes) {
  const std::lock_guard<std::mutex> hold(m_Lock);
  m_Job.append(bytes);
  return true;
}

void CTilloraReceiptPreview::EndJob() {
  std::string job;
  std::function<void(const std::string& bytes)> onJob;
  {
    const std::lock_guard<std::mutex> hold(m_Lock);
    job.swap(m_Job);
    onJob = m_OnJob;
  }
  // Called after the lock is released, so the handler may itself print or call SetOnJob without a
  // deadlock. Without a handler the job's bytes are dropped.
  if (!job.empty() && onJob) onJob(job);
}

void CTilloraReceiptPreview::SetOnJob(std::function<void(const std::string& bytes)> onJob) {
  const std::lock_guard<std::mutex> hold(m_Lock);
  m_OnJob = std::move(onJob);
}

std::vector<std::string> RenderReceiptLines(std::string_view bytes, int codePage) {
  return CReceiptRenderer(codePage).Render(bytes);
}
