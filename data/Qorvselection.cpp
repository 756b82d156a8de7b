#include "data/Qorvselection.h"

#include <memory>
#include <new>

bool CQorvSelectionContainer::Add(std::string_view text, std::string_view value) {
  try {
    auto item = std::make_unique<CQorvSelectionItem>(text, value);
    if (!m_Items.Add(item.get())) return false;
    item.release();  // the array owns it now
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CQorvSelectionContainer::CopyFrom(const CQorvSelectionContainer& other) {
  if (&other == this) return true;
  Clear();
  for (const CQorvSelectionItem* item : other.m_Items) {
    if (!Add(item->Text, item->Value)) {
      Clear();
      return false;
    }
  }
  return true;
}

void CQorvSelectionContainer::SelectByText(std::string_view text) {
  m_SelectedIndex = -1;
  for (int32_t i = 0; i < m_Items.GetCount(); ++i) {
    if (m_Items.Get(i)->Text == text) {
      m_SelectedIndex = i;
      return;
    }
  }
}
