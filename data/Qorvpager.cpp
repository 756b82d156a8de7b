#include "data/Qorvpager.h"

#include <algorithm>

namespace {

// Computed in 64 bits so that a large page index cannot overflow.
int32_t ClampIndex(int64_t index) {
  return static_cast<int32_t>(std::clamp<int64_t>(index, 0, INT32_MAX));
}

}  // namespace

int32_t CQorvPager::FirstIndex() const {
  return ClampIndex(static_cast<int64_t>(m_Page) * m_PageSize);
}

int32_t CQorvPager::EndIndex() const {
  return ClampIndex((static_cast<int64_t>(m_Page) + 1) * m_PageSize);
}
