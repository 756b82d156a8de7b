#include "ui/controls/Qorvtreelist.h"

#include "ui/controls/Qorvimage.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace {

constexpr int kCellMargin = 4;

}  // namespace

CQorvTreeListItem::CQorvTreeListItem(CQorvTreeList& tree) : CQorvListBoxItem(tree), m_Tree(tree) {}

std::string CQorvTreeListItem::GetText() const {
  return m_Cells ? m_Caption->text().toStdString() : std::string();
}

void CQorvTreeListItem::SetText(const std::string& text) {
  if (m_Cells) m_Caption->setText(QString::fromStdString(text));
}

void CQorvTreeListItem::Attached() {
  auto* cells = new QWidget;
  cells->setObjectName("TreeNodeCells");
  cells->setFont(m_Tree.font());
  m_Indent = new QWidget(cells);
  m_Indent->setObjectName("LayoutIndent");
  m_Indent->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_Picture = new CQorvImage(cells);
  m_Picture->setObjectName("ImageNode");
  m_Picture->setCursor(Qt::PointingHandCursor);
  m_Picture->SetPlacement(CQorvImage::EPlacement::Center);
  m_Picture->SetTransparentKey(true);
  QObject::connect(m_Picture, &CQorvImage::Clicked, m_Picture, [this] { m_Tree.ToggleItem(this); });
  m_Caption = new QLabel(cells);
  m_Caption->setObjectName("LabelCaption");
  m_Caption->setWordWrap(false);
  m_Caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(cells);
  row->setContentsMargins(kCellMargin, 0, kCellMargin, 0);
  row->setSpacing(0);
  row->addWidget(m_Indent);
  row->addWidget(m_Picture);
  row->addSpacing(CQorvTreeList::kCaptionGap);
  row->addWidget(m_Caption, 1);
  m_Tree.setItemWidget(this, cells);
  m_Cells = cells;
}

void CQorvTreeListItem::Restyle() {
  const bool shown = m_Tree.IsVisibleNode(this);
  setHidden(!shown);
  setFlags(shown ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
  if (!m_Cells) return;
  m_Indent->setFixedWidth(Depth() * CQorvTreeList::kIndentStep);
  m_Picture->setFixedSize(m_NominalHeight, m_NominalHeight);
  UpdatePicture();
  setSizeHint(QSize(ContentWidth(), shown ? m_NominalHeight : 0));
}

int CQorvTreeListItem::ContentWidth() const {
  if (!m_Cells) return CQorvListBoxItem::ContentWidth();
  return 2 * kCellMargin + m_Indent->width() + m_NominalHeight + CQorvTreeList::kCaptionGap +
         m_Caption->sizeHint().width();
}

void CQorvTreeListItem::SetHeight(int height) {
  m_NominalHeight = height;
  Restyle();
}

int CQorvTreeListItem::Depth() const {
  int depth = 0;
  for (const CQorvTreeListItem* node = Parent; node; node = node->Parent) ++depth;
  return depth;
}

void CQorvTreeListItem::UpdatePicture() {
  if (!m_Cells) return;
  const auto pick = [](const std::string& own, const std::string& fallback) {
    return own.empty() ? fallback : own;
  };
  if (!HasChildren)
    m_Picture->LoadPicture(pick(LeafPicture, m_Tree.DefaultLeafPicture));
  else if (Expanded)
    m_Picture->LoadPicture(pick(ExpandedPicture, m_Tree.DefaultExpandedPicture));
  else
    m_Picture->LoadPicture(pick(CollapsedPicture, m_Tree.DefaultCollapsedPicture));
}

QWidget* CQorvTreeListItem::GetPicture() const {
  return m_Picture;
}

CQorvTreeList::CQorvTreeList(QWidget* parent) : CQorvListBox(parent) {
  SetItemStyle(false, false);
  OnItemDoubleClicked = [this](CQorvListBoxItem& item) {
    ToggleItem(static_cast<CQorvTreeListItem*>(&item));
  };
}

CQorvTreeListItem* CQorvTreeList::AddRoot(const std::string& text) {
  return static_cast<CQorvTreeListItem*>(AddItem(text));
}

CQorvTreeListItem* CQorvTreeList::AddChild(CQorvTreeListItem* parent, const std::string& text) {
  if (!parent) return AddRoot(text);
  auto* child = static_cast<CQorvTreeListItem*>(InsertItem(EndOfDescendants(parent), text));
  child->Parent = parent;
  if (!parent->HasChildren) {
    parent->HasChildren = true;
    parent->Expanded = true;
    parent->Restyle();
  }
  child->Restyle();
  return child;
}

void CQorvTreeList::Expand(CQorvTreeListItem* item) {
  if (!item || !item->HasChildren) return;
  item->Expanded = true;
  item->UpdatePicture();
  RestyleDescendants(item);
}

void CQorvTreeList::Collapse(CQorvTreeListItem* item) {
  if (!item || !item->HasChildren) return;
  item->Expanded = false;
  item->UpdatePicture();
  RestyleDescendants(item);
}

void CQorvTreeList::Toggle() {
  ToggleItem(static_cast<CQorvTreeListItem*>(SelectedItem()));
}

void CQorvTreeList::ToggleItem(CQorvTreeListItem* item) {
  if (!item) return;
  if (item->Expanded && item->HasChildren)
    Collapse(item);
  else
    ExpandOrLoad(item);
}

void CQorvTreeList::ClearChildren(CQorvTreeListItem* item) {
  if (!item) return;
  const int first = row(item) + 1;
  for (int index = EndOfDescendants(item) - 1; index >= first; --index) delete takeItem(index);
  item->HasChildren = false;
  item->Expanded = false;
  item->UpdatePicture();
}

bool CQorvTreeList::IsVisibleNode(const CQorvTreeListItem* item) const {
  for (const CQorvTreeListItem* node = item->Parent; node; node = node->Parent)
    if (!node->Expanded) return false;
  return true;
}

CQorvListBoxItem* CQorvTreeList::NewItem() {
  return new CQorvTreeListItem(*this);  // the list widget owns its items
}

void CQorvTreeList::keyPressEvent(QKeyEvent* event) {
  auto* selected = static_cast<CQorvTreeListItem*>(SelectedItem());
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Toggle();
      break;
    case Qt::Key_Right:
      ExpandOrLoad(selected);
      break;
    case Qt::Key_Left:
      Collapse(selected);
      break;
    default:
      CQorvListBox::keyPressEvent(event);
      return;
  }
  event->accept();
}

void CQorvTreeList::RestyleDescendants(const CQorvTreeListItem* item) {
  const int end = EndOfDescendants(item);
  for (int index = row(item) + 1; index < end; ++index) TreeItem(index)->Restyle();
}

int CQorvTreeList::EndOfDescendants(const CQorvTreeListItem* item) const {
  const int depth = item->Depth();
  int index = row(item) + 1;
  while (index < count() && TreeItem(index)->Depth() > depth) ++index;
  return index;
}

void CQorvTreeList::ExpandOrLoad(CQorvTreeListItem* item) {
  if (!item) return;
  if (item->HasChildren) {
    Expand(item);
    return;
  }
  if ((!CanLoadChildren || CanLoadChildren(*item)) && OnLoadChildren) OnLoadChildren(*item);
}
