#pragma once

#include <cstdint>

// A paging position shared by paged queries, statement downloads, grids and lists. A page size
// of 0 or less means "all rows"; sizes above the maximum (1000) are cut to it.
class CQorvPager {
 public:
  static constexpr int32_t kMaxPageSize = 1000;

  void SetPage(int32_t page) { m_Page = page; }
  int32_t Page() const { return m_Page; }
  void SetPageSize(int32_t size) { m_PageSize = size < kMaxPageSize ? size : kMaxPageSize; }
  int32_t PageSize() const { return m_PageSize; }
  int32_t MaxPageSize() const { return kMaxPageSize; }
  void SetTotal(int32_t total) { m_Total = total; }
  int32_t Total() const { return m_Total; }
  bool IsEmpty() const { return m_PageSize <= 0; }
  // page x size and (page + 1) x size, each kept within 0 and INT32_MAX.
  int32_t FirstIndex() const;
  int32_t EndIndex() const;

 private:
  int32_t m_Page = 0;
  int32_t m_PageSize = 0;
  int32_t m_Total = 0;
};
