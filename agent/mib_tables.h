// The nine MIB groups a2 to a10 under 1.3.6.1.4.1.E.1.1.1, their table
// descriptors, and the handlers that the request dispatcher calls for the
// objects bound to them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "agent/attribute_source.h"
#include "agent/ber.h"
#include "agent/object_tree.h"
#include "agent/smux_pdu.h"

namespace agent {

// Column value classes and kinds; bit 2 of the kind marks an integer column.
constexpr int kValueClassInteger = 1;
constexpr int kValueClassOctetString = 5;
constexpr int kKindInteger = 5;
constexpr int kKindIntegerRange = 13;
constexpr int kKindStringSize = 9;
constexpr int kKindIntegerBit = 4;
constexpr uint32_t kMaxStringLength = 255;

struct ColumnDescriptor {
  int column = 0;
  int value_class = kValueClassInteger;
  uint8_t syntax_tag = kAsnInteger;
  uint32_t lower = 0;
  uint32_t upper = 0;
  int kind = kKindInteger;
};

struct TableDescriptor {
  int group = 0;
  Oid prefix;          // 1.3.6.1.4.1.E.1.1.1.g.1, 12 sub-identifiers
  int index_count = 0; // 0 for the scalar group a5
  std::vector<ColumnDescriptor> columns;
};

constexpr size_t kTablePrefixLength = 12;
constexpr int kFirstGroup = 2;
constexpr int kLastGroup = 10;
constexpr int kScalarGroup = 5;
constexpr int kMaxIndexCount = 3;

// What a handler returns besides an SNMP error status.
constexpr int kHandlerDone = 0;
constexpr int kHandlerNoMore = -1;   // get-next: no further instance in this column

class MibTables {
public:
  MibTables(uint32_t enterprise, AttributeSource &source);

  const std::vector<TableDescriptor> &tables() const { return tables_; }
  // The first table whose prefix equals the first 12 sub-identifiers of oid.
  const TableDescriptor *find_table(const Oid &oid) const;

  // Handlers bound to the columns (scalar handler for a5, table handler for
  // the others). oid is the OID to answer from, node the bound node, op the
  // request type. They store the value (and for get-next the new OID) in vb
  // and return kHandlerDone, kHandlerNoMore (get-next only) or kNoSuchName.
  int table_object_handler(const Oid &oid, const ObjectNode &node, VarBind &vb, uint8_t op);
  int scalar_object_handler(const Oid &oid, const ObjectNode &node, VarBind &vb, uint8_t op);

  // While one lives, the handlers answer one SNMP request: the source may
  // keep what it read until then.
  class RequestScope {
  public:
    explicit RequestScope(MibTables &tables) : source_(tables.source_) { source_.begin_request(); }
    ~RequestScope() { source_.end_request(); }
    RequestScope(const RequestScope &) = delete;
    RequestScope &operator=(const RequestScope &) = delete;

  private:
    AttributeSource &source_;
  };

private:
  enum class Find { exact, at_or_after, after };

  // Resolves the row for instance (index_count values) and stores it in
  // resolved. false when there is none.
  bool resolve_row(const TableDescriptor &table, const uint32_t *instance, Find find, uint32_t *resolved);
  // Fetches one column of the row at instance into value: fetched, none,
  // or the source answered for another row (the instance went away since
  // it was resolved).
  enum class Fetch { fetched, none, row_gone };
  Fetch fetch_column(const TableDescriptor &table, const ColumnDescriptor &column, const ObjectNode &node,
                     const uint32_t *instance, Value &value);
  int answer_row(const TableDescriptor &table, const ColumnDescriptor &column, const ObjectNode &node,
                 const uint32_t *instance, Find find, VarBind &vb);

  std::vector<TableDescriptor> tables_;
  AttributeSource &source_;
};

} // namespace agent
