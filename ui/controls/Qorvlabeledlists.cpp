#include "ui/controls/Qorvlabeledlists.h"

#include "ui/controls/Qorvfitlabel.h"
#include "ui/controls/Qorvtaborder.h"

#include <QLabel>

#include <algorithm>

namespace {

// The navigator bar is 0.4 of three caption rows high.
constexpr int kNavigatorHeight =
    static_cast<int>(0.4 * 3 * CQorvBaseLayoutWithLabel::kCaptionHeight);

QLabel* NewLabel(const char* name, QWidget* parent) {
  auto* label = new CQorvFitLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(false);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

}  // namespace

CQorvLabeledComboBox::CQorvLabeledComboBox(QWidget* parent)
    : CQorvBaseLayoutWithLabel(parent), m_ComboBox(new QComboBox(this)) {
  m_ComboBox->setObjectName("ComboBoxValue");
}

CQorvLabeledListBox::CQorvLabeledListBox(QWidget* parent)
    : CQorvBaseLayoutWithLabel(parent), m_List(new CQorvListBoxEx(this)) {
  m_List->setObjectName("ListBoxValue");
}

CQorvLabeledGrid::CQorvLabeledGrid(QWidget* parent)
    : CQorvBaseLayoutWithLabel(parent), m_Grid(new CQorvGridWithPopupMenu(this)) {
  m_Grid->setObjectName("GridValue");
}

CQorvLabeledGridWithNavigator::CQorvLabeledGridWithNavigator(
    QWidget* parent, CQorvButtons::CClickHandler navigatorHandler)
    : CQorvLabeledGrid(parent),
      m_SecondTitle(NewLabel("LabelSecondTitle", this)),
      m_Status(NewLabel("LabelStatus", this)),
      m_NavigatorArea(new QWidget(this)),
      m_Navigator(std::make_unique<CQorvButtons>(m_NavigatorArea, std::move(navigatorHandler))) {
  m_NavigatorArea->setObjectName("LayoutNavigator");
  m_SecondTitle->hide();
  m_Navigator->Mode = kQorvButtonsOneRow;
  m_Navigator->Margin = 0;
}

CQorvLabeledGridWithNavigator::~CQorvLabeledGridWithNavigator() = default;

void CQorvLabeledGridWithNavigator::SetSecondTitle(const std::string& title) {
  m_SecondTitle->setText(QString::fromStdString(title));
  m_SecondTitle->setVisible(!title.empty());
  Arrange();
}

void CQorvLabeledGridWithNavigator::SetStatus(const std::string& status) {
  m_Status->setText(QString::fromStdString(status));
}

void CQorvLabeledGridWithNavigator::SetNavigatorWidth(int width) {
  m_NavigatorWidth = width;
  Arrange();
}

void CQorvLabeledGridWithNavigator::OrderTabs() {
  QorvOrderTabs({m_NavigatorArea, GetGrid()});
}

void CQorvLabeledGridWithNavigator::Arrange() {
  CQorvLabeledGrid::Arrange();
  const int margin = GetMargin();
  const int inner = width() - 2 * margin;
  const int navigator =
      m_NavigatorWidth > 0 ? std::min(m_NavigatorWidth, inner) : inner - inner / 2;
  const int titles = inner - navigator;
  QLabel* caption = GetCaptionLabel();
  if (m_SecondTitle->isVisibleTo(this)) {
    const int half = kCaptionHeight / 2;
    caption->setGeometry(margin, margin, titles, half);
    m_SecondTitle->setGeometry(margin, margin + half, titles, kCaptionHeight - half);
  }
  m_NavigatorArea->setGeometry(margin + titles, margin, navigator, kNavigatorHeight);
  QRect grid = GetGrid()->geometry();
  grid.setHeight(std::max(grid.height() - kStatusHeight, 0));
  GetGrid()->setGeometry(grid);
  m_Status->setGeometry(margin, grid.bottom() + 1, inner, kStatusHeight);
}
