#pragma once

#include "ui/controls/Qorvlabeledbase.h"

#include <QLabel>
#include <QProgressBar>

#include <string>

// A labelled read-only text.
class CQorvLabeledText : public CQorvBaseLayoutWithLabel {
  Q_OBJECT

 public:
  explicit CQorvLabeledText(QWidget* parent = nullptr);

  QWidget* GetInputControl() const override { return m_Text; }
  QLabel* GetText() const { return m_Text; }
  void SetValue(const std::string& value);
  std::string GetValue() const;

 private:
  QLabel* m_Text;
};

// A labelled progress bar; its value is the position.
class CQorvLabeledProgressBar : public CQorvBaseLayoutWithLabel {
  Q_OBJECT

 public:
  explicit CQorvLabeledProgressBar(QWidget* parent = nullptr);

  QWidget* GetInputControl() const override { return m_Bar; }
  QProgressBar* GetBar() const { return m_Bar; }
  void SetPosition(int position) { m_Bar->setValue(position); }
  int GetPosition() const { return m_Bar->value(); }
  void SetMaximum(int maximum) { m_Bar->setMaximum(maximum); }

 private:
  QProgressBar* m_Bar;
};
