#include "ui/controls/Qorvlistbox.h"

#include "ui/platform/Qorvqtlook.h"

#include <QKeyEvent>

#include <algorithm>

namespace {

constexpr int kItemHeight = 40;
constexpr int kDetailItemHeight = 50;
constexpr int kTextMargin = 8;
// Large enough to read at arm's length on a counter screen.
constexpr double kItemTextSize = 16;

}  // namespace

CQorvListBoxItem::CQorvListBoxItem(CQorvListBox& list) : m_List(list) {}

std::string CQorvListBoxItem::GetText() const {
  return text().toStdString();
}

void CQorvListBoxItem::SetText(const std::string& text) {
  setText(QString::fromStdString(text));
}

int CQorvListBoxItem::ContentWidth() const {
  return m_List.fontMetrics().horizontalAdvance(text()) + 2 * kTextMargin;
}

void CQorvListBoxItem::Restyle() {
  const int height = m_List.ItemHeight();
  setSizeHint(height > 0 ? QSize(ContentWidth(), height) : QSize());
}

CQorvListBox::CQorvListBox(QWidget* parent) : QListWidget(parent) {
  QorvSetFontSize(*this, kItemTextSize);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(false);
  setMouseTracking(true);
  connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    auto* clicked = static_cast<CQorvListBoxItem*>(item);
    if (OnItemClicked) OnItemClicked(*clicked);
    if (clicked->OnClick) clicked->OnClick(*clicked);
  });
  // After the double click has finished, so its release does not reach what the handler opens.
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const int row = this->row(item);
    RunDeferred([this, row] {
      if (CQorvListBoxItem* clicked = Item(row); clicked && OnItemDoubleClicked)
        OnItemDoubleClicked(*clicked);
    });
  });
  connect(this, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) {
    if (SelectOnHover && (item->flags() & Qt::ItemIsSelectable)) setCurrentItem(item);
  });
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    if (OnSelectionChanged) OnSelectionChanged();
  });
}

CQorvListBox::~CQorvListBox() = default;

void CQorvListBox::SetItemStyle(bool withDetail, bool fixedHeight) {
  m_WithDetail = withDetail;
  m_FixedHeight = fixedHeight;
  RestyleAll();
}

int CQorvListBox::ItemHeight() const {
  if (!m_FixedHeight) return 0;
  return m_WithDetail ? kDetailItemHeight : kItemHeight;
}

void CQorvListBox::Clear() {
  clear();
}

CQorvListBoxItem* CQorvListBox::AddItem(const std::string& text) {
  return Insert(count(), text);
}

CQorvListBoxItem* CQorvListBox::InsertItem(int index, const std::string& text) {
  return Insert(std::clamp(index, 0, count()), text);
}

CQorvListBoxItem* CQorvListBox::Item(int index) const {
  return index >= 0 && index < count() ? static_cast<CQorvListBoxItem*>(item(index)) : nullptr;
}

CQorvListBoxItem* CQorvListBox::SelectedItem() const {
  return Item(SelectedIndex());
}

int CQorvListBox::SelectedIndex() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.first());
}

void CQorvListBox::SelectIndex(int index) {
  if (CQorvListBoxItem* item = Item(index)) {
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
  } else {
    setCurrentRow(-1);
    clearSelection();
  }
}

void CQorvListBox::SelectItem(CQorvListBoxItem* item) {
  SelectIndex(item ? row(item) : -1);
}

void CQorvListBox::BeginUpdate() {
  setUpdatesEnabled(false);
}

void CQorvListBox::EndUpdate() {
  setUpdatesEnabled(true);
  viewport()->update();
}

int CQorvListBox::ContentWidth() const {
  int width = 0;
  for (int i = 0; i < count(); ++i) width = std::max(width, Item(i)->ContentWidth());
  return width + 2 * frameWidth();
}

int CQorvListBox::ContentHeight() const {
  int height = 0;
  for (int i = 0; i < count(); ++i) {
    if (item(i)->isHidden()) continue;
    // The row's own height: sizeHintForRow also asks the controls standing in a row.
    const int own = item(i)->sizeHint().height();
    height += own > 0 ? own : sizeHintForRow(i);
  }
  return height;
}

void CQorvListBox::ShowCheckboxes(bool show) {
  m_Checkboxes = show;
  RestyleAll();
}

void CQorvListBox::RunDeferred(std::function<void()> call) {
  m_Deferred.Start(0, std::move(call));
}

CQorvListBoxItem* CQorvListBox::NewItem() {
  return new CQorvListBoxItem(*this);  // the list widget owns its items
}

void CQorvListBox::keyPressEvent(QKeyEvent* event) {
  if (OnKey && OnKey(*event)) return;
  const int current = currentRow();
  const int page = std::max(count() / 5, 1);
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      MoveTo(current - 1, -1, current);
      break;
    case Qt::Key_Down:
    case Qt::Key_Right:
      MoveTo(current + 1, 1, current);
      break;
    case Qt::Key_Home:
      MoveTo(0, 1, 0);
      break;
    case Qt::Key_End:
      MoveTo(count() - 1, -1, count() - 1);
      break;
    case Qt::Key_PageUp:
      MoveTo(std::max(current - page, 0), -1, std::max(current - page, 0));
      break;
    case Qt::Key_PageDown:
      MoveTo(std::min(current + page, count() - 1), 1, std::min(current + page, count() - 1));
      break;
    default:
      QListWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

CQorvListBoxItem* CQorvListBox::Insert(int index, const std::string& text) {
  CQorvListBoxItem* item = NewItem();
  insertItem(index, item);
  item->Attached();
  item->SetText(text);
  item->Restyle();
  return item;
}

int CQorvListBox::NearestVisible(int from, int step) const {
  for (int i = from; i >= 0 && i < count(); i += step)
    if (!item(i)->isHidden() && (item(i)->flags() & Qt::ItemIsSelectable)) return i;
  return -1;
}

void CQorvListBox::MoveTo(int from, int step, int fallbackFrom) {
  int target = NearestVisible(from, step);
  if (target < 0) target = NearestVisible(std::max(fallbackFrom, 0), -step);
  if (target >= 0) SelectIndex(target);
}

void CQorvListBox::RestyleAll() {
  for (int i = 0; i < count(); ++i) Item(i)->Restyle();
}
