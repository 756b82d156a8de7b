#pragma once

#include "foundation/Qorvmainloop.h"

#include <QListWidget>

#include <functional>
#include <string>

class CQorvListBox;
class QKeyEvent;

// One line of a list box: its text, a value it stands for, and a click handler of its own.
class CQorvListBoxItem : public QListWidgetItem {
 public:
  explicit CQorvListBoxItem(CQorvListBox& list);

  CQorvListBox& GetList() const { return m_List; }
  virtual std::string GetText() const;
  virtual void SetText(const std::string& text);
  // Runs once the item stands in its list; items with controls of their own make them here.
  virtual void Attached() {}
  // Applies the list's style and height.
  virtual void Restyle();
  // The width the item needs.
  virtual int ContentWidth() const;

  std::string Value;
  std::function<void(CQorvListBoxItem& item)> OnClick;

 private:
  CQorvListBox& m_List;
};

// A list of lines, one selected at a time. Items are 40 high, 50 with the detail style, unless
// the height is left to the toolkit. Arrow keys, Home, End, Page Up and Page Down move to the
// nearest visible item (a page is a fifth of the items); with select-on-hover the item under
// the pointer is selected. User-interface thread only.
class CQorvListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit CQorvListBox(QWidget* parent = nullptr);
  ~CQorvListBox() override;

  void SetItemStyle(bool withDetail, bool fixedHeight);
  bool HasDetailStyle() const { return m_WithDetail; }
  // 0 when the toolkit decides.
  int ItemHeight() const;
  void Clear();
  CQorvListBoxItem* AddItem(const std::string& text);
  // Inserts before `index` (appends beyond the end).
  CQorvListBoxItem* InsertItem(int index, const std::string& text);
  // Null outside 0 to count - 1.
  CQorvListBoxItem* Item(int index) const;
  int Count() const { return count(); }
  CQorvListBoxItem* SelectedItem() const;
  int SelectedIndex() const;
  // -1 clears the selection.
  void SelectIndex(int index);
  void SelectItem(CQorvListBoxItem* item);
  void BeginUpdate();
  void EndUpdate();
  // The widest item and the summed item heights.
  int ContentWidth() const;
  int ContentHeight() const;
  void ShowCheckboxes(bool show);
  bool HasCheckboxes() const { return m_Checkboxes; }
  // Runs `call` after the current event has finished.
  void RunDeferred(std::function<void()> call);

  bool SelectOnHover = false;
  std::function<void(CQorvListBoxItem& item)> OnItemClicked;
  std::function<void(CQorvListBoxItem& item)> OnItemDoubleClicked;
  std::function<void()> OnSelectionChanged;
  // True when it handled the key.
  std::function<bool(QKeyEvent& event)> OnKey;

 protected:
  virtual CQorvListBoxItem* NewItem();
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CQorvListBoxItem* Insert(int index, const std::string& text);
  // The nearest visible item from `from` on in the direction of `step`; -1 when none.
  int NearestVisible(int from, int step) const;
  // Selects the nearest visible item from `from` in the direction of `step`, else the nearest
  // from `fallbackFrom` in the other direction.
  void MoveTo(int from, int step, int fallbackFrom);
  void RestyleAll();

  bool m_WithDetail = false;
  bool m_FixedHeight = true;
  bool m_Checkboxes = false;
  CQorvProcessEvent m_Deferred;
};
