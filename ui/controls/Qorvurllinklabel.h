#pragma once

#include <QLabel>

#include <functional>
#include <string>

// A label that reads as a link: blue, underlined under the pointer, a hand cursor, sized to its
// text. A click, or Space or Enter once Tab gave it the focus, calls OnClick, then opens the
// address, if any, with the desktop's handler.
class CQorvUrlLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit CQorvUrlLinkLabel(QWidget* parent = nullptr);

  void SetText(const std::string& text);
  std::string Url;
  std::function<void()> OnClick;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void SetUnderline(bool underline);
  void Follow();
};
