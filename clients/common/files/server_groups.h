// The server groups of a client's settings file: the current group's list
// in section "IPSERVER", every group in section "IPSERVERGROUP", and the
// "-h host..." command line that replaces both for one run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clients/platform/profile.h"

namespace common {

// A server group: element 0 is the group's name, the others its servers
// (host names or dotted addresses).
using ServerGroup = std::vector<std::string>;

struct ServerGroupTable {
  // The current group's list: element 0 the group's name, then elements
  // that are a name alone or "name<TAB>value".
  std::vector<std::string> current_group;
  std::vector<ServerGroup> groups;
  // Set when a "-h" command line built the groups. The writers then leave
  // the stored sections alone; whoever edits the groups clears it.
  bool from_command_line = false;
  bool operator==(const ServerGroupTable &) const = default;
};

// AddCommandLineGroup: finds the first blank-separated word "-h", "/h",
// "-H" or "/H" (a longer word starting so counts too) and makes the group
// group_name of the words after it, up to the next word starting with '-'
// or '/'. That group is appended and becomes the current group; later
// words are ignored. Returns false, changing nothing, without such a word.
bool AddCommandLineGroup(const std::string &command_line, const std::string &group_name, ServerGroupTable &table);

// AddHandOverHosts: appends the hosts of the "-h" option of a line handed
// over by a second instance to the group named as the current one. Returns
// false, changing nothing, without groups, a current group, a group of its
// name or any host.
bool AddHandOverHosts(const std::string &line, ServerGroupTable &table);

// GroupNameInOtherCase: the name of the group whose name equals name when
// case is ignored but differs from it exactly; none otherwise. The
// settings file's keys ignore case, so such two groups would come back as
// one after a restart: the group editors refuse the second name with
// GroupNameInOtherCaseText (typed, existing) as their box's text.
std::optional<std::string> GroupNameInOtherCase(const std::vector<ServerGroup> &groups, const std::string &name);
std::string GroupNameInOtherCaseText(const std::string &typed, const std::string &existing);

// AddDiscoveredHost: appends host (a sender's "a.b.c.d ") to the group
// "Discovered", made at the end of the table the first time, unless a
// group already lists it among its servers (exact comparison).
void AddDiscoveredHost(std::vector<ServerGroup> &groups, const std::string &host);

// AddDiscoveredAddress: as AddDiscoveredHost for a sender's dotted address
// with blanks at either end dropped ("a.b.c.d " becomes "a.b.c.d"): a
// group's server counts as it when the two are equal but for such blanks,
// as a settings file written before may hold the blank.
void AddDiscoveredAddress(std::vector<ServerGroup> &groups, const std::string &address);

// The host texts the Global Status views show for the table's current
// group: every group's servers in group order for the group all_servers
// names, else those of the first group named as the current one.
struct ShownHosts {
  enum Kind {
    kNoGroups,    // no groups or no current group
    kNoSuchGroup, // no group has the current group's name
    kEmptyGroup,  // the group lists no server
    kHosts,
  } kind = kNoGroups;
  std::vector<std::string> hosts;
};
ShownHosts CurrentGroupHosts(const ServerGroupTable &table, const std::string &all_servers);

// ReadServerSections: appends the keys of "IPSERVER" (key, or key TAB
// value) to the current group and one group per key of "IPSERVERGROUP"
// (its value split at ';', empty pieces dropped). Values are read whole.
void ReadServerSections(const std::string &file, ServerGroupTable &table);

// AppendServerSectionWrites: the two section replacements that store the
// table, "IPSERVER" then "IPSERVERGROUP" (an element's key is its text up
// to the TAB; each group's value is its servers, each followed by ';');
// none while the table came from the command line.
void AppendServerSectionWrites(const ServerGroupTable &table, plat::ProfileWrites &writes);

} // namespace common
