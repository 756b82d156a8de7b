#include "ui/controls/Qorvimagebutton.h"

CQorvImageButton::CQorvImageButton(QWidget* parent, const std::string& normalPicture, bool centred)
    : CQorvButtonBase(new CQorvImageEx(parent)), NormalPicture(normalPicture) {
  CQorvImageEx* image = GetImage();
  image->setObjectName("QorvImageButton");
  image->setCursor(Qt::PointingHandCursor);
  // Reachable with Tab; a tap does not take the focus from the edit being typed in.
  image->setFocusPolicy(Qt::TabFocus);
  image->SetPlacement(centred ? CQorvImage::EPlacement::Center : CQorvImage::EPlacement::Place);
  image->hide();
  image->LoadPicture(NormalPicture);
  QObject::connect(image, &CQorvImage::Clicked, image, [this] { NotifyClick(); });
  QObject::connect(image, &CQorvImage::DoubleClicked, image, [this] { NotifyPress(); });
  QObject::connect(image, &CQorvImage::Pressed, image, [this] { ShowPicture(PressedPicture); });
  QObject::connect(image, &CQorvImage::Released, image, [this] { Refresh(); });
  QObject::connect(image, &CQorvImage::PointerEntered, image,
                   [this] { ShowPicture(HoveredPicture); });
  QObject::connect(image, &CQorvImage::PointerLeft, image, [this] { Refresh(); });
}

std::string CQorvImageButton::GetText() const {
  const CQorvImageEx* image = GetImage();
  return image ? image->GetCaption().toStdString() : std::string();
}

void CQorvImageButton::SetText(const std::string& text) {
  if (CQorvImageEx* image = GetImage()) image->SetCaption(QString::fromStdString(text));
}

void CQorvImageButton::Refresh() {
  ShowPicture(Selected && !SelectedPicture.empty() ? SelectedPicture : NormalPicture);
}

CQorvImageEx* CQorvImageButton::GetImage() const {
  return static_cast<CQorvImageEx*>(GetControl());
}

void CQorvImageButton::ShowPicture(const std::string& picture) {
  CQorvImageEx* image = GetImage();
  if (image && !picture.empty()) image->LoadPicture(picture);
}
