/*
 * Holds the rules for changing server groups. A typed group name passes GroupRefusal before
 * AddGroup stores its trimmed form, and servers follow the name inside the same vector, which is
 * why server positions are shifted by one.
 */
#include "clients/host/shell/server_groups_editor.h"

#include <algorithm>

namespace host {
namespace {

// The cast matters where char is signed: byte 0xC3 of a UTF-8 name would be -61 and count as a
// control character.
bool HasControl(const std::string &text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; });
}

std::string Trimmed(const std::string &text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  // For "  Lab " the first kept index is 2 and the last is 4, giving length 3.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

bool IsUsableGroupName(const std::string &name) {
  return !Trimmed(name).empty() && !HasControl(name) && name.find_first_of("=;[]") == std::string::npos;
}

bool IsUsableServerName(const std::string &name) {
  return !name.empty() && !HasControl(name) && name.find(';') == std::string::npos;
}

std::string RefusalText(const char *format, const std::string &text) {
  std::string out = format;
  // The format must contain "%s", otherwise replace throws. One replacement is made, so a "%s"
  // inside the text stays as typed.
  out.replace(out.find("%s"), 2, text);
  return out;
}

std::optional<size_t> ServerGroupsEditor::Find(const std::string &name) const {
  for (size_t i = 0; i < groups_.size(); ++i)
    if (!groups_[i].empty() && groups_[i][0] == name) return i;
  return std::nullopt;
}

std::string ServerGroupsEditor::GroupRefusal(const std::string &typed) const {
  if (!IsUsableGroupName(typed)) return RefusalText(kBadGroupNameText, typed);
  if (auto existing = common::GroupNameInOtherCase(groups_, Trimmed(typed)))
    return common::GroupNameInOtherCaseText(Trimmed(typed), *existing);
  return {};
}

std::optional<size_t> ServerGroupsEditor::AddGroup(const std::string &typed) {
  if (!GroupRefusal(typed).empty()) return std::nullopt;
  const std::string name = Trimmed(typed);
  if (auto found = Find(name)) return found;
  groups_.push_back({name});
  return groups_.size() - 1;
}

void ServerGroupsEditor::RemoveGroup(size_t index) {
  if (index < groups_.size()) groups_.erase(groups_.begin() + long(index));
}

bool ServerGroupsEditor::AddServer(size_t group, const std::string &server) {
  if (group >= groups_.size() || !IsUsableServerName(server)) return false;
  common::ServerGroup &g = groups_[group];
  // The search starts after the name, so a server may be called the same as its group.
  if (std::find(g.begin() + 1, g.end(), server) == g.end()) g.push_back(server);
  return true;
}

void ServerGroupsEditor::RemoveServer(size_t group, size_t position) {
  // Position 0 is entry 1. In {"Lab", "a"} position 0 removes a, while position 1 gives 2 >= 2 and
  // changes nothing.
  if (group >= groups_.size() || position + 1 >= groups_[group].size()) return;
  groups_[group].erase(groups_[group].begin() + long(position + 1));
}

} // namespace host
