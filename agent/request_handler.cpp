#include "agent/request_handler.h"

namespace agent {

int RequestHandler::call_handler(const ObjectNode &node, const Oid &oid, VarBind &vb, uint8_t op) {
  switch (node.handler) {
  case HandlerKind::table: return tables_.table_object_handler(oid, node, vb, op);
  case HandlerKind::scalar: return tables_.scalar_object_handler(oid, node, vb, op);
  case HandlerKind::none: break;
  }
  return op == kSnmpGetNextRequest ? kHandlerNoMore : kNoSuchName;
}

int RequestHandler::handle_get(VarBind &vb, uint8_t op) {
  ObjectNode *node = tree_.find_object_exact(vb.oid);
  if (!node) node = tree_.find_object_prefix(vb.oid);
  // The node must be the object itself or one it contains; nothing is
  // writable, so a set always ends here.
  if (!node || node->handler == HandlerKind::none || !oid_has_prefix(vb.oid, node->oid) ||
      node->access == kNotAccessible || op == kSnmpSetRequest)
    return kNoSuchName;
  int result = call_handler(*node, vb.oid, vb, op);
  return result == kHandlerNoMore ? kNoSuchName : result;
}

// Walks the get-next chain from the node found for the name. A candidate
// whose whole subtree lies before the name is skipped without asking it; one
// that holds the name answers from the name; one after it answers its first
// instance. Only an answer past the name is taken, so every answer moves
// the walk forward.
int RequestHandler::handle_get_next(VarBind &vb) {
  const Oid request = vb.oid;
  ObjectNode *node = tree_.find_object_exact(request);
  if (!node) node = tree_.find_object_prefix(request);
  for (; node; node = node->successor) {
    if (node->handler == HandlerKind::none || node->access == kNotAccessible) continue;
    bool holds = oid_has_prefix(request, node->oid);
    if (!holds && oid_compare(node->oid, request) < 0) continue;
    VarBind answer = vb;
    int result = call_handler(*node, holds ? request : node->oid, answer, kSnmpGetNextRequest);
    if (result == kHandlerNoMore) continue;
    if (result != kHandlerDone) return result;
    if (oid_compare(answer.oid, request) <= 0) continue;
    vb = std::move(answer);
    return kHandlerDone;
  }
  return kNoSuchName;
}

void RequestHandler::handle_smux_request(SmuxRequest &request) {
  MibTables::RequestScope scope(tables_);
  std::vector<VarBind> names = request.varbinds;
  request.error_status = kNoError;
  request.error_index = 0;
  for (size_t i = 0; i < request.varbinds.size(); ++i) {
    VarBind &vb = request.varbinds[i];
    int status;
    if (vb.oid_too_long) {
      status = kNoSuchName;
    } else if (request.type == kSnmpGetNextRequest) {
      status = handle_get_next(vb);
    } else {
      status = handle_get(vb, request.type);
    }
    if (status != kHandlerDone) {
      request.error_status = status;
      request.error_index = int32_t(i + 1);
      request.varbinds = std::move(names);
      return;
    }
  }
}

} // namespace agent
