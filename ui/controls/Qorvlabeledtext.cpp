#include "ui/controls/Qorvlabeledtext.h"

CQorvLabeledText::CQorvLabeledText(QWidget* parent)
    : CQorvBaseLayoutWithLabel(parent), m_Text(new QLabel(this)) {
  m_Text->setObjectName("LabelValue");
  m_Text->setWordWrap(false);
  m_Text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_Text->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void CQorvLabeledText::SetValue(const std::string& value) {
  m_Text->setText(QString::fromStdString(value));
}

std::string CQorvLabeledText::GetValue() const {
  return m_Text->text().toStdString();
}

CQorvLabeledProgressBar::CQorvLabeledProgressBar(QWidget* parent)
    : CQorvBaseLayoutWithLabel(parent), m_Bar(new QProgressBar(this)) {
  m_Bar->setObjectName("ProgressBarValue");
}
