#pragma once

#include "ui/controls/Qorvlabeledbase.h"

#include <QPlainTextEdit>

#include <string>

// A labelled multi-line text.
class CQorvLabeledMemo : public CQorvBaseLayoutWithLabel {
  Q_OBJECT

 public:
  explicit CQorvLabeledMemo(QWidget* parent = nullptr);

  QWidget* GetInputControl() const override { return m_Memo; }
  QPlainTextEdit* GetMemo() const { return m_Memo; }
  virtual void SetValue(const std::string& value);
  virtual std::string GetValue() const;

 private:
  QPlainTextEdit* m_Memo;
};
