#include "ui/controls/Qorvimage.h"

#include "ui/controls/Qorvbitmapcache.h"
#include "ui/controls/Qorvfitlabel.h"
#include "ui/platform/Qorvqtlook.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr QRgb kCaptionColor = 0xFF000000;
constexpr QRgb kCaptionHoverColor = 0xFF0000FF;
// A disabled picture and its caption are drawn faint.
constexpr QRgb kCaptionDisabledColor = 0xFF9AA0A6;
constexpr double kDisabledOpacity = 0.35;
// Pictures come drawn at this scale too, "@2x" before the extension of the file name.
constexpr int kSharpScale = 2;

// The picture drawn for screens of more than one pixel a point, when there is one.
std::string SharpVariant(const std::string& fileName, qreal pixelsPerPoint) {
  const size_t dot = fileName.rfind('.');
  if (pixelsPerPoint <= 1.0 || dot == std::string::npos) return {};
  const std::string sharp = fileName.substr(0, dot) + "@2x" + fileName.substr(dot);
  return QFileInfo::exists(QString::fromStdString(sharp)) ? sharp : std::string();
}

QImage WithoutKeyColor(const QImage& picture) {
  QImage keyed = picture.convertToFormat(QImage::Format_ARGB32);
  if (keyed.isNull()) return keyed;
  const QRgb key = keyed.pixel(0, 0);
  for (int y = 0; y < keyed.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
    for (int x = 0; x < keyed.width(); ++x)
      if (line[x] == key) line[x] = 0;
  }
  return keyed;
}

}  // namespace

CQorvImage::CQorvImage(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

bool CQorvImage::LoadPicture(const std::string& fileName) {
  m_PendingFile.clear();
  const bool loaded = TakePicture(fileName);
  if (loaded) update();
  return loaded;
}

void CQorvImage::LoadPictureInBackground(const std::string& fileName) {
  QorvReadPicturesAhead(*this, {fileName});
  m_PendingFile = fileName;
  update();
}

const QImage& CQorvImage::GetPicture() const {
  TakePendingPicture();
  return m_Picture;
}

void CQorvImage::TakePendingPicture() const {
  if (m_PendingFile.empty()) return;
  TakePicture(m_PendingFile);
  m_PendingFile.clear();
}

bool CQorvImage::TakePicture(const std::string& fileName) const {
  QImage picture;
  const std::string sharp = SharpVariant(fileName, devicePixelRatioF());
  if (!sharp.empty() && QorvBitmapCache().AssignTo(sharp, picture)) {
    picture.setDevicePixelRatio(kSharpScale);
  } else if (!QorvBitmapCache().AssignTo(fileName, picture)) {
    return false;
  }
  m_Picture = m_TransparentKey ? WithoutKeyColor(picture) : picture;
  m_Picture.setDevicePixelRatio(picture.devicePixelRatio());
  return true;
}

void CQorvImage::SetPlacement(EPlacement placement) {
  m_Placement = placement;
  update();
}

void CQorvImage::SetCornerRadius(qreal radius) {
  m_CornerRadius = radius;
  update();
}

void CQorvImage::paintEvent(QPaintEvent*) {
  TakePendingPicture();
  if (m_Picture.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!isEnabled()) painter.setOpacity(kDisabledOpacity);
  if (m_CornerRadius > 0) {
    QPainterPath clip;
    clip.addRoundedRect(rect(), m_CornerRadius, m_CornerRadius);
    painter.setClipPath(clip);
  }
  const QRect area = PictureArea();
  switch (m_Placement) {
    case EPlacement::Place:
      painter.drawImage(area.topLeft(), m_Picture);
      break;
    case EPlacement::Center: {
      QRect target(QPoint(), m_Picture.deviceIndependentSize().toSize());
      target.moveCenter(area.center());
      painter.drawImage(target.topLeft(), m_Picture);
      break;
    }
    case EPlacement::Stretch:
      painter.drawImage(area, m_Picture);
      break;
  }
  if (hasFocus()) QorvDrawFocusRing(painter, rect());
}

void CQorvImage::keyPressEvent(QKeyEvent* event) {
  const bool click = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                     event->key() == Qt::Key_Enter;
  if (!click || event->isAutoRepeat() || !(focusPolicy() & Qt::TabFocus))
    return QWidget::keyPressEvent(event);
  emit Pressed();
  emit Released();
  emit Clicked();
}

void CQorvImage::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void CQorvImage::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void CQorvImage::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  emit PointerEntered();
}

void CQorvImage::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit PointerLeft();
}

void CQorvImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_Pressed = true;
  emit Pressed();
}

void CQorvImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const bool click = m_Pressed && rect().contains(event->position().toPoint());
  m_Pressed = false;
  emit Released();
  if (click) emit Clicked();
}

void CQorvImage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  // The second press of a double click is a press too, so every tap clicks.
  m_Pressed = true;
  emit Pressed();
  emit DoubleClicked();
}

CQorvImageEx::CQorvImageEx(QWidget* parent)
    : CQorvImage(parent), m_Caption(new CQorvFitLabel(this)) {
  m_Caption->setObjectName("LabelCaption");
  m_Caption->setAlignment(Qt::AlignCenter);
  m_Caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  SetCaptionColor(kCaptionColor);
  m_Caption->hide();
  connect(this, &CQorvImage::PointerEntered, this, [this] { SetCaptionColor(kCaptionHoverColor); });
  connect(this, &CQorvImage::PointerLeft, this, [this] { SetCaptionColor(kCaptionColor); });
}

void CQorvImageEx::SetCaption(const QString& text) {
  m_Caption->setText(text);
  // Screen readers name a picture button by its caption.
  setAccessibleName(text);
  SetCaptionVisible(!text.isEmpty());
}

QString CQorvImageEx::GetCaption() const {
  return m_Caption->text();
}

void CQorvImageEx::SetCaptionVisible(bool visible) {
  m_Caption->setVisible(visible);
  m_Caption->setGeometry(0, height() - CaptionHeight(), width(), CaptionHeight());
  update();
}

QRect CQorvImageEx::PictureArea() const {
  return rect().adjusted(0, 0, 0, -CaptionHeight());
}

void CQorvImageEx::resizeEvent(QResizeEvent* event) {
  CQorvImage::resizeEvent(event);
  m_Caption->setGeometry(0, height() - CaptionHeight(), width(), CaptionHeight());
}

void CQorvImageEx::SetCaptionColor(QRgb color) {
  QPalette palette = m_Caption->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
  palette.setColor(QPalette::Disabled, QPalette::WindowText,
                   QColor::fromRgba(kCaptionDisabledColor));
  m_Caption->setPalette(palette);
}

int CQorvImageEx::CaptionHeight() const {
  return m_Caption->isVisibleTo(this) ? m_Caption->fontMetrics().height() + 4 : 0;
}

void QorvReadPicturesAhead(const QWidget& screenOf, const std::vector<std::string>& fileNames) {
  std::vector<std::string> taken;
  for (const std::string& fileName : fileNames) {
    const std::string sharp = SharpVariant(fileName, screenOf.devicePixelRatioF());
    taken.push_back(sharp.empty() ? fileName : sharp);
  }
  QorvBitmapCache().LoadInBackground(taken);
}

CQorvImage* QorvNewBackground(const char* objectName, QWidget* parent, const std::string& picture) {
  auto* image = new CQorvImage(parent);
  image->setObjectName(objectName);
  image->SetPlacement(CQorvImage::EPlacement::Stretch);
  image->LoadPictureInBackground(picture);
  return image;
}
