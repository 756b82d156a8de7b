#include "ui/controls/Qorvlayout.h"

#include <QWidget>

QWidget* QorvNewLayout(const char* objectName, QWidget* parent) {
  auto* layout = new QWidget(parent);
  layout->setObjectName(objectName);
  return layout;
}
