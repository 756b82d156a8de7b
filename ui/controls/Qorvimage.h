#pragma once

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;

// A picture holder: a rectangle without fill or border holding one picture of the bitmap cache,
// drawn unscaled in its place (top left), centred, or stretched over the rectangle. Clicks,
// presses and the pointer's coming and going are signalled. User-interface thread only.
class CQorvImage : public QWidget {
  Q_OBJECT

 public:
  enum class EPlacement { Place, Center, Stretch };

  explicit CQorvImage(QWidget* parent = nullptr);

  // Takes the picture from the bitmap cache; with the transparent key, every pixel of the
  // top-left pixel's colour becomes fully transparent. On failure the previous picture stays.
  bool LoadPicture(const std::string& fileName);
  // LoadPicture for a picture whose size nothing waits for, such as a background: the file is
  // read off the user-interface thread and the picture taken when first drawn or asked for.
  void LoadPictureInBackground(const std::string& fileName);
  const QImage& GetPicture() const;
  void SetPlacement(EPlacement placement);
  void SetCornerRadius(qreal radius);
  void SetTransparentKey(bool on) { m_TransparentKey = on; }

 signals:
  void Clicked();
  void DoubleClicked();
  void Pressed();
  void Released();
  void PointerEntered();
  void PointerLeft();

 protected:
  // Where the picture is drawn; derived controls keep room for their own parts.
  virtual QRect PictureArea() const { return rect(); }
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // With the focus, Space and Enter click as a tap does.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // LoadPicture without the repaint.
  bool TakePicture(const std::string& fileName) const;
  void TakePendingPicture() const;

  // Taken late, by the const accessors too, once a pending file is read.
  mutable QImage m_Picture;
  mutable std::string m_PendingFile;
  EPlacement m_Placement = EPlacement::Place;
  qreal m_CornerRadius = 0;
  bool m_TransparentKey = false;
  bool m_Pressed = false;
};

// A picture with an optional caption docked at the bottom, centred both ways; the caption turns
// blue while the pointer is over the control and is black otherwise.
class CQorvImageEx : public CQorvImage {
  Q_OBJECT

 public:
  explicit CQorvImageEx(QWidget* parent = nullptr);

  void SetCaption(const QString& text);
  QString GetCaption() const;
  void SetCaptionVisible(bool visible);
  QLabel* GetCaptionLabel() const { return m_Caption; }

 protected:
  QRect PictureArea() const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetCaptionColor(QRgb color);
  int CaptionHeight() const;

  QLabel* m_Caption;  // a child
};

// Starts reading, off the user-interface thread, the pictures that images on `screenOf`'s screen
// take for these files, so that loading them later finds them read.
void QorvReadPicturesAhead(const QWidget& screenOf, const std::vector<std::string>& fileNames);

// A picture stretched over its parent's room, found by its object name.
CQorvImage* QorvNewBackground(const char* objectName, QWidget* parent, const std::string& picture);
