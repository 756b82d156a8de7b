#pragma once

#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

// A block of an input screen: a widget of a height its owner sets, laying its controls out
// inside a margin (5 unless overridden) with a spacing between them (5 unless overridden).
class CQorvBaseLayout : public QWidget {
  Q_OBJECT

 public:
  explicit CQorvBaseLayout(QWidget* parent = nullptr);

  int GetMargin() const { return m_Margin; }
  void SetMargin(int margin);
  int GetSpacing() const { return m_Spacing; }
  void SetSpacing(int spacing);
  void SetHeight(int height);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  virtual void Arrange() = 0;

 private:
  int m_Margin = 5;
  int m_Spacing = 5;
};

// A block holding one push button inside its margins.
class CQorvBaseLayoutWithButton : public CQorvBaseLayout {
  Q_OBJECT

 public:
  explicit CQorvBaseLayoutWithButton(QWidget* parent = nullptr);

  QPushButton* GetButton() const { return m_Button; }

 protected:
  void Arrange() override;

 private:
  QPushButton* m_Button;
};

// A block with a caption row (28 high) and an input control below it: the caption at (m, m),
// W − 2m wide; the control at (m, m + s + 28), W − 2m wide and H − m − s − 28 − m high.
class CQorvBaseLayoutWithLabel : public CQorvBaseLayout {
  Q_OBJECT

 public:
  static constexpr int kCaptionHeight = 28;

  explicit CQorvBaseLayoutWithLabel(QWidget* parent = nullptr);

  // The control that takes the input (the key target of keypads); null when none was made.
  virtual QWidget* GetInputControl() const = 0;
  // The caption names the input control for screen readers too.
  void SetCaption(const std::string& caption);
  std::string GetCaption() const;
  void SetCaptionFontSize(double size);
  QLabel* GetCaptionLabel() const { return m_Caption; }
  // Enables or disables caption and control together.
  void SetControlsEnabled(bool enabled);

 protected:
  void Arrange() override;
  // Places the input control (and its companions) in `area`.
  virtual void ArrangeInput(const QRect& area);

 private:
  QLabel* m_Caption;
};
