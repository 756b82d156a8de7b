#pragma once

#include "ui/controls/Qorvlabelededit.h"
#include "ui/controls/Qorvlabeledmemo.h"

#include <string>

// Edits of stored secrets: a value that is set is kept and shown as one "*" per character (the
// memo keeps its line breaks); reading gives it back until the user types, then what was typed.
// The stored value is never in the control, so neither Cut nor Copy can reach it.
class CQorvLabeledMaskedEdit : public CQorvLabeledEditWithClearAndButton {
  Q_OBJECT

 public:
  CQorvLabeledMaskedEdit(QWidget* parent, bool selectButton, bool clearButton);

  void SetValue(const std::string& value) override;
  std::string GetValue() const override;

 private:
  std::string m_Stored;
  bool m_Typed = false;
};

class CQorvLabeledMaskedMemo : public CQorvLabeledMemo {
  Q_OBJECT

 public:
  explicit CQorvLabeledMaskedMemo(QWidget* parent = nullptr);

  void SetValue(const std::string& value) override;
  std::string GetValue() const override;

 private:
  std::string m_Stored;
  bool m_Typed = false;
  bool m_Setting = false;
};

// One "*" per character of `value`, line breaks kept.
std::string QorvMaskText(const std::string& value);
