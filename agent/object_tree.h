// The object tree: names, object identifiers, syntaxes and access of the
// MIB objects, read at start-up from the object definitions file.
//
// A definition line is "name parent.n[.n...] [syntax [access]]", fields
// separated by blanks or tabs; lines that begin with '-' or a blank, and
// lines of five characters or fewer, are skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/ber.h"

namespace agent {

// Syntax codes of the definitions file.
constexpr int kSyntaxOther = 0;
constexpr int kSyntaxInteger = 2;         // "INTEGER"
constexpr int kSyntaxDisplayString = 4;   // "DisplayString"
constexpr int kSyntaxCounter = 0x41;      // "Counter"

enum ObjectAccess : int { kNotAccessible = 0, kAccessReadOnly = 1 };

// Which handler answers a bound node.
enum class HandlerKind { none, table, scalar };

struct ObjectNode {
  std::string name;
  Oid oid;
  std::optional<int> syntax;   // none when the definition has no third field
  int access = kNotAccessible;
  int column = 0;              // set by binding
  HandlerKind handler = HandlerKind::none;
  ObjectNode *successor = nullptr;   // the get-next chain
};

class ObjectTree {
public:
  // Builds the tree from the file at path, under the root "iso" (1) that it
  // creates first. 0 on success; -1 on failure, with errno set (the file's
  // own, or EINVAL for a bad definition or a file without any), error()
  // naming the file and line, and the tree empty.
  int readobjects(const std::string &path);

  // The first node in file order with that name, or null.
  ObjectNode *text2obj(std::string_view name) const;
  // The first node in file order with exactly that OID, or null.
  ObjectNode *find_object_exact(const Oid &oid) const;
  // The node sharing the longest leading run of sub-identifiers with oid
  // (first in file order among equals), or null when none shares the first.
  ObjectNode *find_object_prefix(const Oid &oid) const;

  // Frees every node and empties the tree.
  void free_object_tree();

  ObjectNode *root() const { return nodes_.empty() ? nullptr : nodes_.front().get(); }
  // All nodes, root first, in file order.
  const std::vector<std::unique_ptr<ObjectNode>> &nodes() const { return nodes_; }
  const std::string &error() const { return error_; }

private:
  bool add_definition(const std::string &line);

  std::vector<std::unique_ptr<ObjectNode>> nodes_;
  std::string error_;
};

} // namespace agent
