#pragma once

#include <QLabel>

// A one-line label that writes a text too long for its width smaller, down to a floor, rather
// than cutting it off: captions of keys, bars and titles that translations make longer.
class CQorvFitLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
