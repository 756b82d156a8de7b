#pragma once

#include "ui/controls/Qorvlistbox.h"

#include <QPointer>

#include <string>

class CQorvImage;
class QCheckBox;
class QLabel;

// A list line with cells from left to right: a number, a check box, a picture (as wide as the
// line is high unless a width is given), the text, and a detail text below it in the detail
// style. Cells that are not set take no room.
class CQorvListBoxItemEx : public CQorvListBoxItem {
 public:
  explicit CQorvListBoxItemEx(CQorvListBox& list);

  std::string GetText() const override;
  void SetText(const std::string& text) override;
  void Attached() override;
  void Restyle() override;
  int ContentWidth() const override;

  void SetNumber(const std::string& number);
  void SetChecked(bool checked);
  bool IsChecked() const;
  // A width of 0 makes the picture square.
  bool LoadPicture(const std::string& fileName, int width = 0);
  void SetDetail(const std::string& detail);
  std::string GetDetail() const;
  // A disabled line is greyed and cannot be chosen.
  void SetEnabled(bool enabled);
  // The cells; null before the item stands in its list.
  QWidget* GetCells() const { return m_Cells; }

 private:
  // The cells below belong to it and are gone with it.
  QPointer<QWidget> m_Cells;
  QLabel* m_Number = nullptr;
  QCheckBox* m_Check = nullptr;
  CQorvImage* m_Picture = nullptr;
  QLabel* m_Text = nullptr;
  QLabel* m_Detail = nullptr;
  int m_PictureWidth = 0;
};

// A list box of CQorvListBoxItemEx lines.
class CQorvListBoxEx : public CQorvListBox {
  Q_OBJECT

 public:
  using CQorvListBox::CQorvListBox;

  CQorvListBoxItemEx* ItemEx(int index) const {
    return static_cast<CQorvListBoxItemEx*>(Item(index));
  }

 protected:
  CQorvListBoxItem* NewItem() override;
};
