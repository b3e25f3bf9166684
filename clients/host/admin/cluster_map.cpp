/*
 * Turns a controller's raw cluster map into member records, and those into drawing coordinates,
 * with no widget involved. SetUp probes the controllers of the current server and lists those
 * whose map names more than one member; Load reads one controller's map again and matches its
 * members to known controllers. Both go through Read, which sends the request and parses the reply
 * out of the connection's buffer. LayOutClusterMap keeps no state: it works from the loaded
 * records and the picture and text sizes it is given.
 */
#include "clients/host/admin/cluster_map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "protocol/kivs_passthru.h"

namespace host {

namespace {

// kKeptAt and kLinksAt count from the start of a member entry, kMemberAt from the start of the
// map: 4 + 4 * 64 = 260, which the assertion holds to the declared size.
constexpr size_t kMemberAt = 4, kMemberSize = 64, kKeptAt = 16, kLinksAt = 17;
static_assert(kMemberAt + kClusterMembers * kMemberSize == kClusterMapSize);
// The map arrives in the connection's buffer after the command frame.
static_assert(proto::kNcmdData + kClusterMapSize <= kLinkBufferSize);

// Channels a member is drawn with: its channel count, bounded by what a
// controller report can name.
constexpr uint32_t kMostDrawnChannels = 16;

// Firmware major numbers up to this one know no clusters.
constexpr uint32_t kLastFirmwareWithoutClusters = 5;

std::string EntryText(int controller, const char *name) {
  char text[64];
  // The precision stops after 17 characters, so a long model name is cut and the text fits the
  // buffer.
  std::snprintf(text, sizeof text, "C%d (%.17s)", controller, name);
  return text;
}

} // namespace

std::optional<ClusterMapData> ParseClusterMap(std::span<const uint8_t> bytes) {
  if (bytes.size() < kClusterMapSize) return std::nullopt; // the whole map, before any entry is read
  ClusterMapData map;
  // The count is a byte of the reply, so it is capped to keep loops within the members array: 9
  // becomes 4.
  map.count = std::min<size_t>(bytes[0], kClusterMembers);
  for (size_t m = 0; m < kClusterMembers; ++m) {
    const uint8_t *entry = bytes.data() + kMemberAt + m * kMemberSize;
    ClusterMapMember &member = map.members[m];
    std::memcpy(member.identity.data(), entry, member.identity.size());
    member.kept = entry[kKeptAt];
    std::memcpy(member.links.data(), entry + kLinksAt, member.links.size());
  }
  return map;
}

ClusterMapModel::ClusterMapModel(CClientApp &app) : app_(app) {}

std::optional<ClusterMapData> ClusterMapModel::Read(int controller) {
  CServerConnection &link = app_.Link();
  if (link.GetClusterMap(uint8_t(controller)) != 0) return std::nullopt;
  // Parsing copies the map out of the buffer, so the result outlives the next request that
  // overwrites it.
  return ParseClusterMap(std::span<const uint8_t>(link.m_Buffer).subspan(proto::kNcmdData, kClusterMapSize));
}

std::string ClusterMapModel::ServerName(int server) const {
  // The -1 of a member found nowhere must be caught before the conversion to size_t, which would
  // make it a huge index.
  if (server < 0 || !app_.m_GlobalStatus) return {};
  return app_.m_GlobalStatus->GetServerName(size_t(server));
}

void ClusterMapModel::SetUp() {
  server_ = app_.m_CurrentServer;
  entries_.clear();
  members_.clear();
  if (!app_.m_GlobalStatus) return;
  for (const ControllerListEntry &e : app_.m_GlobalStatus->GetControllers(size_t(server_))) {
    if (e.GetFirmwareMajor() <= kLastFirmwareWithoutClusters) continue;
    const std::optional<ClusterMapData> map = Read(e.controller);
    // A failed read and a map of one member or none both keep the controller off the list.
    if (map && map->count > 1) entries_.push_back({EntryText(e.controller, e.model.data()), e.controller});
  }
  if (!entries_.empty()) Load(entries_.front().controller);
}

bool ClusterMapModel::Load(int controller) {
  // Cleared before the read, so that a failure does not leave the previous controller's members on
  // show.
  members_.clear();
  const std::optional<ClusterMapData> map = Read(controller);
  if (!map || !app_.m_GlobalStatus) return false;
  const CGlobalStatus &servers = *app_.m_GlobalStatus;
  for (size_t i = 0; i < map->count; ++i) {
    ClusterMemberRecord record;
    const ClusterMapMember &member = map->members[i];
    // Runs on a match only, so a later member found nowhere keeps server -1 and zero channels.
    auto take = [&record](int server, const ControllerListEntry &e) {
      record.server = server;
      record.controller = e.controller;
      record.name = e.model.data();
      record.channels = e.channel_count;
      record.identity = e.identity;
    };
    if (i == 0) {
      // The controller asked, on the current server.
      record.server = server_;
      record.controller = controller;
      // The first member is found by controller number, not by identity; without a list entry its
      // name and channels stay empty.
      for (const ControllerListEntry &e : servers.GetControllers(size_t(server_)))
        if (e.controller == controller) {
          take(server_, e);
          break;
        }
    } else {
      record.identity = member.identity;
      bool found = false;
      // The first match in server order wins. The inner break leaves one loop only, so found has
      // to end the outer one.
      for (size_t s = 0; s < servers.GetServerCount() && !found; ++s)
        for (const ControllerListEntry &e : servers.GetControllers(s))
          if (e.identity == member.identity) {
            take(int(s), e);
            found = true;
            break;
          }
    }
    record.kept = member.kept;
    record.links = member.links;
    members_.push_back(record);
  }
  return true;
}

ClusterDrawing LayOutClusterMap(const std::vector<ClusterMemberRecord> &members, int width, int height,
                                int line_height, int char_width) {
  ClusterDrawing drawing;
  // A box is width + 20 wide, which leaves 14 between neighbours: with a picture 100 wide, the
  // first box spans 10 to 130 and the next starts at 144.
  const int step = width + 34;
  for (size_t p = 0; p < members.size(); ++p) {
    const int left = int(p) * step;
    ClusterMemberShape shape;
    shape.box = {10 + left, 15, width + 20, height + 60};
    shape.server_band = {shape.box.x, shape.box.y, shape.box.width, 3 * line_height};
    shape.picture = {20 + left, 60};
    shape.label_band = {shape.picture.x, 60 - 2 * line_height, width, 2 * line_height};
    const uint32_t channels = std::min(members[p].channels, kMostDrawnChannels);
    for (uint32_t k = 0; k < channels; ++k) {
      // The marker's middle is at left + 35 + 30 * k, the same x the bus lines use below; change
      // both together.
      const ClusterRect marker{left + 31 + 30 * int(k), height + 55, 8, 4};
      shape.markers.push_back(marker);
      shape.marker_texts.push_back(
          {marker.x, height + 56 - 3 * line_height / 2, 3 * char_width, 2 * line_height});
    }
    drawing.members.push_back(shape);
  }
  if (members.empty()) return drawing;
  const int top = height + 58;
  // Capped at 8, the length of both links and kBusColours.
  const uint32_t first_channels = std::min<uint32_t>(members[0].channels, kClusterLinks);
  int drawn = 0;
  for (uint32_t b = 0; b < first_channels; ++b) {
    if (members[0].links[b] == kNoLink) continue;
    ClusterBus bus;
    bus.channel = int(b);
    bus.rgb = kBusColours[b];
    const ClusterPoint start{35 + 30 * int(b), top};
    // drawn counts only the buses that exist, so levels have no gaps: with links on channels 0 and
    // 2 alone, they run at height + 100 and height + 110.
    const int y = height + 100 + 10 * drawn++;
    bus.lines.push_back({start, {start.x, y}});
    for (size_t m = 0; m < members.size(); ++m) {
      const uint8_t d = members[m].links[b];
      // A member found on no server has zero channels, so it gets a box but no bus line.
      if (d == kNoLink || d >= members[m].channels) continue; // no such channel on that member
      const int xm = step * int(m) + 35 + 30 * d;
      bus.dots.push_back({start.x, y});
      bus.dots.push_back({xm, y});
      bus.lines.push_back({{start.x, y}, {xm, y}});
      bus.lines.push_back({{xm, y}, {xm, top}});
    }
    drawing.buses.push_back(bus);
  }
  return drawing;
}

} // namespace host
