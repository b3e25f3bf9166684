/*
 * Keeps the table of server groups: fills it from the settings file or a command line, adds hosts
 * to it, picks the hosts to show and queues the writes that store it. Element 0 of a group is its
 * name, so searches for servers start at element 1. The current group is tied to the table only by
 * name, through current_group[0], and its look-up can fail. Reading and command-line filling
 * append to the table and do not clear it first.
 */
#include "clients/common/files/server_groups.h"

#include <algorithm>

#include "clients/common/files/caret_list.h"
#include "clients/common/files/command_line.h"
#include "clients/platform/profile.h"

namespace common {
namespace {

constexpr const char *kServerList = "IPSERVER";
constexpr const char *kServerGroups = "IPSERVERGROUP";
constexpr const char *kDiscovered = "Discovered";

// Drops only spaces, not tabs, at both ends; a text of spaces alone becomes empty.
std::string WithoutBlanks(const std::string &text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Appends host to the group "Discovered" (made at the end of the table the
// first time) unless a group's server is it by listed.
template <typename Listed> void AddToDiscovered(std::vector<ServerGroup> &groups, const std::string &host, Listed listed) {
  auto discovered = std::find_if(groups.begin(), groups.end(),
                                 [](const ServerGroup &g) { return !g.empty() && g[0] == kDiscovered; });
  if (discovered == groups.end()) {
    // push_back may move the groups in memory, so the iterator is taken again afterwards.
    groups.push_back({kDiscovered});
    discovered = groups.end() - 1;
  }
  // Names are skipped, so a group called like the host does not count as listing it. When the host
  // is already listed, a "Discovered" group made just above stays, holding its name alone.
  for (const ServerGroup &g : groups)
    if (std::any_of(g.begin() + (g.empty() ? 0 : 1), g.end(), listed)) return;
  discovered->push_back(host);
}

} // namespace

bool AddCommandLineGroup(const std::string &command_line, const std::string &group_name, ServerGroupTable &table) {
  std::optional<std::vector<std::string>> hosts = HostOption(command_line);
  if (!hosts) return false;
  ServerGroup group{group_name};
  group.insert(group.end(), hosts->begin(), hosts->end());
  // Other functions take current_group[0] as the current group, so this name becomes the current
  // one when the list was empty before.
  table.current_group.push_back(group_name);
  table.groups.push_back(group);
  return true;
}

void ReadServerSections(const std::string &file, ServerGroupTable &table) {
  for (const auto &key : plat::GetProfileKeys(file, kServerList)) {
    std::string value = plat::GetProfileString(file, kServerList, key, "");
    // A key "a" with value "x" becomes "a<TAB>x"; AppendServerSectionWrites splits it at the tab
    // again.
    table.current_group.push_back(value.empty() ? key : key + "\t" + value);
  }
  for (const auto &key : plat::GetProfileKeys(file, kServerGroups)) {
    ServerGroup group{key};
    std::string servers = plat::GetProfileString(file, kServerGroups, key, "");
    size_t start = 0;
    // For "a;;b;" the pieces are "a", an empty one that is dropped, "b", and an empty one at the
    // end. The last pass puts start beyond the size, which ends the loop.
    while (start <= servers.size()) {
      size_t semi = servers.find(';', start);
      if (semi == std::string::npos) semi = servers.size();
      if (semi > start) group.push_back(servers.substr(start, semi - start));
      start = semi + 1;
    }
    table.groups.push_back(group);
  }
}

void AppendServerSectionWrites(const ServerGroupTable &table, plat::ProfileWrites &writes) {
  if (table.from_command_line) return;
  plat::ProfileEntries list;
  for (const auto &e : table.current_group) {
    bool tab = e.find('\t') != std::string::npos;
    list.emplace_back(TextBeforeTab(e), tab ? TextAfterTab(e) : std::string());
  }
  // Neither key nor value is given: the list stands for the whole section, so entries gone from
  // the table also go from the file.
  writes.push_back({kServerList, std::nullopt, std::nullopt, std::move(list)});
  plat::ProfileEntries groups;
  for (const auto &g : table.groups) {
    // Without element 0 there is no key to store the group under.
    if (g.empty()) continue;
    std::string servers;
    // The ';' after the last server does no harm: ReadServerSections drops the empty piece behind
    // it.
    for (size_t i = 1; i < g.size(); ++i) servers += g[i] + ";";
    groups.emplace_back(g[0], servers);
  }
  writes.push_back({kServerGroups, std::nullopt, std::nullopt, std::move(groups)});
}

bool AddHandOverHosts(const std::string &line, ServerGroupTable &table) {
  // Also guards the current_group[0] read in the search below.
  if (table.groups.empty() || table.current_group.empty()) return false;
  auto group = std::find_if(table.groups.begin(), table.groups.end(),
                            [&](const ServerGroup &g) { return !g.empty() && g[0] == table.current_group[0]; });
  if (group == table.groups.end()) return false;
  const std::optional<std::vector<std::string>> hosts = HostOption(line);
  if (!hosts || hosts->empty()) return false;
  // Hosts the group already lists are not looked for, so they are added a second time.
  group->insert(group->end(), hosts->begin(), hosts->end());
  return true;
}

std::optional<std::string> GroupNameInOtherCase(const std::vector<ServerGroup> &groups, const std::string &name) {
  // ASCII folding, as the settings file's look-ups fold.
  auto fold = [](std::string text) {
    for (char &c : text)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
  };
  const std::string folded = fold(name);
  // An exact match is passed over: beside a group "Lab", the name "lab" gives "Lab", but "Lab"
  // itself gives none.
  for (const ServerGroup &g : groups)
    if (!g.empty() && g[0] != name && fold(g[0]) == folded) return g[0];
  return std::nullopt;
}

std::string GroupNameInOtherCaseText(const std::string &typed, const std::string &existing) {
  return "\"" + typed + "\" cannot be used as a server group name: the group \"" + existing +
         "\" differs from it only in case.";
}

void AddDiscoveredHost(std::vector<ServerGroup> &groups, const std::string &host) {
  AddToDiscovered(groups, host, [&](const std::string &listed) { return listed == host; });
}

void AddDiscoveredAddress(std::vector<ServerGroup> &groups, const std::string &address) {
  const std::string bare = WithoutBlanks(address);
  // Listed servers are trimmed only for the comparison; their stored text keeps its blanks.
  AddToDiscovered(groups, bare, [&](const std::string &listed) { return WithoutBlanks(listed) == bare; });
}

ShownHosts CurrentGroupHosts(const ServerGroupTable &table, const std::string &all_servers) {
  ShownHosts shown;
  if (table.groups.empty() || table.current_group.empty()) return shown;
  const std::string &current = table.current_group[0];
  // Tested before the search by name, so a real group called like all_servers is not shown on its
  // own. The kind is kHosts here even when no group lists a server, and a host in two groups
  // appears twice.
  if (current == all_servers) {
    for (const ServerGroup &group : table.groups)
      if (!group.empty()) shown.hosts.insert(shown.hosts.end(), group.begin() + 1, group.end());
    shown.kind = ShownHosts::kHosts;
    return shown;
  }
  auto group = std::find_if(table.groups.begin(), table.groups.end(),
                            [&](const ServerGroup &g) { return !g.empty() && g[0] == current; });
  if (group == table.groups.end()) {
    shown.kind = ShownHosts::kNoSuchGroup;
  } else if (group->size() < 2) {
    shown.kind = ShownHosts::kEmptyGroup;
  } else {
    shown.kind = ShownHosts::kHosts;
    shown.hosts.assign(group->begin() + 1, group->end());
  }
  return shown;
}

} // namespace common
