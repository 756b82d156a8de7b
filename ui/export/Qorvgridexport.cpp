#include "ui/export/Qorvgridexport.h"

#include "foundation/Qorvapputil.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlocale.h"
#include "ui/controls/Qorvgrid.h"
#include "ui/forms/Qorvformbase.h"

#include <QFontMetrics>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

void OfferToOpen(TQorvFormBase& owner, const std::string& path) {
  owner.Dialogs().ShowMsgBox(
      &owner,
      TranslateFormat(
          "CQorvExcelCtrl->Export current grid to Excel file \"%s\" successful,are you sure open "
          "it right now?",
          path),
      kQorvMbOkCancel | kQorvMbConfirmation,
      [path](int result) {
        if (result == kQorvMrOk) CQorvAppUtil::OpenDocument(path);
      },
      kQorvMrOk);
}

void Write(TQorvFormBase& owner, std::shared_ptr<const CQorvSheet> sheet, const std::string& path) {
  const QPointer<TQorvFormBase> window(&owner);
  owner.RunInBackground(
      "",
      [sheet, path] {
        CQorvWorkResult written;
        written.Ok = QorvWriteWorkbook(*sheet, path, written.Error);
        return written;
      },
      [window, path](const CQorvWorkResult& written) {
        if (!window) return;
        if (written.Ok) return OfferToOpen(*window, path);
        window->Dialogs().ShowErrorBox(
            window, TranslateFormat(
                        "CQorvExcelCtrl->Export current grid to Excel file \"%s\" failed", path) +
                        "\r\n" + written.Error);
      });
}

}  // namespace

CQorvSheet QorvSheetOfGrid(const CQorvGrid& grid) {
  const CQorvGridModel& model = grid.GetModel();
  const double zero = std::max(1, QFontMetrics(grid.font()).horizontalAdvance(QLatin1Char('0')));
  const auto characters = [&](int gridColumn) {
    return std::max(1, static_cast<int>(std::lround(grid.columnWidth(gridColumn) / zero)));
  };
  CQorvSheet sheet;
  if (model.HasRowNumbers()) {
    sheet.Headers.push_back(Translate("CQorvGrid.Column->No."));
    sheet.Widths.push_back(characters(0));
  }
  for (int column = 0; column < grid.ColumnCount(); ++column) {
    sheet.Headers.push_back(grid.Column(column)->Header);
    sheet.Widths.push_back(characters(model.SystemColumns() + column));
  }
  for (int row = 0; row < grid.RowCount(); ++row) {
    std::vector<std::string> cells;
    if (model.HasRowNumbers()) cells.push_back(std::to_string(row + 1));
    for (int column = 0; column < grid.ColumnCount(); ++column)
      cells.push_back(grid.GetValue(column, row).AsString());
    sheet.Rows.push_back(std::move(cells));
  }
  return sheet;
}

void QorvExportGrid(TQorvFormBase& owner, const CQorvGrid& grid, const std::string& proposedPath) {
  QorvExportSheet(owner, QorvSheetOfGrid(grid), proposedPath);
}

void QorvExportSheet(TQorvFormBase& owner, CQorvSheet sheet, const std::string& proposedPath) {
  auto shared = std::make_shared<const CQorvSheet>(std::move(sheet));
  const QPointer<TQorvFormBase> window(&owner);
  owner.Dialogs().ShowSaveFile(
      &owner, Translate("CQorvExcelCtrl->Export grid to Excel"),
      Translate("CQorvExcelCtrl->Excel files(*.xls *.xlsx)|*.xls;*.xlsx"), ".xlsx", proposedPath,
      [window, sheet = std::move(shared)](const std::string& chosen) {
        if (!window) return;
        const std::string path = QorvWorkbookPath(chosen);
        if (!CQorvFileLib::FileExists(path)) return Write(*window, sheet, path);
        window->Dialogs().ShowMsgBox(
            window,
            TranslateFormat("CQorvFileLib->File \"%s\" already exists,are you sure overwrite it?",
                            path),
            kQorvMbOkCancel | kQorvMbConfirmation,
            [window, sheet, path](int result) {
              if (window && result == kQorvMrOk) Write(*window, sheet, path);
            },
            kQorvMrOk);
      });
}
