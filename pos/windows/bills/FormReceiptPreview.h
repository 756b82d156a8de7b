#pragma once

#include "ui/forms/Qorvformbasedialog.h"

#include <string>

class QPlainTextEdit;

// What a receipt printer would print from one job's bytes, shown when the till has no printer:
// the text in the printer's code page, feeds, the cut as a line of scissors, and any other
// command as a marker. Several jobs in a row are appended to the window in view.
class TFormReceiptPreview : public TQorvFormBaseDialog {
  Q_OBJECT

 public:
  TFormReceiptPreview(CQorvFormContext& context, QWidget* owner);

  void AddJob(const std::string& bytes);
  std::string GetText() const;
  bool HasCancelButton() override { return false; }

 private:
  QPlainTextEdit* m_Paper;
};

// Adds the job to the preview window over `owner`, opening one when there is none.
void ShowReceiptPreview(CQorvFormContext& context, QWidget* owner, const std::string& bytes);
