// Where the MIB tables take their values: the attribute layer, one entry
// point that, given a group, an attribute (the column) and the index values,
// answers the attribute's value for one row.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace agent {

// AttributeValue types.
enum AttributeType : uint32_t { kAttributeCounter = 1, kAttributeInteger = 5, kAttributeString = 8 };

// One answer, valid until the next call on the same source.
struct AttributeValue {
  uint32_t attribute = 0;
  uint32_t type = kAttributeInteger;
  uint32_t number = 0;     // the integer, or for a string its length
  std::string text;
  // The index values of the row the answer is for, encoded as the index
  // items travel (unused trailing ones 0).
  std::array<uint32_t, 3> row{};
};

// Index items name an index column (its attribute number) and point to its
// value. Index columns 1 and 2 of a group travel increased by one in both
// directions; column 3 travels unchanged.
constexpr uint32_t kIndexItemType = 5;
struct IndexItem {
  uint32_t attribute = 0;
  uint32_t type = kIndexItemType;
  uint32_t *value = nullptr;
};

class AttributeSource {
public:
  virtual ~AttributeSource() = default;

  // Next-instance variant: the group's last index is increased by one and
  // the answer is for the first existing row at or after the result. The
  // index columns answer the row they resolved to. Returns null when there
  // is no such row or no such attribute.
  virtual const AttributeValue *CiGetAttribute(int group, int attribute, int index_count,
                                               const IndexItem *items) = 0;

  // Exact variant: the first existing row at or after the given index
  // values, without the increase.
  virtual const AttributeValue *CiGetAttributeExact(int group, int attribute, int index_count,
                                                    const IndexItem *items) = 0;

  // One SNMP request is answered between begin_request and end_request: a
  // source may keep what it read for that long (and no longer).
  virtual void begin_request() {}
  virtual void end_request() {}
};

// Answers nothing: every table is empty until a data source is attached.
class EmptyAttributeSource : public AttributeSource {
public:
  const AttributeValue *CiGetAttribute(int, int, int, const IndexItem *) override { return nullptr; }
  const AttributeValue *CiGetAttributeExact(int, int, int, const IndexItem *) override { return nullptr; }
};

} // namespace agent
