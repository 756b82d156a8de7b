#pragma once

#include "foundation/Qorvarray.h"

#include <cstdint>
#include <string>
#include <string_view>

// The base of data attached to list lines and tree nodes, so that the list or tree can destroy
// them without knowing their class.
class CQorvBaseItem {
 public:
  virtual ~CQorvBaseItem() = default;
};

// One choice of a selection dialog: the text shown and the value it stands for.
class CQorvSelectionItem {
 public:
  CQorvSelectionItem(std::string_view text, std::string_view value) : Text(text), Value(value) {}

  std::string Text;
  std::string Value;
};

// The choices of a selection dialog and the one selected (-1: none).
class CQorvSelectionContainer {
 public:
  CQorvSelectionContainer() = default;
  virtual ~CQorvSelectionContainer() = default;
  CQorvSelectionContainer(const CQorvSelectionContainer&) = delete;
  CQorvSelectionContainer& operator=(const CQorvSelectionContainer&) = delete;

  // Appends a new item; false (nothing added) when it cannot be made or appended.
  bool Add(std::string_view text, std::string_view value);
  // Empties this container and appends a copy of every item of the other, in order; on a
  // failure this container is emptied again and the result is false. The selected index is
  // not copied.
  bool CopyFrom(const CQorvSelectionContainer& other);
  // Selects the first item whose text equals the text exactly, or none.
  void SelectByText(std::string_view text);
  // Destroys every item; the selected index stays as it is.
  void Clear() { m_Items.FreeAll(); }

  int32_t GetCount() const { return m_Items.GetCount(); }
  // Null for an index outside 0 to count - 1.
  const CQorvSelectionItem* Get(int32_t index) const { return m_Items.Get(index); }
  int32_t GetSelectedIndex() const { return m_SelectedIndex; }
  void SetSelectedIndex(int32_t index) { m_SelectedIndex = index; }
  // Null when nothing (or nothing that exists) is selected.
  const CQorvSelectionItem* GetSelected() const { return m_Items.Get(m_SelectedIndex); }

 private:
  CQorvOwningArray<CQorvSelectionItem> m_Items;
  int32_t m_SelectedIndex = -1;
};
