#include "ui/controls/Qorvlabeledmasked.h"

#include "ui/controls/Qorveditpopupmenu.h"

#include <QString>

std::string QorvMaskText(const std::string& value) {
  QString masked = QString::fromStdString(value);
  for (QChar& character : masked)
    if (character != '\r' && character != '\n') character = '*';
  return masked.toStdString();
}

CQorvLabeledMaskedEdit::CQorvLabeledMaskedEdit(QWidget* parent, bool selectButton, bool clearButton)
    : CQorvLabeledEditWithClearAndButton(parent, selectButton, clearButton) {
  QorvMarkSecret(*GetEdit());
  connect(GetEdit(), &QLineEdit::textEdited, this, [this] { m_Typed = true; });
  connect(GetEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text.isEmpty()) m_Typed = true;
  });
}

void CQorvLabeledMaskedEdit::SetValue(const std::string& value) {
  m_Stored = value;
  CQorvLabeledEditWithClearAndButton::SetValue(QorvMaskText(value));
  m_Typed = false;
}

std::string CQorvLabeledMaskedEdit::GetValue() const {
  return m_Typed ? CQorvLabeledEditWithClearAndButton::GetValue() : m_Stored;
}

CQorvLabeledMaskedMemo::CQorvLabeledMaskedMemo(QWidget* parent) : CQorvLabeledMemo(parent) {
  QorvMarkSecret(*GetMemo());
  connect(GetMemo(), &QPlainTextEdit::textChanged, this, [this] {
    if (!m_Setting) m_Typed = true;
  });
}

void CQorvLabeledMaskedMemo::SetValue(const std::string& value) {
  m_Stored = value;
  m_Setting = true;
  CQorvLabeledMemo::SetValue(QorvMaskText(value));
  m_Setting = false;
  m_Typed = false;
}

std::string CQorvLabeledMaskedMemo::GetValue() const {
  return m_Typed ? CQorvLabeledMemo::GetValue() : m_Stored;
}
