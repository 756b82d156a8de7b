#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Holds back the user's input to one window for the life of the object: clicks, taps, keys and
// the wheel aimed at the window or its controls are dropped, so a click queued while the window
// is busy cannot start the same work twice. Painting and timers go on. User-interface thread.
class CQorvInputHold : public QObject {
  Q_OBJECT

 public:
  explicit CQorvInputHold(QWidget& window);
  ~CQorvInputHold() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> m_Window;
};
