#include "printing/Qorvposprint.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvinifile.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlock.h"
#include "foundation/Qorvstrings.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

namespace {

constexpr uint32_t kRetryWindowMilliseconds = 1000;

// One lock for every job of the process, so the bytes of two copies never interleave.
CQorvLock& PrinterLock() {
  static CQorvLock lock;
  return lock;
}

std::string WithoutLineBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

}  // namespace

bool CQorvPosPinterSettings::Load(CQorvIniFile& file, const std::string& section) {
  Section = section;
  Name = file.ReadString(section, "Name", "");
  BigFontStartCommand = file.ReadString(section, "BigFontStartCommand", "");
  BigFontEndCommand = file.ReadString(section, "BigFontEndCommand", "");
  MaxWidthChars = file.ReadInt(section, "MaxWidthChars", MaxWidthChars);
  PrintInitCommand = file.ReadString(section, "PrintInitCommand", "");
  PrintEndCommand = file.ReadString(section, "PrintEndCommand", "");
  PaperHeadLineFeedCount = file.ReadInt(section, "PaperHeadLineFeedCount", PaperHeadLineFeedCount);
  PaperEndLineFeedCount = file.ReadInt(section, "PaperEndLineFeedCount", PaperEndLineFeedCount);
  SupportCashBoxCommand = file.ReadBool(section, "SupportCashBoxCommand", SupportCashBoxCommand);
  CashBoxOpenCommand = file.ReadString(section, "CashBoxOpenCommand", "");
  CashBoxCloseCommand = file.ReadString(section, "CashBoxCloseCommand", "");
  SupportCutPaper = file.ReadBool(section, "SupportCutPaper", SupportCutPaper);
  CutPaperCommand = file.ReadString(section, "CutPaperCommand", "");
  AntiWisePrint = file.ReadBool(section, "AntiWisePrint", AntiWisePrint);
  PrinterEmptyLineOmitted =
      file.ReadBool(section, "PrinterEmptyLineOmitted", PrinterEmptyLineOmitted);
  return true;
}

bool LoadPosPrinterModels(CQorvIniFile& file, CQorvArray<CQorvPosPinterSettings>& models,
                          std::string& error) {
  models.FreeAll();
  try {
    std::vector<std::string> sections;
    file.ReadSections(sections, "Name");
    for (const auto& section : sections) {
      auto model = std::make_unique<CQorvPosPinterSettings>();
      if (!models.Add(model.get())) throw std::bad_alloc();
      model.release()->Load(file, section);
    }
    return true;
  } catch (const std::bad_alloc&) {
    models.FreeAll();
    error = Translate("Memory not enough.");
    return false;
  }
}

std::string GetPosPrinterModelFileName() {
  return GetAppRootDir("others", true) + "printers_" + CQorvLocale::GetLanguage() + ".ini";
}

CQorvPosPrint::CQorvPosPrint(IQorvRawSpooler& spooler, const IQorvClock& clock)
    : m_Spooler(spooler), m_Clock(clock) {}

CQorvPosPrint::~CQorvPosPrint() {
  Close();
}

bool CQorvPosPrint::OpenPrinter(const std::string& printerName, std::string& error) {
  Close();
  m_CodePage = CQorvLocale::GetLanguageCodePage();
  if (printerName.empty()) {
    error = Translate("CQorvPosPrint->No printer name assigned.");
    return false;
  }
  m_UseSystemPrinter = true;
  m_PrinterName = printerName;
  return true;
}

bool CQorvPosPrint::OpenPort(const CQorvSerialCommSettings& settings, std::string& error) {
  error.clear();
  Close();
  if (m_SerialComm.Open(settings, true, false, true)) return true;
  error =
      TranslateFormat("CQorvPosPrint->Can't open printer port \"%s\",the error message is \"%s\".",
                      settings.GetPortName(), WithoutLineBreaks(m_SerialComm.GetLastErrorText()));
  return false;
}

bool CQorvPosPrint::Close() {
  if (m_UseSystemPrinter) {
    m_UseSystemPrinter = false;
    m_PrinterName.clear();
  } else {
    m_SerialComm.Close();
  }
  return true;
}

bool CQorvPosPrint::AddLine(const std::string& text, bool /*bigFont*/, char fill, int alignment) {
  try {
    const bool padBefore = alignment == 1 || alignment == 2;
    m_Lines.push_back(padBefore ? CQorvStrings::PadText(m_CodePage, text, Settings.MaxWidthChars,
                                                        alignment == 2, true, fill)
                                : text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CQorvPosPrint::AddSeparatorLine(char fill) {
  return AddLine("", false, fill, 1);
}

bool CQorvPosPrint::AddEmptyLine() {
  return AddLine(" ", false, ' ', 0);
}

std::string CQorvPosPrint::JoinedText() const {
  std::vector<std::string> lines(static_cast<size_t>(std::max(0, Settings.PaperHeadLineFeedCount)),
                                 " ");
  lines.insert(lines.end(), m_Lines.begin(), m_Lines.end());
  lines.insert(lines.end(), static_cast<size_t>(std::max(0, Settings.PaperEndLineFeedCount)), " ");
  if (Settings.AntiWisePrint) std::reverse(lines.begin(), lines.end());
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

bool CQorvPosPrint::Print(std::string& error) {
  error.clear();
  std::string bytes;
  try {
    if (!CQorvStrings::ToCodePage(m_CodePage, JoinedText(), bytes)) {
      error = Translate("CQorvPosPrint->Send user data to printer failed.");
      return false;
    }
  } catch (const std::bad_alloc&) {
    error = Translate("Memory not enough.");
    return false;
  } catch (const std::exception& exception) {
    error = exception.what();
    return false;
  }
  CQorvLockGuard guard(PrinterLock());
  if (!SendCommand(Settings.PrintInitCommand)) {
    error = Translate("CQorvPosPrint->Send init data to printer failed.");
    return false;
  }
  if (!SendBlock(bytes)) {
    error = Translate("CQorvPosPrint->Send user data to printer failed.");
    return false;
  }
  if (Settings.SupportCutPaper && !SendCommand(Settings.CutPaperCommand)) {
    error = Translate("CQorvPosPrint->Send cut paper data to printer failed.");
    return false;
  }
  if (!SendCommand(Settings.PrintEndCommand)) {
    error = Translate("CQorvPosPrint->Send end data to printer failed.");
    return false;
  }
  return true;
}

bool CQorvPosPrint::SendCommand(const std::string& command) {
  return SendBlock(CQorvStrings::CommandTextToBytes(command));
}

bool CQorvPosPrint::SendBlock(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (!m_UseSystemPrinter) {
    for (const char byte : bytes)
      if (!m_SerialComm.WriteByte(static_cast<uint8_t>(byte))) return false;
    return true;
  }
  const uint64_t start = GetMilliseconds(m_Clock);
  if (m_Spooler.WriteRaw(m_DocumentName, m_PrinterName, bytes)) return true;
  if (IsMillisecondsElapsed(start, kRetryWindowMilliseconds, m_Clock)) return false;
  return m_Spooler.WriteRaw(m_DocumentName, m_PrinterName, bytes);
}
