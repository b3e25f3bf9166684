#include "agent/mib_tables.h"

#include <algorithm>
#include <initializer_list>

namespace agent {

namespace {

struct TableShape {
  int group;
  int index_count;
  int column_count;
  std::initializer_list<int> string_columns;
  std::initializer_list<int> counter_columns;
};

// Rows of each group: a2 controllers, a3 logical drives, a4 physical
// devices, a5 software (scalars), a6 logical-drive statistics, a7
// physical-device statistics, a8 cabinets, a9 events, a10 battery backup
// units.
const TableShape kShapes[] = {
    {2, 1, 49, {3, 31, 46}, {32, 34, 37, 39}},
    {3, 2, 11, {9, 10, 11}, {}},
    {4, 3, 20, {6, 7, 8, 15, 16, 17, 18}, {11, 12, 13, 14, 20}},
    {5, 0, 6, {1, 2, 3, 4, 5, 6}, {}},
    {6, 2, 7, {}, {3, 5}},
    {7, 3, 8, {}, {5, 7}},
    {8, 3, 18, {}, {}},
    {9, 1, 13, {}, {}},
    {10, 1, 9, {9}, {}},
};

bool contains(std::initializer_list<int> list, int v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// Index columns 1 and 2 travel to and from the attribute layer increased by
// one; column 3 unchanged. Arithmetic is modulo 2^32 both ways, so every
// 32-bit index survives the round trip.
uint32_t to_source(int position, uint32_t v) { return position < 2 ? v + 1 : v; }
uint32_t from_source(int position, uint32_t v) { return position < 2 ? v - 1 : v; }

int compare_instance(const uint32_t *a, const uint32_t *b, int n) {
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

} // namespace

MibTables::MibTables(uint32_t enterprise, AttributeSource &source) : source_(source) {
  for (const TableShape &shape : kShapes) {
    TableDescriptor table;
    table.group = shape.group;
    table.prefix = {1, 3, 6, 1, 4, 1, enterprise, 1, 1, 1, uint32_t(shape.group), 1};
    table.index_count = shape.index_count;
    for (int c = 1; c <= shape.column_count; ++c) {
      ColumnDescriptor column;
      column.column = c;
      if (contains(shape.string_columns, c)) {
        column.value_class = kValueClassOctetString;
        column.syntax_tag = kAsnOctetString;
        column.upper = kMaxStringLength;
        column.kind = kKindStringSize;
      } else {
        column.syntax_tag = contains(shape.counter_columns, c) ? kAsnCounter : kAsnInteger;
        column.upper = UINT32_MAX;
      }
      table.columns.push_back(column);
    }
    tables_.push_back(std::move(table));
  }
}

const TableDescriptor *MibTables::find_table(const Oid &oid) const {
  if (oid.size() < kTablePrefixLength) return nullptr;
  for (const TableDescriptor &table : tables_) {
    if (std::equal(table.prefix.begin(), table.prefix.end(), oid.begin())) return &table;
  }
  return nullptr;
}

bool MibTables::resolve_row(const TableDescriptor &table, const uint32_t *instance, Find find,
                            uint32_t *resolved) {
  const int n = table.index_count;
  uint32_t start[kMaxIndexCount] = {};
  std::copy(instance, instance + n, start);
  bool next = find == Find::after;
  if (next && instance[n - 1] == UINT32_MAX) {
    // The last index cannot be increased: carry into the one before it and
    // look at or after that instance instead.
    int p = n - 2;
    while (p >= 0 && instance[p] == UINT32_MAX) --p;
    if (p < 0) return false;
    start[p] = instance[p] + 1;
    for (int i = p + 1; i < n; ++i) start[i] = 0;
    next = false;
  }

  uint32_t values[kMaxIndexCount];
  IndexItem items[kMaxIndexCount];
  for (int i = 0; i < n; ++i) {
    values[i] = to_source(i, start[i]);
    items[i] = {uint32_t(i + 1), kIndexItemType, &values[i]};
  }
  for (int i = 0; i < n; ++i) {
    const AttributeValue *v = next ? source_.CiGetAttribute(table.group, i + 1, n, items)
                                   : source_.CiGetAttributeExact(table.group, i + 1, n, items);
    if (!v) return false;
    resolved[i] = from_source(i, v->number);
  }

  // Whatever the source answers, a get names exactly the asked row and a
  // get-next a row past the request, so walks always move forward.
  int order = compare_instance(resolved, instance, n);
  switch (find) {
  case Find::exact: return order == 0;
  case Find::at_or_after: return order >= 0;
  case Find::after: return order > 0;
  }
  return false;
}

MibTables::Fetch MibTables::fetch_column(const TableDescriptor &table, const ColumnDescriptor &column,
                                         const ObjectNode &node, const uint32_t *instance, Value &value) {
  const int n = table.index_count;
  uint32_t number = 0;
  std::string text;
  if (column.column <= n) {
    number = instance[column.column - 1];
  } else {
    uint32_t values[kMaxIndexCount];
    IndexItem items[kMaxIndexCount];
    for (int i = 0; i < n; ++i) {
      values[i] = to_source(i, instance[i]);
      items[i] = {uint32_t(i + 1), kIndexItemType, &values[i]};
    }
    const AttributeValue *v = source_.CiGetAttributeExact(table.group, column.column, n, n ? items : nullptr);
    if (!v) return Fetch::none;
    // The source answers the first row at or after the instance, so a value
    // of another row means the resolved one is gone (an event that left the
    // driver's ring between the index and this column).
    if (!std::equal(values, values + n, v->row.begin())) return Fetch::row_gone;
    number = v->number;
    text = v->text;
  }
  if (column.kind & kKindIntegerBit) {
    // The definitions file gives the type; without one (or with an unknown
    // one) the column answers INTEGER.
    uint8_t type = node.syntax == kSyntaxCounter ? kAsnCounter : kAsnInteger;
    value = Value::integer(int32_t(number), type);
  } else {
    if (text.size() > column.upper) text.resize(column.upper);
    value = Value::string(std::move(text));
  }
  return Fetch::fetched;
}

int MibTables::answer_row(const TableDescriptor &table, const ColumnDescriptor &column, const ObjectNode &node,
                          const uint32_t *instance, Find find, VarBind &vb) {
  const int fail = find == Find::exact ? kNoSuchName : kHandlerNoMore;
  uint32_t from[kMaxIndexCount] = {};
  std::copy(instance, instance + table.index_count, from);
  // Each round of a get-next starts past the row that went away, so the
  // walk only moves forward and ends with the table.
  for (;;) {
    uint32_t resolved[kMaxIndexCount] = {};
    Value value;
    if (!resolve_row(table, from, find, resolved)) return fail;
    switch (fetch_column(table, column, node, resolved, value)) {
    case Fetch::none: return fail;
    case Fetch::row_gone:
      if (find == Find::exact) return kNoSuchName;
      std::copy(resolved, resolved + table.index_count, from);
      find = Find::after;
      continue;
    case Fetch::fetched: break;
    }
    vb.oid = node.oid;
    vb.oid.insert(vb.oid.end(), resolved, resolved + table.index_count);
    vb.value = std::move(value);
    return kHandlerDone;
  }
}

int MibTables::table_object_handler(const Oid &oid, const ObjectNode &node, VarBind &vb, uint8_t op) {
  const bool get = op != kSnmpGetNextRequest;
  const int fail = get ? kNoSuchName : kHandlerNoMore;
  const TableDescriptor *table = find_table(oid);
  if (!table || table->index_count == 0 || node.column < 1 || node.column > int(table->columns.size()) ||
      !oid_has_prefix(oid, node.oid))
    return fail;
  const ColumnDescriptor &column = table->columns[size_t(node.column - 1)];
  const size_t n = size_t(table->index_count);
  const size_t k = oid.size() - node.oid.size();

  uint32_t instance[kMaxIndexCount] = {};
  for (size_t i = 0; i < std::min(k, n); ++i) instance[i] = oid[node.oid.size() + i];

  if (get) {
    if (k != n) return kNoSuchName;
    return answer_row(*table, column, node, instance, Find::exact, vb);
  }
  // Get-next: from the column itself or a partial instance, the first row at
  // or after the instance padded with zeros; from a full instance (with or
  // without further sub-identifiers) the first row after it.
  Find find = k < n ? Find::at_or_after : Find::after;
  return answer_row(*table, column, node, instance, find, vb);
}

int MibTables::scalar_object_handler(const Oid &oid, const ObjectNode &node, VarBind &vb, uint8_t op) {
  const bool get = op != kSnmpGetNextRequest;
  const TableDescriptor *table = find_table(node.oid);
  if (!table || table->index_count != 0 || node.column < 1 || node.column > int(table->columns.size()))
    return get ? kNoSuchName : kHandlerNoMore;
  const ColumnDescriptor &column = table->columns[size_t(node.column - 1)];

  Oid answer_oid;
  if (get) {
    bool plain = oid == node.oid;
    bool instance0 = oid.size() == node.oid.size() + 1 && oid_has_prefix(oid, node.oid) && oid.back() == 0;
    if (!plain && !instance0) return kNoSuchName;
    answer_oid = oid;
  } else {
    // Only the column's own OID (or one before it, from the chain) has a
    // next instance: column.0.
    if (oid_compare(oid, node.oid) > 0) return kHandlerNoMore;
    answer_oid = node.oid;
    answer_oid.push_back(0);
  }
  Value value;
  if (fetch_column(*table, column, node, nullptr, value) != Fetch::fetched) return get ? kNoSuchName : kHandlerNoMore;
  vb.oid = std::move(answer_oid);
  vb.value = std::move(value);
  return kHandlerDone;
}

} // namespace agent
