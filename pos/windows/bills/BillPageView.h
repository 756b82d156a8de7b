#pragma once

#include "pos/bills/TilloraBillPage.h"
#include "pos/closeday/TilloraDayReports.h"

#include <QWidget>

#include <functional>
#include <string>

class CQorvButtonBase;
class CQorvLabeledGridWithNavigator;
class TQorvFormBase;

// The bill pages of the main window: one day of the current gateway's statement or record in a
// grid, the navigator that pages through days and months, refunds or prints the selected row,
// reconciles the day (and, on the local page, closes it),
// the summary line, and the grid's menu with the summary prints and the export. What it shows
// comes from the page model (CTilloraBillPage); fetching and printing run through the owner
// window's background helper, questions through its door.
class CTilloraBillPageView : public QWidget {
  Q_OBJECT

 public:
  CTilloraBillPageView(CTilloraTill& till, TQorvFormBase& owner, const std::string& skinsDir,
                       QWidget* parent);
  ~CTilloraBillPageView() override;

  // The columns, the navigator and the titles in the current language.
  void Localize();
  // Shows the list of `kind` for the day kept.
  void Open(ETilloraBillKind kind);
  // The current gateway changed: new titles, and its list when the page is visible.
  void GatewayChanged();
  // After a refund: back to today, reloaded when visible.
  void ShowToday();
  // The clock passed midnight: a page that showed today shows the new day, or keeps showing the
  // day it holds, by its date, while the window is busy.
  void NewDay();
  // Asks, then prints the day's summary by payment money or by total money.
  void AskPrintSummary(bool byPayment);
  // The sheet number of the selected row; empty when none is selected.
  std::string SelectedSheetNo() const;

  CTilloraBillPage& Model() { return m_Model; }
  CQorvLabeledGridWithNavigator& Grid() const { return *m_Grid; }

  // A refund from the page went through.
  std::function<void(const std::string& refundSheetNo, double amount)> OnRefunded;

 private:
  void MakeNavigator();
  void MakeMenu();
  void NavigatorClicked(CQorvButtonBase& button, int kind);
  void ShowTitles();
  // Fetches the day (and prints its summary when asked) off the user-interface thread.
  void Load(bool print, bool byPayment);
  void Loaded(const CQorvArray<CPayBillItem>& bills, bool hasBalance);
  void UpdateButtons();
  void RefundSelected();
  void PrintSelected();
  // Asks, then closes the day shown, prints its report and offers it as a spreadsheet.
  void AskCloseDay();
  void CloseDay(double day);
  void OfferExport(const STilloraDayReport& report);
  void Export();

  CTilloraTill& m_Till;
  TQorvFormBase& m_Owner;
  const std::string m_SkinsDir;
  CTilloraBillPage m_Model;
  CQorvLabeledGridWithNavigator* m_Grid;
};
