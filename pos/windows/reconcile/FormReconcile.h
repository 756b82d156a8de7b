#pragma once

#include "pos/reconcile/TilloraReconcileDay.h"
#include "ui/forms/Qorvformbasedialog.h"

#include <string>

class CQorvGridWithPopupMenu;
class CQorvLabeledGrid;

// One gateway's day reconciled: a grid of the rows that are not matched, each with its
// category, both sides' money and a colour by severity, and a status line with the counts and
// fees. The grid's menu runs the two actions a row offers, each after its question, and exports
// or prints the grid. The reconciliation runs off the user-interface thread.
class TFormReconcile : public TQorvFormBaseDialog {
  Q_OBJECT

 public:
  enum EColumn { kColumnCategory, kColumnSheetNo, kColumnTradeNo, kColumnLocal, kColumnStatement };

  TFormReconcile(CQorvFormContext& context, QWidget* owner, CTilloraTill& till, COnlinePay& gateway,
                 double day);

  // Reconciles the day again and lists it.
  void Reload();
  CQorvGridWithPopupMenu& Grid() const;
  bool HasCancelButton() override { return false; }

 private:
  void Localize();
  void Loaded(bool ok, const std::string& error);
  void MakeMenu();
  // Asks, then records the selected row from the statement, or settles it by a query.
  void Act(bool record);
  void Export();
  void Print();
  const STilloraReconcileRow* Selected() const;

  CTilloraTill& m_Till;
  COnlinePay& m_Gateway;
  const double m_Day;
  CTilloraReconcileDay m_Reconcile;
  CQorvLabeledGrid* m_Grid;
};

// Opens the window over `owner` for the gateway's day and starts its reconciliation.
void ShowReconcile(TQorvFormBase& owner, CTilloraTill& till, COnlinePay& gateway, double day);
