#include "ui/controls/Qorvpopupmenu.h"

#include "ui/platform/Qorvlookstyle.h"

#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kSeparatorHeight = 5;
// The frame around the list.
constexpr int kBorder = 2;

}  // namespace

QPoint QorvPopupPosition(int placement, const QPoint& point, const QSize& size, const QRect& screen,
                         const QRect& ownerWindow) {
  const QPoint farCorner = screen.bottomRight() - QPoint(size.width() - 1, size.height() - 1);
  const QPoint half(size.width() / 2, size.height() / 2);
  switch (placement) {
    case 0:
      return screen.topLeft();
    case 1:
      return QPoint(farCorner.x(), screen.top());
    case 2:
      return QPoint(screen.left(), farCorner.y());
    case 3:
      return farCorner;
    case 4:
      return screen.center() - half;
    case 5:
      return point;
    default:
      return ownerWindow.center() - half;
  }
}

bool QorvIsMenuKey(const QKeyEvent& event) {
  return event.key() == Qt::Key_Menu ||
         (event.key() == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier);
}

void CQorvPopupMenuItem::Restyle() {
  CQorvListBoxItemEx::Restyle();
  if (m_Separator) setSizeHint(QSize(0, kSeparatorHeight));
}

void CQorvPopupMenuItem::SetSeparator(bool separator) {
  m_Separator = separator;
  SetEnabled(!separator);
  // A separator shows nothing but its gap.
  if (separator) GetList().removeItemWidget(this);
  Restyle();
}

CQorvPopupMenuListBox::CQorvPopupMenuListBox(QWidget* parent) : CQorvListBoxEx(parent) {
  setObjectName("QorvPopupMenuListBox");
  SelectOnHover = true;
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
}

CQorvListBoxItem* CQorvPopupMenuListBox::NewItem() {
  return new CQorvPopupMenuItem(*this);  // the list widget owns its items
}

CQorvPopupMenu::CQorvPopupMenu(QWidget* owner)
    : m_Owner(owner),
      m_Window(new QFrame(nullptr, Qt::Popup)),
      m_List(new CQorvPopupMenuListBox(m_Window)) {
  m_Window->setObjectName(kQorvMenuFrameName);
  m_Window->setFrameShape(QFrame::Box);
  m_Window->setLineWidth(1);
  auto* layout = new QVBoxLayout(m_Window);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(m_List);
  connect(m_List, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { Choose(*static_cast<CQorvListBoxItem*>(item)); });
  m_List->OnKey = [this](const QKeyEvent& event) { return Key(event); };
}

CQorvPopupMenu::~CQorvPopupMenu() {
  delete m_Window.data();
}

CQorvPopupMenuItem* CQorvPopupMenu::AddItem(const std::string& text,
                                            std::function<void()> handler) {
  auto* item = static_cast<CQorvPopupMenuItem*>(m_List->AddItem(text));
  item->Handler = std::move(handler);
  return item;
}

CQorvPopupMenuItem* CQorvPopupMenu::AddSeparator() {
  auto* item = static_cast<CQorvPopupMenuItem*>(m_List->AddItem(""));
  item->SetSeparator(true);
  return item;
}

void CQorvPopupMenu::Clear() {
  m_List->Clear();
}

void CQorvPopupMenu::Popup() {
  if (m_OnPopup) m_OnPopup();
  // Styled fonts reach the items once polished; measure them as they will be shown.
  m_Window->ensurePolished();
  m_List->SelectIndex(-1);
  const QSize size(m_List->ContentWidth() + kBorder, m_List->ContentHeight() + kBorder);
  const QScreen* screen =
      m_Owner && m_Owner->screen() ? m_Owner->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  m_Window->resize(size);
  m_Window->move(QorvPopupPosition(Placement, Point, size, area,
                                   m_Owner ? m_Owner->window()->geometry() : area));
  // Keys go to the list while the menu is open; closing gives the focus back to the owner.
  m_List->setFocus(Qt::PopupFocusReason);
  m_Window->show();
}

void CQorvPopupMenu::PopupAtCursor() {
  PopupAt(QCursor::pos());
}

void CQorvPopupMenu::PopupAt(const QPoint& point) {
  Placement = 5;
  Point = point;
  Popup();
}

void CQorvPopupMenu::Hide() {
  m_Window->hide();
}

bool CQorvPopupMenu::IsVisible() const {
  return m_Window->isVisible();
}

QWidget& CQorvPopupMenu::GetWindow() const {
  return *m_Window;
}

bool CQorvPopupMenu::Key(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Escape:
      Hide();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (CQorvListBoxItem* item = m_List->SelectedItem()) Choose(*item);
      return true;
    default:
      return false;
  }
}

void CQorvPopupMenu::Choose(CQorvListBoxItem& item) {
  auto& chosen = static_cast<CQorvPopupMenuItem&>(item);
  if (chosen.IsSeparator() || !(chosen.flags() & Qt::ItemIsEnabled)) return;
  Hide();
  if (chosen.Handler) m_List->RunDeferred(chosen.Handler);
}
