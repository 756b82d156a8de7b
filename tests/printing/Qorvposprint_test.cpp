#include "printing/Qorvposprint.h"

#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvinifile.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"
#include "tests/printing/ReceiptFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

// A spooler that keeps every raw document it takes. It refuses the documents listed in
// `refusals` (numbered by attempt from 0) and moves the clock by `advance` on every attempt.
class CRecordingSpooler final : public IQorvRawSpooler {
 public:
  explicit CRecordingSpooler(CQorvManualClock* clock = nullptr) : m_Clock(clock) {}

  bool WriteRaw(const std::string& documentName, const std::string& printerName,
                std::string_view bytes) override {
    std::lock_guard lock(m_Mutex);
    const int attempt = Attempts++;
    if (m_Clock) m_Clock->Advance(Advance);
    if (Delay.count() > 0) std::this_thread::sleep_for(Delay);
    if (Refuse(attempt)) return false;
    DocumentNames.push_back(documentName);
    PrinterNames.push_back(printerName);
    Documents.emplace_back(bytes);
    return true;
  }

  std::vector<int> Refusals;
  bool RefuseAll = false;
  uint64_t Advance = 0;
  std::chrono::milliseconds Delay{0};
  int Attempts = 0;
  std::vector<std::string> Documents;
  std::vector<std::string> DocumentNames;
  std::vector<std::string> PrinterNames;

 private:
  bool Refuse(int attempt) const {
    return RefuseAll || std::find(Refusals.begin(), Refusals.end(), attempt) != Refusals.end();
  }

  CQorvManualClock* m_Clock;
  std::mutex m_Mutex;
};

// Sets the user-interface language for one test.
class CLanguageScope {
 public:
  explicit CLanguageScope(const std::string& id) : m_Previous(CQorvLocale::GetLanguage()) {
    CQorvLocale::SetLanguage(id);
  }
  ~CLanguageScope() { CQorvLocale::SetLanguage(m_Previous); }

 private:
  const std::string m_Previous;
};

}  // namespace

TEST(PosPrintTest, OneCopyIsInitTextCutAndEndAsFourRawDocuments) {
  CLanguageScope language("enu");
  CRecordingSpooler spooler;
  CQorvPosPrint print(spooler);
  std::string error;
  ASSERT_TRUE(print.OpenPrinter("POS-80", error));
  print.Settings = ReceiptModel();
  ASSERT_TRUE(print.AddLine("Line 1", false, ' ', 0));
  ASSERT_TRUE(print.AddLine("Line 2", true, ' ', 0));
  ASSERT_TRUE(print.Print(error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(spooler.Documents,
            (std::vector<std::string>{kInit, " \r\n \r\nLine 1\r\nLine 2\r\n \r\n \r\n \r\n", kCut,
                                      kEnd}));
  EXPECT_EQ(spooler.DocumentNames, std::vector<std::string>(4, "POS DATA"));
  EXPECT_EQ(spooler.PrinterNames, std::vector<std::string>(4, "POS-80"));
}

TEST(PosPrintTest, UpsideDownSendsEveryLineLastFirst) {
  CRecordingSpooler spooler;
  CQorvPosPrint print(spooler);
  std::string error;
  ASSERT_TRUE(print.OpenPrinter("POS-80", error));
  print.Settings = ReceiptModel();
  print.Settings.AntiWisePrint = true;
  print.AddLine("Line 1", false, ' ', 0);
  print.AddLine("Line 2", false, ' ', 0);
  ASSERT_TRUE(print.Print(error)) << error;
  ASSERT_EQ(spooler.Documents.size(), 4u);
  EXPECT_EQ(spooler.Documents[1], " \r\n \r\n \r\nLine 2\r\nLine 1\r\n \r\n \r\n");
}

TEST(PosPrintTest, EveryCopyRepeatsTheWholeSequence) {
  CRecordingSpooler spooler;
  CQorvPosPrint print(spooler);
  std::string error;
  ASSERT_TRUE(print.OpenPrinter("POS-80", error));
  print.Settings = ReceiptModel();
  print.AddEmptyLine();
  print.AddLine("Paid", false, ' ', 0);
  for (int copy = 0; copy < 3; ++copy) ASSERT_TRUE(print.Print(error)) << error;
  const std::string text = " \r\n \r\n \r\nPaid\r\n \r\n \r\n \r\n";
  std::vector<std::string> expected;
  for (int copy = 0; copy < 3; ++copy) expected.insert(expected.end(), {kInit, text, kCut, kEnd});
  EXPECT_EQ(spooler.Documents, expected);
}

TEST(PosPrintTest, EmptyCommandsAndAnUnusedCutterSendNothing) {
  CRecordingSpooler spooler;
  CQorvPosPrint print(spooler);
  std::string error;
  ASSERT_TRUE(print.OpenPrinter("POS-58", error));
  print.Settings.SupportCutPaper = false;
  print.Settings.CutPaperCommand = "1B69";
  print.AddLine("x", false, ' ', 0);
  ASSERT_TRUE(print.Print(error));
  EXPECT_EQ(spooler.Documents, std::vector<std::string>{"x\r\n"});
}

TEST(PosPrintTest, CommandTextsBecomeTheirBytes) {
  const struct {
    const char* command;
    std::string bytes;
  } cases[] = {
      {"1B69", "\x1b\x69"},
      {"1B'i'", "\x1b\x69"},
      {"chr(27)chr(112)000A0A", std::string("\x1b\x70\x00\x0a\x0a", 5)},
      {"chr(29)'V'chr(66)00", std::string("\x1d\x56\x42\x00", 4)},
      {"1B 69", "\x1b"},
  };
  for (const auto& c : cases) {
    CRecordingSpooler spooler;
    CQorvPosPrint print(spooler);
    std::string error;
    ASSERT_TRUE(print.OpenPrinter("POS-80", error));
    print.Settings.PrintInitCommand = c.command;
    ASSERT_TRUE(print.Print(error));
    ASSERT_EQ(spooler.Documents.size(), 1u) << c.command;
    EXPECT_EQ(spooler.Documents[0], c.bytes) << c.command;
  }
}

TEST(PosPrintTest, AddLineAlignsByBytesOfTheCodePage) {
  // "收款凭证" is two bytes a character in code page 936 and three in UTF-8.
  const std::string title = "\xe6\x94\xb6\xe6\xac\xbe\xe5\x87\xad\xe8\xaf\x81";
  const std::string titleGbk = "\xca\xd5\xbf\xee\xc6\xbe\xd6\xa4";
  const struct {
    const char* language;
    int width;
    std::string text;
    char fill;
    int alignment;
    std::string line;
  } cases[] = {
      {"enu", 32, "TITLE", '*', 2, std::string(13, '*') + "TITLE" + std::string(14, '*')},
      {"enu", 9, "ABCD", '-', 2, "--ABCD---"},
      {"enu", 6, "abc", '.', 1, "...abc"},
      {"enu", 6, "abc", '.', 0, "abc"},
      {"enu", 6, "abc", '.', 7, "abc"},
      {"enu", 4, "longer", '.', 2, "longer"},
      {"enu", 0, "abc", '.', 1, "abc"},
      {"chs", 32, title, '-', 2, std::string(12, '-') + titleGbk + std::string(12, '-')},
      {"chs", 10, title, ' ', 1, "  " + titleGbk},
      {"jpn", 32, title, '-', 2, std::string(10, '-') + title + std::string(10, '-')},
  };
  for (const auto& c : cases) {
    CLanguageScope language(c.language);
    CRecordingSpooler spooler;
    CQorvPosPrint print(spooler);
    std::string error;
    ASSERT_TRUE(print.OpenPrinter("POS", error));
    print.Settings.MaxWidthChars = c.width;
    ASSERT_TRUE(print.AddLine(c.text, false, c.fill, c.alignment));
    ASSERT_TRUE(print.Print(error));
    ASSERT_EQ(spooler.Documents.size(), 1u);
    EXPECT_EQ(spooler.Documents[0], c.line + "\r\n") << c.language << " " << c.width;
  }
}

TEST(PosPrintTest, SeparatorLinesFillTheWidth) {
  const struct {
    int width;
    std::string line;
  } cases[] = {{5, "====="}, {0, ""}, {-3, ""}};
  for (const auto& c : cases) {
    CRecordingSpooler spooler;
    CQorvPosPrint print(spooler);
    std::string error;
    ASSERT_TRUE(print.OpenPrinter("POS", error));
    print.Settings.MaxWidthChars = c.width;
    ASSERT_TRUE(print.AddSeparatorLine('='));
    ASSERT_TRUE(print.Print(error));
    EXPECT_EQ(spooler.Documents, std::vector<std::string>{c.line + "\r\n"}) << c.width;
  }
}

TEST(PosPrintTest, ARefusedDocumentIsTriedOnceMoreWithinOneSecond) {
  const struct {
    std::vector<int> refusals;
    uint64_t advance;
    int attempts;
    std::string error;
  } cases[] = {
      {{0}, 0, 5, ""},
      {{0}, 1000, 5, ""},
      {{0}, 1001, 1, "Send init data to printer failed."},
      {{0, 1}, 0, 2, "Send init data to printer failed."},
      {{1, 2}, 0, 3, "Send user data to printer failed."},
  };
  for (const auto& c : cases) {
    CQorvManualClock clock;
    clock.SetMilliseconds(50000);
    CRecordingSpooler spooler(&clock);
    spooler.Refusals = c.refusals;
    spooler.Advance = c.advance;
    CQorvPosPrint print(spooler, clock);
    std::string error;
    ASSERT_TRUE(print.OpenPrinter("POS-80", error));
    print.Settings = ReceiptModel();
    print.AddLine("x", false, ' ', 0);
    EXPECT_EQ(print.Print(error), c.error.empty()) << c.advance;
    EXPECT_EQ(spooler.Attempts, c.attempts) << c.advance;
    EXPECT_EQ(error, c.error) << c.advance;
  }
}

TEST(PosPrintTest, AFailedPartEndsTheCopyAndKeepsWhatWasSent) {
  const struct {
    int failingDocument;
    const char* error;
  } cases[] = {
      {0, "Send init data to printer failed."},
      {1, "Send user data to printer failed."},
      {2, "Send cut paper data to printer failed."},
      {3, "Send end data to printer failed."},
  };
  for (const auto& c : cases) {
    CRecordingSpooler spooler;
    // Each document before the failing one takes one attempt; the failing one takes two.
    spooler.Refusals = {c.failingDocument, c.failingDocument + 1};
    CQorvPosPrint print(spooler);
    std::string error;
    ASSERT_TRUE(print.OpenPrinter("POS-80", error));
    print.Settings = ReceiptModel();
    print.AddLine("x", false, ' ', 0);
    EXPECT_FALSE(print.Print(error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(spooler.Documents.size(), static_cast<size_t>(c.failingDocument));

    // The lines stay, so the next copy goes out whole.
    spooler.Refusals.clear();
    spooler.Documents.clear();
    EXPECT_TRUE(print.Print(error));
    EXPECT_EQ(spooler.Documents.size(), 4u);
    EXPECT_EQ(spooler.Documents[1], " \r\n \r\nx\r\n \r\n \r\n \r\n");
  }
}

TEST(PosPrintTest, AnEmptyPrinterNameIsRefusedAtOpen) {
  CRecordingSpooler spooler;
  CQorvPosPrint print(spooler);
  std::string error;
  EXPECT_FALSE(print.OpenPrinter("", error));
  EXPECT_EQ(error, "No printer name assigned.");
  print.AddLine("x", false, ' ', 0);
  EXPECT_FALSE(print.Print(error));
  EXPECT_EQ(spooler.Attempts, 0);
}

TEST(PosPrintTest, CopiesOfTwoJobsNeverInterleave) {
  CRecordingSpooler spooler;
  spooler.Delay = std::chrono::milliseconds(2);
  auto job = [&spooler](const std::string& text) {
    CQorvPosPrint print(spooler);
    std::string error;
    print.OpenPrinter("POS-80", error);
    print.Settings.PrintInitCommand = "1B40";
    print.Settings.SupportCutPaper = true;
    print.Settings.CutPaperCommand = "1B69";
    print.Settings.PrintEndCommand = "0A";
    print.AddLine(text, false, ' ', 0);
    for (int copy = 0; copy < 10; ++copy) print.Print(error);
  };
  std::thread first(job, "first");
  std::thread second(job, "second");
  first.join();
  second.join();
  ASSERT_EQ(spooler.Documents.size(), 80u);
  for (size_t i = 0; i < spooler.Documents.size(); i += 4) {
    EXPECT_EQ(spooler.Documents[i], kInit) << i;
    EXPECT_TRUE(spooler.Documents[i + 1] == "first\r\n" || spooler.Documents[i + 1] == "second\r\n")
        << i;
    EXPECT_EQ(spooler.Documents[i + 2], "\x1bi") << i;
    EXPECT_EQ(spooler.Documents[i + 3], "\n") << i;
  }
}

TEST(PosPrinterModelsTest, SectionsWithANameBecomeModelsInFileOrder) {
  CTempDir dir;
  const std::string path = dir.File("printers_enu.ini");
  WriteFileBytes(path,
                 "; models\r\n[Second]\r\nName=Second model\r\nMaxWidthChars=abc\r\n"
                 "SupportCutPaper=True\r\nAntiWisePrint=true\r\nbroken line without equals\r\n"
                 "[NoName]\r\nMaxWidthChars=40\r\n"
                 "[First]\r\nName = 'First model'\r\nMaxWidthChars=42\r\nPrintInitCommand=1B40\r\n"
                 "PaperHeadLineFeedCount=2\r\nPaperEndLineFeedCount=x\r\n"
                 "SupportCashBoxCommand=true\r\nCutPaperCommand=1D564200\r\n"
                 "PrinterEmptyLineOmitted=true\r\n");
  CQorvIniFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path, false, error));
  CQorvOwningArray<CQorvPosPinterSettings> models;
  models.Add(new CQorvPosPinterSettings());
  ASSERT_TRUE(LoadPosPrinterModels(file, models, error));
  ASSERT_EQ(models.GetCount(), 2);

  const CQorvPosPinterSettings& second = *models.Get(0);
  EXPECT_EQ(second.Section, "Second");
  EXPECT_EQ(second.Name, "Second model");
  EXPECT_EQ(second.MaxWidthChars, 56);
  EXPECT_FALSE(second.SupportCutPaper);
  EXPECT_TRUE(second.AntiWisePrint);
  EXPECT_EQ(second.PrintInitCommand, "");

  const CQorvPosPinterSettings& first = *models.Get(1);
  EXPECT_EQ(first.Section, "First");
  EXPECT_EQ(first.Name, "First model");
  EXPECT_EQ(first.MaxWidthChars, 42);
  EXPECT_EQ(first.PrintInitCommand, "1B40");
  EXPECT_EQ(first.PaperHeadLineFeedCount, 2);
  EXPECT_EQ(first.PaperEndLineFeedCount, 0);
  EXPECT_TRUE(first.SupportCashBoxCommand);
  EXPECT_EQ(first.CutPaperCommand, "1D564200");
  EXPECT_TRUE(first.PrinterEmptyLineOmitted);
  EXPECT_FALSE(first.AntiWisePrint);
}

TEST(PosPrinterModelsTest, MissingNumbersAndFlagsKeepTheRecordsValues) {
  CTempDir dir;
  const std::string path = dir.File("models.ini");
  WriteFileBytes(path, "[Model]\nName=Model\nCutPaperCommand=1B69\n");
  CQorvIniFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path, false, error));
  CQorvPosPinterSettings model = ReceiptModel();
  model.AntiWisePrint = true;
  ASSERT_TRUE(model.Load(file, "Model"));
  EXPECT_EQ(model.MaxWidthChars, 32);
  EXPECT_EQ(model.PaperHeadLineFeedCount, 2);
  EXPECT_EQ(model.PaperEndLineFeedCount, 3);
  EXPECT_TRUE(model.SupportCutPaper);
  EXPECT_TRUE(model.SupportCashBoxCommand);
  EXPECT_TRUE(model.AntiWisePrint);
  EXPECT_EQ(model.CutPaperCommand, "1B69");
  EXPECT_EQ(model.PrintInitCommand, "");
  EXPECT_EQ(model.BigFontStartCommand, "");
  EXPECT_EQ(model.CashBoxOpenCommand, "");
}

TEST(PosPrinterModelsTest, FilesWithoutModelsGiveAnEmptyList) {
  CTempDir dir;
  for (const char* content : {"", "[A]\nMaxWidthChars=32\n[B]\n", "garbage\n=\n[\n"}) {
    const std::string path = dir.File("models.ini");
    WriteFileBytes(path, content);
    CQorvIniFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, false, error));
    CQorvOwningArray<CQorvPosPinterSettings> models;
    models.Add(new CQorvPosPinterSettings());
    EXPECT_TRUE(LoadPosPrinterModels(file, models, error)) << content;
    EXPECT_EQ(models.GetCount(), 0) << content;
  }
}

TEST(PosPrinterModelsTest, ShippedModelsAreUsableEscPosPrinters) {
  std::vector<std::string> sections[2];
  const char* const languages[] = {"chs", "enu"};
  for (int i = 0; i < 2; ++i) {
    CLanguageScope language(languages[i]);
    const std::string name = CQorvFileLib::ExtractFileName(GetPosPrinterModelFileName());
    SCOPED_TRACE(name);
    CQorvIniFile file;
    std::string error;
    ASSERT_TRUE(file.Open(SourceDir() + "/others/" + name, false, error)) << error;
    CQorvOwningArray<CQorvPosPinterSettings> models;
    ASSERT_TRUE(LoadPosPrinterModels(file, models, error));
    ASSERT_GE(models.GetCount(), 7);
    for (const CQorvPosPinterSettings* model : models) {
      SCOPED_TRACE(model->Section);
      sections[i].push_back(model->Section);
      EXPECT_FALSE(model->Name.empty());
      EXPECT_TRUE(model->MaxWidthChars == 32 || model->MaxWidthChars == 42 ||
                  model->MaxWidthChars == 48);
      const std::string init = CQorvStrings::CommandTextToBytes(model->PrintInitCommand);
      // ESC @, and on Chinese models FS & (Chinese character mode) for GBK text.
      EXPECT_EQ(init, i == 0 ? "\x1b@\x1c&" : "\x1b@");
      const std::string cut = CQorvStrings::CommandTextToBytes(model->CutPaperCommand);
      const std::string end = CQorvStrings::CommandTextToBytes(model->PrintEndCommand);
      if (model->SupportCutPaper) {
        EXPECT_EQ(cut, std::string("\x1dVB\x00", 4));
        EXPECT_EQ(end, "");
      } else {
        // Without a cutter the end command feeds the last line past the tear bar.
        EXPECT_EQ(end, "\x1b\x64\x04");
      }
      if (model->SupportCashBoxCommand) {
        EXPECT_EQ(CQorvStrings::CommandTextToBytes(model->CashBoxOpenCommand),
                  std::string("\x1b\x70\x00\x19\xfa", 5));
      }
    }
  }
  EXPECT_EQ(sections[0], sections[1]);
}
