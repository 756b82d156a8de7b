#pragma once

#include "ui/controls/Qorvlabeledbase.h"

#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>

// A labelled edit line whose text is 0.7 of its height.
class CQorvLabeledEdit : public CQorvBaseLayoutWithLabel {
  Q_OBJECT

 public:
  explicit CQorvLabeledEdit(QWidget* parent = nullptr);

  QWidget* GetInputControl() const override { return m_Edit; }
  QLineEdit* GetEdit() const { return m_Edit; }
  virtual void SetValue(const std::string& value);
  virtual std::string GetValue() const;

 protected:
  void ArrangeInput(const QRect& area) override;
  // Places the edit line and sizes its text.
  void PlaceEdit(const QRect& area);

 private:
  QLineEdit* m_Edit;
};

// A labelled edit with a clear button ("<=", empties the edit unless it is read-only) and a
// select button ("...", runs OnSelect) on its row, each as high as the edit and as wide as
// given, or 1.5 times the edit's height. A button whose flag is off is not made.
class CQorvLabeledEditWithClearAndButton : public CQorvLabeledEdit {
  Q_OBJECT

 public:
  CQorvLabeledEditWithClearAndButton(QWidget* parent, bool selectButton, bool clearButton,
                                     int selectWidth = 0, int clearWidth = 0);

  QPushButton* GetSelectButton() const { return m_Select; }
  QPushButton* GetClearButton() const { return m_Clear; }
  // What a selection dialog answers: kind 2 and the chosen text become the value.
  void SelectionResult(int kind, const std::string& text);

  std::function<void()> OnSelect;

 protected:
  void ArrangeInput(const QRect& area) override;

 private:
  int ButtonWidth(int given, int editHeight) const;

  QPushButton* m_Clear = nullptr;
  QPushButton* m_Select = nullptr;
  const int m_SelectWidth;
  const int m_ClearWidth;
};
