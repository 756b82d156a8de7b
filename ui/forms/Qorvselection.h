#pragma once

#include "data/Qorvselection.h"
#include "ui/controls/Qorvlistbox.h"
#include "ui/forms/Qorvdialogs.h"
#include "ui/forms/Qorvformbasedialog.h"

#include <string>

// The selection dialog: a list of the items' texts, the given text selected (else the first
// item). OK with a selected item, or a double click on one, answers kind 2 and the item's text
// and closes; OK without a selection does nothing.
class TQorvFormSelection : public TQorvFormBaseDialog {
  Q_OBJECT

 public:
  // Empty texts take the translated default caption and prompt.
  TQorvFormSelection(CQorvFormContext& context, QWidget* owner, const std::string& caption,
                     const std::string& prompt, const CQorvSelectionContainer& items,
                     const std::string& selectedText, CQorvSelectionCallback callback);

  CQorvListBox& GetList() const { return *m_List; }
  bool ValidateInput() override;

 protected:
  // For dialogs that fill the list themselves.
  TQorvFormSelection(CQorvFormContext& context, QWidget* owner, const QString& designedName,
                     const std::string& caption, const std::string& prompt);
  void BeforeShow() override;
  // Fills the list; the selection dialog shows its items.
  virtual void FillList();
  // Runs for the chosen item; false keeps the dialog open.
  virtual bool Choose(const CQorvListBoxItem& item);

 private:
  CQorvListBox* m_List;
  CQorvSelectionContainer m_Items;
  std::string m_SelectedText;
  CQorvSelectionCallback m_Callback;
};
