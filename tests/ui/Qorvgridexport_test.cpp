/*
 * Runs the grid export from the file dialog to the finished workbook and reads the result back
 * from the archive's XML. CGridExportTest builds a window with a small grid; its Export queues the
 * file name for the scripted dialog, starts the export and waits for the background work and a
 * message box. Answers to the boxes must be queued in m_Dialogs before Export is called. The tests
 * then compare the box text, the files on disk and the cells that ReadWorkbook collects.
 */
#include "ui/export/Qorvgridexport.h"

#include "tests/support/WindowTest.h"
#include "ui/controls/Qorvgrid.h"
#include "ui/forms/Qorvformbase.h"
#include "ui/forms/Qorvformdialogs.h"

#include <QFontMetrics>
#include <QPointer>

#include <sys/resource.h>

#include <tinyxml2.h>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// The cells of the first worksheet of a workbook by reference ("A1"), shared strings resolved,
// with the number format code of each cell's style.
struct CReadSheet {
  std::map<std::string, std::string> Cells;
  std::map<std::string, std::string> NumberFormats;
  std::vector<double> Widths;
};

// Returns false when one of the three parts is missing or does not parse. Beyond that the caller
// must pass a workbook with cols, sheetData and cellXfs, whose pointers are used directly.
bool ReadWorkbook(const std::string& path, CReadSheet& sheet) {
  const std::string archive = ReadFileBytes(path);
  std::string strings, worksheet, styles;
  if (!ZipEntry(archive, "xl/sharedStrings.xml", strings) ||
      !ZipEntry(archive, "xl/worksheets/sheet1.xml", worksheet) ||
      !ZipEntry(archive, "xl/styles.xml", styles))
    return false;
  tinyxml2::XMLDocument stringsXml, sheetXml, stylesXml;
  if (stringsXml.Parse(strings.c_str()) || sheetXml.Parse(worksheet.c_str()) ||
      stylesXml.Parse(styles.c_str()))
    return false;
  std::vector<std::string> shared;
  // Cells refer to shared strings by position, so an entry without text is stored as "" to keep
  // the later indexes right.
  for (auto* item = stringsXml.RootElement()->FirstChildElement("si"); item;
       item = item->NextSiblingElement("si"))
    shared.push_back(
        item->FirstChildElement("t")->GetText() ? item->FirstChildElement("t")->GetText() : "");
  // These two ids are built into the file format and need no numFmt entry, so they are seeded
  // before the workbook's own codes.
  std::map<int, std::string> codes = {{0, "General"}, {49, "@"}};
  if (auto* numFmts = stylesXml.RootElement()->FirstChildElement("numFmts"))
    for (auto* format = numFmts->FirstChildElement("numFmt"); format;
         format = format->NextSiblingElement("numFmt"))
      codes[format->IntAttribute("numFmtId")] = format->Attribute("formatCode");
  std::vector<std::string> formats;
  // A cell's s attribute is a position in cellXfs, so the codes are collected in file order.
  for (auto* xf = stylesXml.RootElement()->FirstChildElement("cellXfs")->FirstChildElement("xf");
       xf; xf = xf->NextSiblingElement("xf"))
    formats.push_back(codes[xf->IntAttribute("numFmtId")]);
  const tinyxml2::XMLElement* root = sheetXml.RootElement();
  for (auto* col = root->FirstChildElement("cols")->FirstChildElement("col"); col;
       col = col->NextSiblingElement("col"))
    sheet.Widths.push_back(col->DoubleAttribute("width"));
  for (auto* row = root->FirstChildElement("sheetData")->FirstChildElement("row"); row;
       row = row->NextSiblingElement("row")) {
    for (auto* cell = row->FirstChildElement("c"); cell; cell = cell->NextSiblingElement("c")) {
      const std::string reference = cell->Attribute("r");
      const auto* value = cell->FirstChildElement("v");
      // The number in v is taken as a shared string index, so this reader suits sheets of text
      // cells. A cell without v reads as empty, and at() throws for an index past the list.
      sheet.Cells[reference] = value ? shared.at(std::stoul(value->GetText())) : "";
      sheet.NumberFormats[reference] = formats.at(cell->UnsignedAttribute("s"));
    }
  }
  return true;
}

class CGridExportTest : public CWindowTest {
 protected:
  CGridExportTest() : m_Window(new TQorvFormBase(m_Context, "FormExport")) {
    m_Grid = new CQorvGrid(m_Window);
    m_Grid->ShowRowNumbers(true);
    m_Grid->AddColumn("Name", 180);
    m_Grid->AddColumn("Sheet No.", 120);
    m_Grid->SetRowCount(3);
    // "0012" would lose its zeros and "20240305" would turn into a number if not written as text,
    // and the empty value must still give a cell.
    const char* rows[][2] = {{"Tea", "0012"}, {"Bun", ""}, {"Soup", "20240305"}};
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 2; ++column)
        m_Grid->SetValue(column, row, std::string(rows[row][column]));
    m_Window->resize(700, 300);
    ShowActive(m_Window);
  }

  // Exports to `chosen` and waits until the work is done and its last box asked.
  void Export(const std::string& chosen) {
    m_Dialogs.Files.push_back(chosen);
    const size_t asked = m_Dialogs.Asked.size();
    QorvExportGrid(*m_Window, *m_Grid, m_Dir.File("Alipay Pay 2024-03-05"));
    // The overwrite question raises the count before the file is written, so the background flag
    // has to be clear as well.
    WaitUntil([&] { return !m_Window->IsRunningInBackground() && m_Dialogs.Asked.size() > asked; });
  }
  std::string LastQuestion() const {
    return m_Dialogs.Asked.empty() ? std::string() : m_Dialogs.Asked.back().Text;
  }

  QPointer<TQorvFormBase> m_Window;
  CQorvGrid* m_Grid;
};

}  // namespace

TEST(GridExportNamesTest, WorkbooksAreXlsxAndFiltersReadAsTheDialogWantsThem) {
  const struct {
    const char* chosen;
    const char* path;
  } cases[] = {{"/t/bills", "/t/bills.xlsx"},
               {"/t/bills.xls", "/t/bills.xlsx"},
               {"/t/bills.XLS", "/t/bills.XLSx"},
               {"/t/bills.xlsx", "/t/bills.xlsx"},
               {"/t/bills.csv", "/t/bills.csv"}};
  // An .xls ending gets an "x" appended whatever its case, so "bills.XLS" gives "bills.XLSx"; a
  // name without extension gets ".xlsx", and ".csv" stays.
  for (const auto& c : cases) EXPECT_EQ(QorvWorkbookPath(c.chosen), c.path) << c.chosen;
  // A caption that already shows its patterns is kept, while "Text|*.txt" gets them appended as
  // "Text (*.txt)". Qt separates filters with ";;".
  EXPECT_EQ(QorvFileDialogFilter("Excel files(*.xls *.xlsx)|*.xls;*.xlsx"),
            "Excel files(*.xls *.xlsx)");
  EXPECT_EQ(QorvFileDialogFilter("Text|*.txt|All|*"), "Text (*.txt);;All (*)");
}

TEST_F(CGridExportTest, TheGridIsWrittenAsTextCellsUnderItsHeaderAndOpenedOnRequest) {
  // A stand-in for the desktop's opener that notes what it was asked to open.
  const std::string bin = m_Dir.File("bin");
  fs::create_directories(bin);
  // The script writes to a .part file and renames it, so the path is complete as soon as "opened"
  // exists. printf adds no newline, which lets the test compare the whole content.
  WriteFileBytes(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + m_Dir.File("opened") +
                                        ".part\" && mv \"" + m_Dir.File("opened") + ".part\" \"" +
                                        m_Dir.File("opened") + "\"\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  // Copied to a string because setenv may invalidate the pointer that getenv returned.
  const std::string path = std::getenv("PATH");
  setenv("PATH", (bin + ":" + path).c_str(), 1);

  m_Dialogs.Answers = {kQorvMrOk};
  Export(m_Dir.File("bills.xls"));
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(m_Dialogs.FileDialogs, std::vector<std::string>{m_Dir.File("Alipay Pay 2024-03-05")});
  const std::string written = m_Dir.File("bills.xlsx");
  EXPECT_EQ(LastQuestion(), "Export current grid to Excel file \"" + written +
                                "\" successful,are you sure open it right now?");
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(m_Dir.File("opened")); }));
  EXPECT_EQ(ReadFileBytes(m_Dir.File("opened")), written);

  CReadSheet sheet;
  ASSERT_TRUE(ReadWorkbook(written, sheet));
  const std::map<std::string, std::string> expected = {
      {"A1", "No."}, {"B1", "Name"}, {"C1", "Sheet No."}, {"A2", "1"},
      {"B2", "Tea"}, {"C2", "0012"}, {"A3", "2"},         {"B3", "Bun"},
      {"C3", ""},    {"A4", "3"},    {"B4", "Soup"},      {"C4", "20240305"}};
  EXPECT_EQ(sheet.Cells, expected);
  for (const auto& [reference, format] : sheet.NumberFormats) {
    // Row 1 is the header. With four rows the last character of a reference is its whole row
    // number.
    if (reference.back() != '1') {
      EXPECT_EQ(format, "@") << reference;  // text
    }
  }
  // Widths in widths of "0" of the grid's font (the file adds the program's padding).
  const double zero = QFontMetrics(m_Grid->font()).horizontalAdvance(QLatin1Char('0'));
  ASSERT_EQ(sheet.Widths.size(), 3u);
  for (size_t column = 0; column < 3; ++column) {
    // At 8 pixels per "0" a column of 40 gives 5, and the file's width may then be from 5 up to,
    // but not including, 6.
    const double expectedWidth = std::lround(m_Grid->columnWidth(static_cast<int>(column)) / zero);
    EXPECT_GE(sheet.Widths[column], expectedWidth) << column;
    EXPECT_LT(sheet.Widths[column], expectedWidth + 1) << column;
  }
}

TEST_F(CGridExportTest, AnExistingFileIsKeptOnCancelAndWhenTheExportFails) {
  const std::string existing = m_Dir.File("bills.xlsx");
  WriteFileBytes(existing, "yesterday's export");
  m_Dialogs.Answers = {kQorvMrCancel};
  Export(existing);
  EXPECT_EQ(LastQuestion(), "File \"" + existing + "\" already exists,are you sure overwrite it?");
  EXPECT_EQ(ReadFileBytes(existing), "yesterday's export");

  // A disk that takes no more than a kilobyte per file.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Lowering the soft limit alone lets the process raise it again afterwards.
  const rlimit small{1024, limit.rlim_max};
  // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it turns into a
  // failed write that can be reported, so this comes before the limit is set.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  m_Dialogs.Answers = {kQorvMrOk};
  Export(existing);
  // The limit holds for the whole process, so it goes back before the checks, and before the
  // signal handler does.
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(
      LastQuestion().rfind("Export current grid to Excel file \"" + existing + "\" failed", 0), 0u)
      << LastQuestion();
  EXPECT_EQ(m_Dialogs.Asked.back().Style, kQorvMbError | kQorvMbOk);
  EXPECT_EQ(ReadFileBytes(existing), "yesterday's export");
  // Nothing of the failed attempt is left beside it.
  for (const auto& entry : fs::directory_iterator(m_Dir.Path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".bills.xlsx")) << entry.path();
}
