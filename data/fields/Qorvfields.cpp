#include "data/fields/Qorvfields.h"

namespace {

bool IsBitNumber(int bit) {
  return bit >= 0 && bit < 64;
}

}  // namespace

void CQorvBaseAttributesItem::SetAttribute(int bit, bool on) {
  if (!IsBitNumber(bit)) return;
  const uint64_t mask = uint64_t{1} << bit;
  Attributes = on ? Attributes | mask : Attributes & ~mask;
}

bool CQorvBaseAttributesItem::HasAttribute(int bit) const {
  return IsBitNumber(bit) && (Attributes >> bit & 1) != 0;
}

void CQorvBaseAttributesItem::WriteXml(tinyxml2::XMLElement* element) const {
  CQorvXml::SetAttrInt64(element, "attributes", static_cast<int64_t>(Attributes));
}

void CQorvBaseAttributesItem::ReadXml(const tinyxml2::XMLElement* element) {
  Attributes = static_cast<uint64_t>(CQorvXml::GetAttrInt64(element, "attributes", 0));
}
