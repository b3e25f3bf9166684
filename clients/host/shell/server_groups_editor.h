// What Define Server Groups decides, without widgets: a working copy of
// the server groups, the additions it refuses (names become keys of the
// settings file), and its OK, which checks before it changes anything.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clients/common/files/server_groups.h"

namespace host {

// The refusal texts ("%s" the text as typed).
inline constexpr const char *kBadGroupNameText = "\"%s\" cannot be used as a server group name.";
inline constexpr const char *kBadServerNameText = "\"%s\" cannot be used as a server name.";
inline constexpr const char *kGroupsRequiredText = "Server groups must be defined";

// A group name is refused when it is empty after trimming or holds '=',
// ';', '[', ']' or a control character; a server when it is empty or holds
// ';' or a control character.
bool IsUsableGroupName(const std::string &name);
bool IsUsableServerName(const std::string &name);
// The refusal's text.
std::string RefusalText(const char *format, const std::string &text);

class ServerGroupsEditor {
public:
  explicit ServerGroupsEditor(std::vector<common::ServerGroup> groups) : groups_(std::move(groups)) {}

  const std::vector<common::ServerGroup> &Groups() const { return groups_; }
  // The index of the group named name (exactly), or none.
  std::optional<size_t> Find(const std::string &name) const;
  // GroupRefusal: the box's text when a typed group name is refused (one
  // the file cannot hold, or one that differs from a group's name only in
  // case); empty when AddGroup takes it.
  std::string GroupRefusal(const std::string &typed) const;
  // AddGroup: the trimmed name's group, appended unless one has that name.
  // Returns its index; none when the name is refused (nothing added).
  std::optional<size_t> AddGroup(const std::string &name);
  void RemoveGroup(size_t index);
  // AddServer: appended to group unless it lists it already. False when
  // the name is refused or group is past the end.
  bool AddServer(size_t group, const std::string &server);
  void RemoveServer(size_t group, size_t server_position);

private:
  std::vector<common::ServerGroup> groups_;
};

} // namespace host
