// The agent's 141 MIB objects: their names in the definitions file, the
// column each one is, and the handler that answers it.
#pragma once

#include <span>

#include "agent/object_tree.h"

namespace agent {

struct MibBinding {
  const char *name;
  int group;
  int column;
  HandlerKind handler;
};

// Every row, group by group in column order.
std::span<const MibBinding> mib_bindings();

// Binds each row's node (found by name) to its column and handler; names
// that the tree does not hold are skipped.
void bind_mib_objects(ObjectTree &tree);

} // namespace agent
