/*
 * Turns a driver event record into an SNMP trap. decode_event reads the fields, trap_class looks
 * the event code up in a table sorted by code, and the class selects which columns of the a9 table
 * the trap carries and in what order. column_value then picks the event field for each column, and
 * send_event_trap hands the result to a TrapSender. The table is built once, on first use, and is
 * only read afterwards.
 */
#include "agent/trap_table.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace agent {

namespace {

// Both ends belong to the range. The ranges must not overlap: a code listed twice would get two
// rows, and which class the search found would be left to chance.
struct CodeRange {
  uint16_t first, last;
  uint8_t trap_class;
};

// Event codes by class (inclusive ranges).
constexpr CodeRange kRanges[] = {
    {0x180, 0x180, 0},  {0x1AD, 0x1AE, 0},  {0x200, 0x205, 0},
    {0x001, 0x03E, 1},  {0x043, 0x046, 1},  {0x194, 0x194, 1},  {0x19F, 0x19F, 1},  {0x2BE, 0x2BE, 1},
    {0x047, 0x047, 2},  {0x080, 0x09C, 2},  {0x09E, 0x0A2, 2},  {0x0B0, 0x0B6, 2},  {0x1AF, 0x1AF, 2},
    {0x1B8, 0x1B8, 2},
    {0x048, 0x04B, 3},  {0x09D, 0x09D, 3},  {0x133, 0x137, 3},  {0x14E, 0x14E, 3},  {0x181, 0x182, 3},
    {0x184, 0x193, 3},  {0x195, 0x19A, 3},  {0x19C, 0x19E, 3},  {0x1A0, 0x1A2, 3},  {0x1A4, 0x1A6, 3},
    {0x1A8, 0x1AC, 3},  {0x1B0, 0x1B7, 3},  {0x1B9, 0x1B9, 3},  {0x207, 0x20A, 3},  {0x2BC, 0x2BD, 3},
    {0x320, 0x325, 3},  {0x328, 0x329, 3},
    {0x102, 0x102, 4},
    {0x112, 0x112, 5},
    {0x120, 0x120, 6},  {0x123, 0x123, 6},
    {0x060, 0x060, 7},  {0x130, 0x132, 7},  {0x280, 0x285, 7},  {0x2BF, 0x2BF, 7},
    {0x100, 0x101, 8},  {0x110, 0x111, 8},  {0x121, 0x122, 8},  {0x140, 0x149, 8},  {0x14F, 0x152, 8},
    {0x103, 0x103, 9},  {0x113, 0x113, 9},  {0x124, 0x124, 9},  {0x14A, 0x14D, 9},  {0x153, 0x154, 9},
    {0x326, 0x327, 10},
    {0x19B, 0x19B, 11}, {0x1A3, 0x1A3, 11}, {0x1A7, 0x1A7, 11}, {0x206, 0x206, 11},
    {0x03F, 0x03F, 12},
    {0x040, 0x040, 13},
    {0x041, 0x042, 14},
    {0x3B0, 0x3B0, 15},
    {0x380, 0x381, 16}, {0x390, 0x390, 16}, {0x3A0, 0x3A0, 16},
};

std::vector<TrapRow> build_table() {
  std::vector<TrapRow> rows;
  for (const CodeRange &r : kRanges) {
    // code is wider than last, so the loop would end even for a range that reaches 0xFFFF.
    for (uint32_t code = r.first; code <= r.last; ++code) rows.push_back({code, r.trap_class});
  }
  // kRanges is grouped by class, not by code, while the binary search in trap_class needs
  // ascending codes.
  std::sort(rows.begin(), rows.end(), [](const TrapRow &a, const TrapRow &b) { return a.code < b.code; });
  return rows;
}

// Event-table columns of each class's var-binds, in order (2 code, 3 time,
// 4-13 the address fields of the a9 table).
struct ClassLayout {
  // Only the first count entries are meaningful; the rest are zero and must not be read as
  // columns.
  uint8_t columns[7];
  uint8_t count;
};

// A class added to kRanges without a case here falls to the default and sends just code and time.
ClassLayout layout_of(int cls) {
  switch (cls) {
  case 1: return {{2, 4, 5, 6, 3}, 5};
  case 2: return {{2, 4, 8, 3}, 4};
  case 3:
  case 10:
  case 11: return {{2, 4, 3}, 3};
  case 4: return {{2, 4, 5, 9, 10, 3}, 6};
  case 5: return {{2, 4, 5, 9, 11, 3}, 6};
  case 6: return {{2, 4, 5, 9, 12, 3}, 6};
  case 7: return {{2, 4, 5, 3}, 4};
  case 8: return {{2, 4, 9, 13, 3}, 5};
  case 9: return {{2, 4, 9, 3}, 4};
  case 15:
  case 16: return {{2, 4, 5, 6, 7, 3}, 6};
  default: return {{2, 3}, 2};   // 0, 12, 13, 14
  }
}

// The byte of the event record each column carries in a trap of class cls.
uint32_t column_value(int cls, int column, const DriverEvent &e) {
  // The same address byte can go under different columns, and column 9 depends on the class. For
  // class 4, columns 4, 5, 9, 10 carry bytes 0, 1, 2, 3; for class 8, columns 4, 9, 13 carry bytes
  // 0, 1, 2.
  switch (column) {
  case 2: return e.code;
  case 3: return e.time;
  case 4: return e.address[0];
  case 5: return e.address[1];
  case 6: return e.address[2];
  case 7: return e.address[3];
  case 8: return e.address[3];
  case 9: return cls == 8 || cls == 9 ? e.address[1] : e.address[2];
  case 13: return e.address[2];
  default: return e.address[3];   // 10, 11, 12: the unit number
  }
}

} // namespace

std::span<const TrapRow> trap_table() {
  static const std::vector<TrapRow> table = build_table();
  return table;
}

int trap_class(uint32_t code) {
  std::span<const TrapRow> table = trap_table();
  // lower_bound gives the first row not below code, so equality must still be tested. For 0x183,
  // which no range covers, it stops at 0x184 and the result is -1.
  auto it = std::lower_bound(table.begin(), table.end(), code, [](const TrapRow &r, uint32_t c) { return r.code < c; });
  return it != table.end() && it->code == code ? it->trap_class : -1;
}

bool decode_event(std::span<const uint8_t> record, DriverEvent &event) {
  constexpr size_t kEventSize = 32;
  // A longer record is accepted and its tail ignored. The numbers are little-endian, and octets 0
  // to 3 and those from 20 on are not read.
  if (record.size() < kEventSize) return false;
  event.sequence = proto::get_u32le(&record[4]);
  event.code = proto::get_u32le(&record[8]);
  event.time = proto::get_u32le(&record[12]);
  std::copy_n(&record[16], 4, event.address);
  return true;
}

std::vector<VarBind> trap_varbinds(const Oid &a9_prefix, const DriverEvent &event) {
  std::vector<VarBind> binds;
  const int cls = trap_class(event.code);
  // An unknown code gives an empty list. Known classes give at least two var-binds, so empty means
  // no class.
  if (cls < 0) return binds;
  const ClassLayout layout = layout_of(cls);
  for (uint8_t i = 0; i < layout.count; ++i) {
    VarBind vb;
    vb.oid = a9_prefix;
    // Each name is the prefix plus the column number, so column 4 becomes a9_prefix.4.
    vb.oid.push_back(layout.columns[i]);
    vb.value = Value::integer(int32_t(column_value(cls, layout.columns[i], event)));
    binds.push_back(std::move(vb));
  }
  return binds;
}

bool send_event_trap(TrapSender &traps, const Oid &a9_prefix, const DriverEvent &event) {
  // A code without a class sends nothing and still counts as success; false comes only from
  // smux_trap. For known events the code itself is the specific trap number, so 0x102 goes out as
  // 258.
  if (trap_class(event.code) < 0) return true;
  return traps.smux_trap(kTrapEnterpriseSpecific, int32_t(event.code), trap_varbinds(a9_prefix, event));
}

} // namespace agent
