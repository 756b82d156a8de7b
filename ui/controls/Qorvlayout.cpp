#include "ui/controls/Qorvlayout.h"

#include "ui/platform/Qorvqtlook.h"

#include <QLabel>
#include <QWidget>

QWidget* QorvNewLayout(const char* objectName, QWidget* parent) {
  auto* layout = new QWidget(parent);
  layout->setObjectName(objectName);
  return layout;
}

QLabel* QorvNewLabel(const char* objectName, QWidget* parent, double fontSize) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  label->setWordWrap(false);
  if (fontSize > 0) QorvSetFontSize(*label, fontSize);
  return label;
}
