// Answers one GetRequest, GetNextRequest or SetRequest at the level of
// objects: finds each var-bind's node in the object tree, applies its
// access, and lets the node's handler fill the value.
#pragma once

#include "agent/mib_tables.h"
#include "agent/object_tree.h"
#include "agent/smux_pdu.h"

namespace agent {

class RequestHandler {
public:
  RequestHandler(const ObjectTree &tree, MibTables &tables) : tree_(tree), tables_(tables) {}

  // Fills the request's values (and for get-next the names) in place. On
  // the first var-bind that fails, error_status is set (kNoSuchName, or a
  // handler's status) with error_index counting var-binds from 1, and every
  // var-bind keeps the name it came with.
  void handle_smux_request(SmuxRequest &request);

private:
  int handle_get(VarBind &vb, uint8_t op);
  int handle_get_next(VarBind &vb);
  int call_handler(const ObjectNode &node, const Oid &oid, VarBind &vb, uint8_t op);

  const ObjectTree &tree_;
  MibTables &tables_;
};

} // namespace agent
