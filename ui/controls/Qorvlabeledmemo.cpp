#include "ui/controls/Qorvlabeledmemo.h"

CQorvLabeledMemo::CQorvLabeledMemo(QWidget* parent)
    : CQorvBaseLayoutWithLabel(parent), m_Memo(new QPlainTextEdit(this)) {
  m_Memo->setObjectName("MemoValue");
  m_Memo->setContextMenuPolicy(Qt::NoContextMenu);
  // Keys and certificates have no use for a tab character; Tab goes on to the next control.
  m_Memo->setTabChangesFocus(true);
}

void CQorvLabeledMemo::SetValue(const std::string& value) {
  m_Memo->setPlainText(QString::fromStdString(value));
}

std::string CQorvLabeledMemo::GetValue() const {
  return m_Memo->toPlainText().toStdString();
}
