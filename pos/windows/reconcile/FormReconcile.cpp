/*
 * Compares a gateway's statement for one day with the till's own bills and lists the rows that do
 * not match, coloured by severity. Reload runs the reconciliation in the background and hands over
 * to Loaded, which fills the grid from the result kept in m_Reconcile. The grid, the context menu,
 * the actions and the printout share that result, and a grid row number doubles as an index into
 * its mismatches. Recording or settling a row ends in another Reload, so the list is computed
 * afresh instead of being patched.
 */
#include "pos/windows/reconcile/FormReconcile.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlocale.h"
#include "foundation/platform/Qorvuserdirs.h"
#include "gateways/PayStatement.h"
#include "pos/bills/TilloraReceipts.h"
#include "ui/controls/Qorvlabeledlists.h"
#include "ui/export/Qorvgridexport.h"

#include <QColor>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 1020;
constexpr int kHeight = 560;

struct SColumn {
  const char* Header;
  int Width;
};

// Loaded writes cells through the kColumn constants, so the order of these entries has to agree
// with them. Header is a translation key, looked up in Localize.
constexpr SColumn kColumns[] = {
    {"Tillora.DayReport->Category", 330},    {"Tillora.Bill.Column->Merchant Order No.", 180},
    {"Tillora.Bill.Column->Trade No.", 230}, {"Tillora.DayReport->Local", 80},
    {"Tillora.DayReport->Statement", 90},
};

// Money one side lacks red, a trade's state amber, a trade booked tomorrow blue.
QColor ColourOf(ETilloraReconcileSeverity severity) {
  // None falls out of the switch and yields an invalid QColor, meaning no colour of its own.
  switch (severity) {
    case ETilloraReconcileSeverity::Money:
      return QColor(0xf6, 0xc9, 0xc9);
    case ETilloraReconcileSeverity::State:
      return QColor(0xfb, 0xe3, 0xb0);
    case ETilloraReconcileSeverity::Waits:
      return QColor(0xdc, 0xe8, 0xf7);
    case ETilloraReconcileSeverity::None:
      break;
  }
  return {};
}

// An absent amount gives a blank cell, which keeps "no such trade on this side" distinct from an
// amount of zero fen.
std::string Money(const std::optional<int64_t>& fen) {
  return fen ? FenToYuanText(*fen) : std::string();
}

// Changes the enabled bit alone and keeps the item's other flags; a null item is ignored.
void EnableItem(CQorvPopupMenuItem* item, bool enabled) {
  if (item)
    item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled
                           : item->flags() & ~Qt::ItemIsEnabled);
}

// True for a local bill that is neither paid, cancelled nor refunded; one of these attributes is
// enough to rule it out, and so is a null bill.
bool IsWaiting(const CPayBillItem* bill) {
  return bill && !bill->HasAttribute(kTradeStatePaid) &&
         !bill->HasAttribute(kTradeStateCancelled) && !bill->HasAttribute(kTradeStateRefund);
}

}  // namespace

// Builds the empty window without starting any work; ShowReconcile calls Reload once it is
// visible. The till and the gateway are used for as long as the window lives, so they have to
// outlast it.
TFormReconcile::TFormReconcile(CQorvFormContext& context, QWidget* owner, CTilloraTill& till,
                               COnlinePay& gateway, double day)
    : TQorvFormBaseDialog(context, "FormReconcile", owner),
      m_Till(till),
      m_Gateway(gateway),
      m_Day(day),
      m_Reconcile(till, gateway),
      m_Grid(new CQorvLabeledGrid(GetClient())) {
  EnterAccepts = true;
  resize(kWidth, kHeight);
  m_Grid->setObjectName("GridReconcile");
  auto* layout = new QVBoxLayout(GetClient());
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(m_Grid);
  // The menu is rebuilt at every popup because what it enables depends on the row selected at that
  // moment.
  Grid().GetMenu().SetOnPopup([this] { MakeMenu(); });
  Localize();
}

CQorvGridWithPopupMenu& TFormReconcile::Grid() const {
  return *m_Grid->GetGrid();
}

void TFormReconcile::Localize() {
  SetCaption(TranslateFormat("Tillora.Reconcile->Reconciliation of %s on %s", m_Gateway.Caption,
                             CQorvAppUtil::FormatDateTime("yyyy-mm-dd", m_Day)));
  m_Grid->SetCaption(Translate("Tillora.Reconcile->Rows that do not match"));
  CQorvGrid& grid = Grid();
  // Old columns go first, so a repeated call replaces the headers and does not append a second
  // set.
  grid.ClearColumns(false);
  grid.ShowRowNumbers(true);
  for (const SColumn& column : kColumns) grid.AddColumn(Translate(column.Header), column.Width);
}

// The worker gets just the reconciliation and a copy of the day; widgets are left to the
// completion callback, which checks through the QPointer that the window still exists.
void TFormReconcile::Reload() {
  const QPointer<TFormReconcile> self(this);
  // The window holds its close back while the work runs, so the reconciliation outlives it.
  CTilloraReconcileDay* const reconcile = &m_Reconcile;
  const double day = m_Day;
  RunInBackground(
      Translate("Tillora.Reconcile->Reading the gateway's statement..."),
      [reconcile, day] {
        CQorvWorkResult run;
        run.Ok = reconcile->Run(day, run.Error);
        return run;
      },
      [self](const CQorvWorkResult& run) {
        if (self) self->Loaded(run.Ok, run.Error);
      });
}

void TFormReconcile::Loaded(bool ok, const std::string& error) {
  CQorvGrid& grid = Grid();
  grid.BeginUpdate();
  grid.SetRowCount(0);
  const auto& rows = m_Reconcile.Result().Mismatches;
  // A failed run leaves the grid empty, whatever the result holds, so no row can be selected or
  // acted on.
  grid.SetRowCount(ok ? static_cast<int>(rows.size()) : 0);
  for (int at = 0; ok && at < static_cast<int>(rows.size()); ++at) {
    const STilloraReconcileRow& row = rows[static_cast<size_t>(at)];
    grid.SetValue(kColumnCategory, at, Translate(ReconcileCategoryTextKey(row.Category)));
    grid.SetValue(kColumnSheetNo, at, row.SheetNo);
    grid.SetValue(kColumnTradeNo, at, row.OnlineTradeNo);
    grid.SetValue(kColumnLocal, at, Money(row.LocalFen));
    grid.SetValue(kColumnStatement, at, Money(row.StatementFen));
    grid.GetModel().SetRowColour(at, ColourOf(ReconcileSeverityOf(row.Category)));
  }
  grid.EndUpdate();
  if (!ok) {
    SetStatusText(error);
    Dialogs().ShowErrorBox(this, error);
    return;
  }
  const STilloraReconcileResult& result = m_Reconcile.Result();
  SetStatusText(
      TranslateFormat("Tillora.Reconcile->Statement rows: %s, local rows: %s, matched: %s",
                      std::to_string(result.StatementRows), std::to_string(result.LocalRows),
                      std::to_string(result.Matched)) +
      "; " + TranslateFormat("Tillora.DayReport->Fees: %s", FenToYuanText(result.FeesFen)));
}

// Relies on Loaded having filled the grid in the order of Mismatches. With three mismatches, row 2
// gives the third, while row 3 or a negative row gives null. The pointer is good until the next
// run replaces the result.
const STilloraReconcileRow* TFormReconcile::Selected() const {
  const int row = Grid().SelectedRow();
  const auto& rows = m_Reconcile.Result().Mismatches;
  return row >= 0 && row < static_cast<int>(rows.size()) ? &rows[static_cast<size_t>(row)]
                                                         : nullptr;
}

void TFormReconcile::MakeMenu() {
  CQorvPopupMenu& menu = Grid().GetMenu();
  menu.Clear();
  const STilloraReconcileRow* row = Selected();
  // Recording applies to a trade the statement has and the till lacks.
  EnableItem(menu.AddItem(Translate("Tillora.Reconcile->Record from the statement"),
                          [this] { Act(true); }),
             row && row->Category == ETilloraReconcileCategory::MissingLocally);
  // A query is offered for differing states while the local bill is still undecided; a paid,
  // cancelled or refunded one stays disabled.
  EnableItem(
      menu.AddItem(Translate("Tillora.Reconcile->Settle by a query"), [this] { Act(false); }),
      row && row->Category == ETilloraReconcileCategory::StateDiffers && IsWaiting(row->Local));
  // Export needs at least one row, whereas printing stays available for a day without mismatches.
  const bool listed = Grid().RowCount() > 0;
  EnableItem(menu.AddItem(Translate("Tillora->Export to Excel"), [this] { Export(); }), listed);
  menu.AddItem(Translate("Tillora->Print"), [this] { Print(); });
}

// Asks first, then records the selected row from the statement or settles it by a query, depending
// on `record`. The row pointer is held across the question and the work, so nothing may rerun the
// reconciliation before the work is done.
void TFormReconcile::Act(bool record) {
  const STilloraReconcileRow* row = Selected();
  if (!row) return;
  const std::string sheetNo = row->SheetNo;
  const QPointer<TFormReconcile> self(this);
  Dialogs().ShowMsgBox(
      this,
      TranslateFormat(record ? "Tillora.Reconcile->Record the trade %s from the statement as paid?"
                             : "Tillora.Reconcile->Query the trade %s and settle it as the "
                               "gateway answers?",
                      sheetNo),
      kQorvMbOkCancel | kQorvMbConfirmation,
      [self, record, row](int result) {
        if (!self || result != kQorvMrOk) return;
        CTilloraReconcileDay* const reconcile = &self->m_Reconcile;
        // The row points into the reconciliation, which no other work changes meanwhile.
        self->RunInBackground(
            "",
            [reconcile, record, row] {
              CQorvWorkResult done;
              done.Ok = record ? reconcile->RecordFromStatement(*row, done.Error)
                               : reconcile->SettleByQuery(*row, done.Error);
              return done;
            },
            [self](const CQorvWorkResult& done) {
              if (!self) return;
              if (!done.Ok) self->Dialogs().ShowErrorBox(self, done.Error);
              // Reloads after a failure too, so the list shows where both sides stand now. From
              // here on the captured row must not be used, as the new run replaces what it points
              // into.
              self->Reload();
            });
      },
      kQorvMrOk);
}

void TFormReconcile::Export() {
  const std::string name = m_Gateway.Caption + " " +
                           CQorvAppUtil::FormatDateTime("yyyy-mm-dd", m_Day) + " " +
                           Translate("Tillora.Reconcile->Reconciliation");
  QorvExportGrid(*this, Grid(), CQorvFileLib::JoinPath(QorvPlatform::GetDocumentsDir(), name));
}

// The caption and the day are copied for the worker, while the result, the gateways and the clock
// are reached by pointer and must stay alive until it ends. Success is silent; a failure shows an
// error box.
void TFormReconcile::Print() {
  const QPointer<TFormReconcile> self(this);
  const CTilloraReconcileDay* const reconcile = &m_Reconcile;
  COnlinePayItemsContainer* const gateways = &m_Till.Gateways();
  const std::string caption = m_Gateway.Caption;
  const double day = m_Day;
  const IQorvClock* const clock = &m_Till.Clock();
  RunInBackground(
      "",
      [=] {
        CQorvWorkResult printed;
        printed.Ok = PrintReconciliation(*gateways, caption, day, reconcile->Result(),
                                         printed.Error, *clock);
        return printed;
      },
      [self](const CQorvWorkResult& printed) {
        if (self && !printed.Ok) self->Dialogs().ShowErrorBox(self, printed.Error);
      });
}

void ShowReconcile(TQorvFormBase& owner, CTilloraTill& till, COnlinePay& gateway, double day) {
  auto* window = new TFormReconcile(owner.Context(), &owner, till, gateway, day);  // frees itself
  window->setWindowModality(Qt::ApplicationModal);
  window->show();
  // Comes after show, so the window is already up while the statement is being read.
  window->Reload();
}
