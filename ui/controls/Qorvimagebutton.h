#pragma once

#include "ui/controls/Qorvbutton.h"
#include "ui/controls/Qorvimage.h"

#include <string>

// A picture button: a picture with a caption under it and a hand cursor. It shows the hovered
// picture while the pointer is over it, the pressed picture while pressed, and otherwise the
// selected picture when selected, else the normal one. Pictures are files of the bitmap cache;
// an empty name means "not set".
class CQorvImageButton : public CQorvButtonBase {
 public:
  CQorvImageButton(QWidget* parent, const std::string& normalPicture, bool centred);

  std::string GetText() const override;
  void SetText(const std::string& text) override;
  void Refresh() override;

  CQorvImageEx* GetImage() const;

  std::string SelectedPicture;
  std::string NormalPicture;
  std::string PressedPicture;
  std::string HoveredPicture;

 private:
  void ShowPicture(const std::string& picture);
};
