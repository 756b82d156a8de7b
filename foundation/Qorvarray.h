#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

// The storage under every array: a block of cells with a count and a capacity. Growth adds a
// third of the count, at least 10, so capacities run 10, 20, 30, 40, 53, 70, 93, ...
template <typename T>
class CQorvList {
 public:
  CQorvList() = default;
  virtual ~CQorvList() = default;
  CQorvList(const CQorvList&) = delete;
  CQorvList& operator=(const CQorvList&) = delete;

  int32_t GetCount() const { return m_Count; }
  int32_t GetCapacity() const { return m_Capacity; }
  const T& operator[](int32_t index) const { return m_Cells[index]; }
  T& operator[](int32_t index) { return m_Cells[index]; }

  // False when growing fails; the list is then unchanged.
  bool Add(T value) {
    if (m_Count == m_Capacity && !Grow()) return false;
    m_Cells[m_Count++] = std::move(value);
    return true;
  }
  // Removes the cell and moves the later ones down.
  void RemoveAt(int32_t index) {
    for (int32_t i = index; i + 1 < m_Count; ++i) m_Cells[i] = std::move(m_Cells[i + 1]);
    --m_Count;
  }
  void Release() {
    m_Cells.reset();
    m_Count = 0;
    m_Capacity = 0;
  }

 private:
  bool Grow() {
    const int32_t step = m_Count / 3 < 10 ? 10 : m_Count / 3;
    std::unique_ptr<T[]> cells(new (std::nothrow) T[m_Count + step]);
    if (!cells) return false;
    for (int32_t i = 0; i < m_Count; ++i) cells[i] = std::move(m_Cells[i]);
    m_Cells = std::move(cells);
    m_Capacity = m_Count + step;
    return true;
  }

  std::unique_ptr<T[]> m_Cells;
  int32_t m_Count = 0;
  int32_t m_Capacity = 0;
};

// An ordered list of owned object pointers. The array's own destructor only releases the
// storage: an owner calls FreeAll in its destructor to destroy the elements.
template <typename T, typename Deleter = std::default_delete<T>>
class CQorvArray {
 public:
  CQorvArray() = default;
  virtual ~CQorvArray() = default;

  int32_t GetCount() const { return m_List.GetCount(); }
  int32_t GetCapacity() const { return m_List.GetCapacity(); }
  // Null for an index outside 0 to count - 1.
  T* Get(int32_t index) const {
    return index >= 0 && index < m_List.GetCount() ? m_List[index] : nullptr;
  }
  bool Add(T* element) { return m_List.Add(element); }
  // False for an index out of range (nothing destroyed).
  bool Delete(int32_t index, bool destroy) {
    if (index < 0 || index >= m_List.GetCount()) return false;
    if (destroy) Deleter()(m_List[index]);
    m_List.RemoveAt(index);
    return true;
  }
  // Releases the storage; the elements are not destroyed.
  void Clear() { m_List.Release(); }
  void FreeAll() {
    for (int32_t i = 0; i < m_List.GetCount(); ++i) Deleter()(m_List[i]);
    Clear();
  }

  T* const* begin() const { return m_List.GetCount() ? &m_List[0] : nullptr; }
  T* const* end() const { return begin() + m_List.GetCount(); }

 private:
  CQorvList<T*> m_List;
};

// An array that destroys its elements when it is destroyed.
template <typename T, typename Deleter = std::default_delete<T>>
class CQorvOwningArray : public CQorvArray<T, Deleter> {
 public:
  ~CQorvOwningArray() override { this->FreeAll(); }
};
