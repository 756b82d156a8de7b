#include "pos/windows/bills/BillPageView.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlocale.h"
#include "foundation/platform/Qorvuserdirs.h"
#include "pos/bills/TilloraReceipts.h"
#include "pos/closeday/TilloraDayClose.h"
#include "pos/windows/reconcile/FormReconcile.h"
#include "pos/windows/refund/FormRefund.h"
#include "ui/controls/Qorvimagebutton.h"
#include "ui/controls/Qorvlabeledlists.h"
#include "ui/export/Qorvgridexport.h"
#include "ui/forms/Qorvformbase.h"

#include <QPointer>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace {

struct CNavigatorButton {
  const char* picture;
  const char* caption;
  const char* command;
  bool localOnly = false;
};

constexpr CNavigatorButton kNavigatorButtons[] = {
    {"refresh.png", "Tillora->Refresh", "BillRefresh"},
    {"first.png", "Tillora->Prior Month", "BillPriorMonthPage"},
    {"prior.png", "Tillora->Prior Day", "BillPriorDayPage"},
    {"next.png", "Tillora->Next Day", "BillNextDayPage"},
    {"last.png", "Tillora->Next Month", "BillNextMonthPage"},
    {"yesterday_bill.png", "Tillora->Yesterday bill", "BillYesterday"},
    {"today_bill.png", "Tillora->Today bill", "BillToday"},
    {"refund.png", "Tillora->Refund", "Refund"},
    {"print.png", "Tillora->Print", "Print"},
    {"reconcile.png", "Tillora.Reconcile->Reconcile", "Reconcile"},
    {"close_day.png", "Tillora.DayReport->Close the day", "CloseDay", true},
};

constexpr int kNavigatorWidth = 640;

// The day report's spreadsheet: its lines in the first column, the reconciliation's cells after.
constexpr std::array<int, 7> kReportColumnWidths = {48, 28, 40, 22, 30, 10, 10};

void Enable(CQorvButtons& bar, const char* command, bool enabled) {
  if (CQorvButtonBase* button = bar.FindByCommand(command))
    if (QWidget* control = button->GetControl()) control->setEnabled(enabled);
}

void EnableItem(CQorvPopupMenuItem* item, bool enabled) {
  if (item)
    item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled
                           : item->flags() & ~Qt::ItemIsEnabled);
}

}  // namespace

CTilloraBillPageView::CTilloraBillPageView(CTilloraTill& till, TQorvFormBase& owner,
                                           const std::string& skinsDir, QWidget* parent)
    : QWidget(parent),
      m_Till(till),
      m_Owner(owner),
      m_SkinsDir(skinsDir),
      m_Model(till),
      m_Grid(new CQorvLabeledGridWithNavigator(
          this, [this](CQorvButtonBase& button, int kind) { NavigatorClicked(button, kind); })) {
  setObjectName("LayoutBillMain");
  m_Grid->setObjectName("GridBills");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Grid);
  m_Grid->SetNavigatorWidth(kNavigatorWidth);
  m_Grid->GetGrid()->OnSelectionChanged = [this] { UpdateButtons(); };
  m_Grid->GetGrid()->GetMenu().SetOnPopup([this] { MakeMenu(); });
}

CTilloraBillPageView::~CTilloraBillPageView() = default;

void CTilloraBillPageView::Localize() {
  CQorvGrid& grid = *m_Grid->GetGrid();
  grid.ClearColumns(false);
  grid.ShowRowNumbers(true);
  for (const CTilloraBillColumn& column : kTilloraBillColumns)
    grid.AddColumn(Translate(column.Header), column.Width);
  grid.SetRowCount(0);
  MakeNavigator();
  ShowTitles();
  UpdateButtons();
}

void CTilloraBillPageView::Open(ETilloraBillKind kind) {
  const bool changed = m_Model.Kind != kind;
  m_Model.Kind = kind;
  if (changed) MakeNavigator();
  Load(false, false);
}

void CTilloraBillPageView::GatewayChanged() {
  ShowTitles();
  if (isVisible()) Load(false, false);
}

void CTilloraBillPageView::ShowToday() {
  m_Model.BillDate = 0;
  if (isVisible()) Load(false, false);
}

void CTilloraBillPageView::NewDay() {
  if (m_Model.BillDate != 0 || !isVisible()) return;
  if (!m_Owner.IsRunningInBackground()) return Load(false, false);
  m_Model.BillDate = m_Model.Today() - 1;
  ShowTitles();
  UpdateButtons();
}

void CTilloraBillPageView::AskPrintSummary(bool byPayment) {
  const QPointer<CTilloraBillPageView> self(this);
  m_Owner.Dialogs().ShowMsgBox(
      &m_Owner,
      Translate(byPayment ? "Tillora->Are you sure print the online summary?"
                          : "Tillora->Are you sure print the offline summary?"),
      kQorvMbOkCancel | kQorvMbConfirmation,
      [self, byPayment](int result) {
        if (self && result == kQorvMrOk) self->Load(true, byPayment);
      },
      kQorvMrOk);
}

std::string CTilloraBillPageView::SelectedSheetNo() const {
  const CQorvGrid& grid = *m_Grid->GetGrid();
  const int row = grid.SelectedRow();
  return row < 0 ? std::string() : grid.GetValue(kBillColumnSheetNo, row).AsString();
}

void CTilloraBillPageView::MakeNavigator() {
  CQorvButtons& bar = m_Grid->GetNavigator();
  bar.Clear();
  // Eleven captions share the row: no room between the keys.
  bar.Spacing = 0;
  for (const CNavigatorButton& item : kNavigatorButtons) {
    if (item.localOnly && m_Model.Kind != ETilloraBillKind::Local) continue;
    CQorvImageButton* button = bar.AddPictureButton(m_SkinsDir + item.picture);
    if (!button) continue;
    button->SetText(Translate(item.caption));
    button->CommandName = item.command;
  }
  bar.Arrange();
  m_Grid->OrderTabs();
}

void CTilloraBillPageView::MakeMenu() {
  CQorvPopupMenu& menu = m_Grid->GetGrid()->GetMenu();
  menu.Clear();
  const bool selected = !SelectedSheetNo().empty();
  EnableItem(menu.AddItem(Translate("Tillora->Refund"), [this] { RefundSelected(); }), selected);
  EnableItem(menu.AddItem(Translate("Tillora->Print"), [this] { PrintSelected(); }), selected);
  menu.AddItem(Translate("Tillora->Print Online Summary / Payment Money"),
               [this] { AskPrintSummary(true); });
  menu.AddItem(Translate("Tillora->Print Offline Summary / Total Money"),
               [this] { AskPrintSummary(false); });
  EnableItem(menu.AddItem(Translate("Tillora->Export to Excel"), [this] { Export(); }),
             m_Grid->GetGrid()->RowCount() > 0);
}

void CTilloraBillPageView::NavigatorClicked(CQorvButtonBase& button, int kind) {
  if (kind != kQorvButtonClick) return;
  const std::string& command = button.CommandName;
  if (command == "Refund") {
    RefundSelected();
  } else if (command == "Print") {
    PrintSelected();
  } else if (command == "Reconcile") {
    if (COnlinePay* gateway = m_Till.Gateways().CurrentGateway())
      ShowReconcile(m_Owner, m_Till, *gateway, m_Model.ShownDay());
  } else if (command == "CloseDay") {
    AskCloseDay();
  } else if (m_Model.Page(command)) {
    Load(false, false);
  }
}

void CTilloraBillPageView::ShowTitles() {
  const COnlinePay* gateway = m_Till.Gateways().CurrentGateway();
  m_Grid->SetCaption(gateway ? m_Model.Title(*gateway) : std::string());
  m_Grid->SetSecondTitle(gateway ? m_Model.DateLine() : std::string());
}

void CTilloraBillPageView::Load(bool print, bool byPayment) {
  COnlinePay* gateway = m_Till.Gateways().CurrentGateway();
  if (!gateway) {
    m_Owner.Dialogs().ShowErrorBox(
        &m_Owner,
        Translate("Tillora->No payment interface selected,please select payment gateway first."));
    return;
  }
  ShowTitles();
  const bool hasBalance = gateway->HasBillBalance();
  // The work runs on a copy of the page: the day and kind it was asked for.
  const CTilloraBillPage model = m_Model;
  struct CFetched {
    std::shared_ptr<CQorvOwningArray<CPayBillItem>> Bills =
        std::make_shared<CQorvOwningArray<CPayBillItem>>();
    CQorvWorkResult Fetch;
    CQorvWorkResult Print{true, {}};
  };
  const QPointer<CTilloraBillPageView> self(this);
  m_Owner.RunInBackground(
      "",
      [=] {
        CFetched day;
        day.Fetch.Ok = model.Fetch(*gateway, *day.Bills, day.Fetch.Error);
        if (day.Fetch.Ok && print)
          day.Print.Ok = model.PrintSummary(*gateway, byPayment, *day.Bills, day.Print.Error);
        return day;
      },
      [=](const CFetched& day) {
        if (!self) return;
        if (!day.Fetch.Ok) {
          self->m_Grid->GetGrid()->SetRowCount(0);
          self->UpdateButtons();
          self->m_Owner.Dialogs().ShowErrorBox(&self->m_Owner, day.Fetch.Error);
          return;
        }
        self->Loaded(*day.Bills, hasBalance);
        if (!day.Print.Ok) self->m_Owner.Dialogs().ShowErrorBox(&self->m_Owner, day.Print.Error);
      });
}

void CTilloraBillPageView::Loaded(const CQorvArray<CPayBillItem>& bills, bool hasBalance) {
  CQorvGrid& grid = *m_Grid->GetGrid();
  grid.BeginUpdate();
  grid.SetRowCount(0);
  const auto rows = m_Model.Rows(bills, hasBalance);
  grid.SetRowCount(static_cast<int>(rows.size()));
  for (size_t row = 0; row < rows.size(); ++row)
    for (int column = 0; column < kBillColumnCount; ++column)
      grid.SetValue(column, static_cast<int>(row), rows[row][column]);
  grid.EndUpdate();
  m_Grid->SetStatus(CTilloraBillPage::SummaryLine(m_Model.Sum(bills)));
  UpdateButtons();
}

void CTilloraBillPageView::UpdateButtons() {
  CQorvButtons& bar = m_Grid->GetNavigator();
  const bool later = m_Model.CanPageLater();
  Enable(bar, "BillNextDayPage", later);
  Enable(bar, "BillNextMonthPage", later);
  const bool selected = !SelectedSheetNo().empty();
  Enable(bar, "Refund", selected);
  Enable(bar, "Print", selected);
}

void CTilloraBillPageView::RefundSelected() {
  const std::string sheetNo = SelectedSheetNo();
  COnlinePay* gateway = m_Till.Gateways().CurrentGateway();
  if (sheetNo.empty() || !gateway) {
    m_Owner.Dialogs().ShowErrorBox(&m_Owner,
                                   Translate("Tillora->Merchant Order No. can't be empty."));
    return;
  }
  const CQorvGrid& grid = *m_Grid->GetGrid();
  const std::string name = grid.GetValue(kBillColumnName, grid.SelectedRow()).AsString();
  ShowRefund(
      m_Owner, m_Till, *gateway, sheetNo,
      [this](const std::string& refundSheetNo, double amount) {
        if (OnRefunded) OnRefunded(refundSheetNo, amount);
      },
      CTilloraBillPage::RefundReason(name));
}

void CTilloraBillPageView::PrintSelected() {
  if (m_Model.PrintCopies() == 0) {
    m_Owner.Dialogs().ShowInfoBox(&m_Owner,
                                  Translate("Tillora->Please set print copies in options."));
    return;
  }
  const std::string sheetNo = SelectedSheetNo();
  if (sheetNo.empty()) {
    m_Owner.Dialogs().ShowErrorBox(&m_Owner,
                                   Translate("Tillora->Merchant Order No. can't be empty."));
    return;
  }
  const QPointer<TQorvFormBase> owner(&m_Owner);
  const CTilloraBillPage model = m_Model;
  m_Owner.Dialogs().ShowMsgBox(
      &m_Owner,
      TranslateFormat("Tillora->Are you sure print the sheet which sheet no is \"%s\"?", sheetNo),
      kQorvMbOkCancel | kQorvMbConfirmation,
      [owner, model, sheetNo](int result) {
        if (!owner || result != kQorvMrOk) return;
        owner->RunInBackground(
            "",
            [model, sheetNo] {
              CQorvWorkResult printed;
              printed.Ok = model.PrintSheet(sheetNo, printed.Error);
              return printed;
            },
            [owner](const CQorvWorkResult& printed) {
              if (owner && !printed.Ok) owner->Dialogs().ShowErrorBox(owner, printed.Error);
            });
      },
      kQorvMrOk);
}

void CTilloraBillPageView::AskCloseDay() {
  const double day = m_Model.ShownDay();
  const QPointer<CTilloraBillPageView> self(this);
  m_Owner.Dialogs().ShowMsgBox(
      &m_Owner,
      TranslateFormat("Tillora.DayReport->Close the day %s? Its report is stored once and "
                      "printed; trades recorded later go into the next report.",
                      CQorvAppUtil::FormatDateTime("yyyy-mm-dd", day)),
      kQorvMbOkCancel | kQorvMbConfirmation,
      [self, day](int result) {
        if (self && result == kQorvMrOk) self->CloseDay(day);
      },
      kQorvMrOk);
}

void CTilloraBillPageView::CloseDay(double day) {
  struct CClosed {
    STilloraDayReport Report;
    CQorvWorkResult Stored;
    CQorvWorkResult Printed;
  };
  CTilloraTill* const till = &m_Till;
  const QPointer<CTilloraBillPageView> self(this);
  m_Owner.RunInBackground(
      Translate("Tillora.DayReport->Closing the day..."),
      [till, day] {
        CClosed closed;
        closed.Stored.Ok = CTilloraDayClose(*till).Close(day, closed.Report, closed.Stored.Error);
        closed.Printed.Ok =
            closed.Stored.Ok && PrintDayReport(till->Gateways(), closed.Report, false,
                                               closed.Printed.Error, till->Clock());
        return closed;
      },
      [self](const CClosed& closed) {
        if (!self) return;
        IQorvDialogs& dialogs = self->m_Owner.Dialogs();
        if (!closed.Stored.Ok) return dialogs.ShowErrorBox(&self->m_Owner, closed.Stored.Error);
        if (!closed.Printed.Ok) dialogs.ShowErrorBox(&self->m_Owner, closed.Printed.Error);
        self->OfferExport(closed.Report);
      });
}

void CTilloraBillPageView::OfferExport(const STilloraDayReport& report) {
  const QPointer<CTilloraBillPageView> self(this);
  m_Owner.Dialogs().ShowMsgBox(
      &m_Owner,
      TranslateFormat("Tillora.DayReport->The day is closed: report %s. Export it to a "
                      "spreadsheet?",
                      std::to_string(report.Number)),
      kQorvMbOkCancel | kQorvMbConfirmation,
      [self, report](int result) {
        if (!self || result != kQorvMrOk) return;
        const std::vector<std::vector<std::string>> cells = DayReportCells(report);
        CQorvSheet sheet;
        sheet.Headers = cells.front();
        sheet.Headers.resize(kReportColumnWidths.size());
        sheet.Widths.assign(kReportColumnWidths.begin(), kReportColumnWidths.end());
        sheet.Rows.assign(cells.begin() + 1, cells.end());
        QorvExportSheet(
            self->m_Owner, std::move(sheet),
            CQorvFileLib::JoinPath(QorvPlatform::GetDocumentsDir(), DayReportTitle(report)));
      },
      kQorvMrOk);
}

void CTilloraBillPageView::Export() {
  const COnlinePay* gateway = m_Till.Gateways().CurrentGateway();
  if (!gateway) return;
  const std::string proposed =
      CQorvFileLib::JoinPath(QorvPlatform::GetDocumentsDir(), m_Model.ExportName(*gateway));
  QorvExportGrid(m_Owner, *m_Grid->GetGrid(), proposed);
}
