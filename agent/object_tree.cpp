/*
 * Loads object definitions from a text file into nodes, each holding its full OID, and looks nodes
 * up by name or OID. readobjects seeds the tree with the root and hands each definition line to
 * add_definition, which extends the parent's OID and links the node into the get-next chain. A
 * parent must therefore be defined above its children. A failed load leaves the tree empty and the
 * reason in error_.
 */
#include "agent/object_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace agent {

namespace {

constexpr size_t kMaxLine = 127;          // longer lines are read in pieces of this size
constexpr size_t kMaxDefinitionNumbers = 10;

bool is_separator(char c) { return c == ' ' || c == '\t'; }

// A run of blanks and tabs counts as one separator, and trailing ones add no empty field. A
// leading one would give an empty first field, but readobjects skips such lines.
std::vector<std::string> split_fields(const std::string &line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < line.size()) {
    size_t end = i;
    while (end < line.size() && !is_separator(line[end])) ++end;
    fields.push_back(line.substr(i, end - i));
    i = end;
    while (i < line.size() && is_separator(line[i])) ++i;
  }
  return fields;
}

int syntax_code(const std::string &word) {
  if (word == "INTEGER") return kSyntaxInteger;
  if (word == "DisplayString") return kSyntaxDisplayString;
  if (word == "Counter") return kSyntaxCounter;
  return kSyntaxOther;
}

// "parent.n[.n...]": the parent's name and 1 to 10 decimal numbers.
bool parse_position(const std::string &field, std::string &parent, Oid &numbers) {
  size_t dot = field.find('.');
  if (dot == std::string::npos) return false;
  parent = field.substr(0, dot);
  numbers.clear();
  size_t i = dot + 1;
  for (;;) {
    size_t end = field.find('.', i);
    if (end == std::string::npos) end = field.size();
    // Rejects an empty number, as in "iso.3..6" or "iso.3.", and caps it at 10 digits. That is
    // enough for 4294967295 and keeps v far from overflowing 64 bits before the range check.
    if (end == i || end - i > 10) return false;
    uint64_t v = 0;
    for (size_t k = i; k < end; ++k) {
      if (field[k] < '0' || field[k] > '9') return false;
      v = v * 10 + uint64_t(field[k] - '0');
    }
    if (v > UINT32_MAX || numbers.size() == kMaxDefinitionNumbers) return false;
    numbers.push_back(uint32_t(v));
    if (end == field.size()) return true;
    i = end + 1;
  }
}

} // namespace

bool ObjectTree::add_definition(const std::string &line) {
  std::vector<std::string> fields = split_fields(line);
  std::string parent_name;
  Oid numbers;
  if (fields.size() < 2 || !parse_position(fields[1], parent_name, numbers)) {
    error_ = "bad definition";
    return false;
  }
  // With "iso.3.6" as position, the parent is iso (1) and the new node gets 1.3.6.
  ObjectNode *parent = text2obj(parent_name);
  if (!parent) {
    error_ = "parent \"" + parent_name + "\" is not defined";
    return false;
  }
  auto node = std::make_unique<ObjectNode>();
  node->name = fields[0];
  node->oid = parent->oid;
  node->oid.insert(node->oid.end(), numbers.begin(), numbers.end());
  if (fields.size() > 2) node->syntax = syntax_code(fields[2]);
  if (fields.size() > 3 && fields[3] == "read-only") node->access = kAccessReadOnly;

  // The node follows its parent in the get-next chain, or else goes to the
  // end of the chain that starts with the parent's successor.
  if (!parent->successor) {
    parent->successor = node.get();
  } else {
    // Each new node ends up last in the single chain that starts at iso, so the chain keeps file
    // order: A and B under iso, then C under A, gives iso, A, B, C.
    ObjectNode *last = parent->successor;
    while (last->successor) last = last->successor;
    last->successor = node.get();
  }
  nodes_.push_back(std::move(node));
  return true;
}

int ObjectTree::readobjects(const std::string &path) {
  // Destroys the nodes of an earlier load, so pointers obtained from it must not be used again.
  free_object_tree();
  error_.clear();
  auto root = std::make_unique<ObjectNode>();
  root->name = "iso";
  root->oid = {1};
  nodes_.push_back(std::move(root));

  std::FILE *file = std::fopen(path.c_str(), "r");
  if (!file) {
    // Kept because the calls that follow may change errno, and the caller is to see the reason
    // fopen failed.
    int saved = errno;
    error_ = path + ": " + std::strerror(saved);
    free_object_tree();
    errno = saved;
    return -1;
  }
  char buffer[kMaxLine + 1];
  unsigned line_number = 0;
  bool at_line_start = true;
  while (std::fgets(buffer, sizeof buffer, file)) {
    size_t length = std::strlen(buffer);
    bool ends_line = length > 0 && buffer[length - 1] == '\n';
    if (at_line_start) ++line_number;
    at_line_start = ends_line;
    // The length includes the newline, so a line of up to four characters is skipped along with
    // comments and indented lines.
    if (length <= 5 || buffer[0] == '-' || is_separator(buffer[0])) continue;
    std::string line(buffer, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!add_definition(line)) {
      error_ = path + ":" + std::to_string(line_number) + ": " + error_;
      std::fclose(file);
      free_object_tree();
      errno = EINVAL;
      return -1;
    }
  }
  std::fclose(file);
  // A file with no definition (an empty one, or a directory, which reads as
  // empty) would let the agent run without a subtree to register.
  if (nodes_.size() == 1) {
    error_ = path + ": holds no object definitions";
    free_object_tree();
    errno = EINVAL;
    return -1;
  }
  return 0;
}

ObjectNode *ObjectTree::text2obj(std::string_view name) const {
  for (const auto &node : nodes_) {
    if (node->name == name) return node.get();
  }
  return nullptr;
}

ObjectNode *ObjectTree::find_object_exact(const Oid &oid) const {
  for (const auto &node : nodes_) {
    if (node->oid == oid) return node.get();
  }
  return nullptr;
}

// Returns the node sharing the longest leading run with oid, which need not be a prefix of it: for
// 1.3.6.1.9, a node 1.3.6.1.4 (run 4) beats 1.3.6 (run 3). On a tie the node defined first wins,
// so a parent goes before its child. Null when not even the first number matches.
ObjectNode *ObjectTree::find_object_prefix(const Oid &oid) const {
  ObjectNode *best = nullptr;
  size_t best_run = 0;
  for (const auto &node : nodes_) {
    size_t n = std::min(node->oid.size(), oid.size());
    size_t run = 0;
    while (run < n && node->oid[run] == oid[run]) ++run;
    if (run > best_run) {
      best = node.get();
      best_run = run;
    }
  }
  return best;
}

// Leaves error_ alone, so the failure paths of readobjects can clear the tree after setting the
// message.
void ObjectTree::free_object_tree() { nodes_.clear(); }

} // namespace agent
