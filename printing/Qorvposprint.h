#pragma once

#include "foundation/Qorvarray.h"
#include "foundation/Qorvsystem.h"
#include "printing/Qorvprint.h"
#include "printing/Qorvserial.h"

#include <string>
#include <vector>

class CQorvIniFile;

// A receipt-printer model: its line width and the commands it needs besides the text.
// Commands are command texts ("1B40", "chr(29)'V'chr(66)00"; see
// CQorvStrings::CommandTextToBytes).
class CQorvPosPinterSettings {
 public:
  CQorvPosPinterSettings() = default;
  virtual ~CQorvPosPinterSettings() = default;
  CQorvPosPinterSettings(const CQorvPosPinterSettings&) = default;
  CQorvPosPinterSettings& operator=(const CQorvPosPinterSettings&) = default;

  // Sets Section and reads the model's keys from that section of the open file. A missing
  // text key gives the empty text, a missing number or flag keeps the current value, and a
  // flag is on only for the text "true". Always true.
  bool Load(CQorvIniFile& file, const std::string& section);

  std::string Section;
  std::string Name;
  // The big-font and cash-box commands are kept for the options; the driver sends none.
  std::string BigFontStartCommand;
  std::string BigFontEndCommand;
  // Line width in bytes of the printer's code page.
  int MaxWidthChars = 56;
  int PaperHeadLineFeedCount = 0;
  int PaperEndLineFeedCount = 0;
  bool SupportCashBoxCommand = false;
  std::string CashBoxOpenCommand;
  std::string CashBoxCloseCommand;
  std::string PrintInitCommand;
  std::string PrintEndCommand;
  bool SupportCutPaper = false;
  std::string CutPaperCommand;
  // Upside-down printing: the lines of a job go out last first.
  bool AntiWisePrint = false;
  // Kept for the options; a blank line is one space either way.
  bool PrinterEmptyLineOmitted = false;
};

// Empties `models` (destroying its elements) and adds one model per section of the file that
// has a "Name" key, in file order. False with the list empty and "Memory not enough." when a
// model cannot be made.
bool LoadPosPrinterModels(CQorvIniFile& file, CQorvArray<CQorvPosPinterSettings>& models,
                          std::string& error);
// The model file of the current language: others/printers_<language id>.ini two levels above
// the executable.
std::string GetPosPrinterModelFileName();

// One print job on one receipt printer, through a port or a system printer.
//
// The bytes of one copy: the init command, then every line (PaperHeadLineFeedCount lines of
// one space, the job's lines, PaperEndLineFeedCount lines of one space; all in reverse order
// when AntiWisePrint) encoded in the job's code page and each followed by 0D 0A, then the cut
// command when SupportCutPaper, then the end command. An empty command sends nothing. On a
// port every byte is one write; a system printer gets four raw documents named "POS DATA"
// (init, text, cut, end; fewer when a command is empty), each tried once more when it fails
// within 1000 ms. All copies of the process go out one at a time.
//
// Calling order: OpenPrinter or OpenPort, assign Settings, add lines, Print once per copy,
// Close. One object is used by one thread.
class CQorvPosPrint {
 public:
  explicit CQorvPosPrint(IQorvRawSpooler& spooler = QorvSystemSpooler(),
                         const IQorvClock& clock = QorvSystemClock());
  virtual ~CQorvPosPrint();
  CQorvPosPrint(const CQorvPosPrint&) = delete;
  CQorvPosPrint& operator=(const CQorvPosPrint&) = delete;

  // A system printer; the code page follows the user-interface language (936 for chs, the
  // ANSI code page for enu, UTF-8 otherwise). The printer is not asked until Print.
  bool OpenPrinter(const std::string& printerName, std::string& error);
  // A port, opened for writing; the code page is the ANSI code page.
  bool OpenPort(const CQorvSerialCommSettings& settings, std::string& error);
  // Always true; closing twice is harmless.
  bool Close();

  // Appends the text as one line. Alignment 1 puts fill bytes before the text, 2 centres it
  // (an odd fill count puts the extra byte after), anything else leaves it unchanged; widths
  // count bytes in the job's code page, and a text as wide as MaxWidthChars or wider is kept
  // whole. The big-font flag has no effect.
  bool AddLine(const std::string& text, bool bigFont, char fill, int alignment);
  // MaxWidthChars fill bytes.
  bool AddSeparatorLine(char fill);
  // A line of one space.
  bool AddEmptyLine();
  // Sends one copy. On failure the bytes already sent stay sent, the lines stay, and the
  // error tells which part failed.
  bool Print(std::string& error);

  CQorvPosPinterSettings Settings;

 private:
  std::string JoinedText() const;
  bool SendCommand(const std::string& command);
  bool SendBlock(std::string_view bytes);

  std::vector<std::string> m_Lines;
  int m_CodePage = 0;
  CQorvSerialComm m_SerialComm;
  bool m_UseSystemPrinter = false;
  std::string m_PrinterName;
  const std::string m_DocumentName = "POS DATA";
  IQorvRawSpooler& m_Spooler;
  const IQorvClock& m_Clock;
};
