#include "ui/controls/Qorvlabeledmemo.h"

CQorvLabeledMemo::CQorvLabeledMemo(QWidget* parent)
    : CQorvBaseLayoutWithLabel(parent), m_Memo(new QPlainTextEdit(this)) {
  m_Memo->setObjectName("MemoValue");
  m_Memo->setContextMenuPolicy(Qt::NoContextMenu);
}

void CQorvLabeledMemo::SetValue(const std::string& value) {
  m_Memo->setPlainText(QString::fromStdString(value));
}

std::string CQorvLabeledMemo::GetValue() const {
  return m_Memo->toPlainText().toStdString();
}
