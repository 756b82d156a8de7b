#include "ui/controls/Qorvlistboxex.h"

#include "ui/controls/Qorvimage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kCellMargin = 8;
constexpr int kCellSpacing = 6;

QLabel* NewLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(false);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

CQorvListBoxItemEx::CQorvListBoxItemEx(CQorvListBox& list) : CQorvListBoxItem(list) {}

std::string CQorvListBoxItemEx::GetText() const {
  return m_Cells ? m_Text->text().toStdString() : std::string();
}

void CQorvListBoxItemEx::SetText(const std::string& text) {
  if (m_Cells) m_Text->setText(QString::fromStdString(text));
}

void CQorvListBoxItemEx::Attached() {
  auto* cells = new QWidget;
  // Presses on the cells reach the list, which selects the line; the check box takes its own.
  cells->setObjectName("ListBoxItemCells");
  // Before the cells are made, so that they write in it too.
  cells->setFont(GetList().font());
  m_Number = NewLabel("LabelNumber", cells);
  m_Check = new QCheckBox(cells);
  m_Check->setObjectName("CheckItem");
  m_Picture = new CQorvImage(cells);
  m_Picture->setObjectName("ImageItem");
  m_Picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_Picture->SetPlacement(CQorvImage::EPlacement::Center);
  m_Text = NewLabel("LabelText", cells);
  m_Detail = NewLabel("LabelDetail", cells);
  m_Detail->setForegroundRole(QPalette::PlaceholderText);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(0);
  texts->addWidget(m_Text, 1);
  texts->addWidget(m_Detail, 1);
  auto* row = new QHBoxLayout(cells);
  row->setContentsMargins(kCellMargin, 0, kCellMargin, 0);
  row->setSpacing(kCellSpacing);
  row->addWidget(m_Number);
  row->addWidget(m_Check);
  row->addWidget(m_Picture);
  row->addLayout(texts, 1);
  m_Number->hide();
  m_Picture->hide();
  GetList().setItemWidget(this, cells);
  m_Cells = cells;
}

void CQorvListBoxItemEx::Restyle() {
  CQorvListBoxItem::Restyle();
  if (!m_Cells) return;
  const int height =
      GetList().ItemHeight() > 0 ? GetList().ItemHeight() : m_Cells->sizeHint().height();
  m_Check->setVisible(GetList().HasCheckboxes());
  m_Detail->setVisible(GetList().HasDetailStyle());
  m_Picture->setFixedSize(m_PictureWidth > 0 ? m_PictureWidth : height, height);
  setSizeHint(QSize(ContentWidth(), height));
}

// Summed from the cells: the sizes a nested layout keeps are not renewed when a text changes.
int CQorvListBoxItemEx::ContentWidth() const {
  if (!m_Cells) return CQorvListBoxItem::ContentWidth();
  int width = 2 * kCellMargin;
  for (const QWidget* cell : {static_cast<QWidget*>(m_Number), static_cast<QWidget*>(m_Check),
                              static_cast<QWidget*>(m_Picture)})
    if (!cell->isHidden()) width += cell->sizeHint().width() + kCellSpacing;
  const int detail = m_Detail->isHidden() ? 0 : m_Detail->sizeHint().width();
  return width + std::max(m_Text->sizeHint().width(), detail);
}

void CQorvListBoxItemEx::SetNumber(const std::string& number) {
  if (!m_Cells) return;
  m_Number->setText(QString::fromStdString(number));
  m_Number->setVisible(!number.empty());
}

void CQorvListBoxItemEx::SetChecked(bool checked) {
  if (m_Cells) m_Check->setChecked(checked);
}

bool CQorvListBoxItemEx::IsChecked() const {
  return m_Cells && m_Check->isChecked();
}

bool CQorvListBoxItemEx::LoadPicture(const std::string& fileName, int width) {
  if (!m_Cells || !m_Picture->LoadPicture(fileName)) return false;
  m_PictureWidth = width;
  m_Picture->show();
  Restyle();
  return true;
}

void CQorvListBoxItemEx::SetDetail(const std::string& detail) {
  if (m_Cells) m_Detail->setText(QString::fromStdString(detail));
}

std::string CQorvListBoxItemEx::GetDetail() const {
  return m_Cells ? m_Detail->text().toStdString() : std::string();
}

void CQorvListBoxItemEx::SetEnabled(bool enabled) {
  setFlags(enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
  if (m_Cells) m_Cells->setEnabled(enabled);
}

CQorvListBoxItem* CQorvListBoxEx::NewItem() {
  return new CQorvListBoxItemEx(*this);  // the list widget owns its items
}
