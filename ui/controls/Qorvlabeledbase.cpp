#include "ui/controls/Qorvlabeledbase.h"

#include "ui/controls/Qorvfitlabel.h"
#include "ui/platform/Qorvqtlook.h"

#include <QLabel>
#include <QPushButton>

CQorvBaseLayout::CQorvBaseLayout(QWidget* parent) : QWidget(parent) {}

void CQorvBaseLayout::SetMargin(int margin) {
  m_Margin = margin;
  Arrange();
}

void CQorvBaseLayout::SetSpacing(int spacing) {
  m_Spacing = spacing;
  Arrange();
}

void CQorvBaseLayout::SetHeight(int height) {
  setFixedHeight(height);
}

void CQorvBaseLayout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

CQorvBaseLayoutWithButton::CQorvBaseLayoutWithButton(QWidget* parent)
    : CQorvBaseLayout(parent), m_Button(new QPushButton(this)) {
  m_Button->setObjectName("ButtonLayout");
}

void CQorvBaseLayoutWithButton::Arrange() {
  const int margin = GetMargin();
  m_Button->setGeometry(margin, margin, width() - 2 * margin, height() - 2 * margin);
}

CQorvBaseLayoutWithLabel::CQorvBaseLayoutWithLabel(QWidget* parent)
    : CQorvBaseLayout(parent), m_Caption(new CQorvFitLabel(this)) {
  m_Caption->setObjectName("LabelCaption");
  m_Caption->setWordWrap(false);
  m_Caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CQorvBaseLayoutWithLabel::SetCaption(const std::string& caption) {
  m_Caption->setText(QString::fromStdString(caption));
  // A screen reader names the control by the caption above it.
  if (QWidget* input = GetInputControl()) input->setAccessibleName(m_Caption->text());
}

std::string CQorvBaseLayoutWithLabel::GetCaption() const {
  return m_Caption->text().toStdString();
}

void CQorvBaseLayoutWithLabel::SetCaptionFontSize(double size) {
  QorvSetFontSize(*m_Caption, size);
}

void CQorvBaseLayoutWithLabel::SetControlsEnabled(bool enabled) {
  m_Caption->setEnabled(enabled);
  if (QWidget* input = GetInputControl()) input->setEnabled(enabled);
}

void CQorvBaseLayoutWithLabel::Arrange() {
  const int margin = GetMargin();
  const int spacing = GetSpacing();
  m_Caption->setGeometry(margin, margin, width() - 2 * margin, kCaptionHeight);
  ArrangeInput(QRect(margin, margin + spacing + kCaptionHeight, width() - 2 * margin,
                     height() - margin - spacing - kCaptionHeight - margin));
}

void CQorvBaseLayoutWithLabel::ArrangeInput(const QRect& area) {
  if (QWidget* input = GetInputControl()) input->setGeometry(area);
}
