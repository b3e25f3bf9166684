// The cluster map of a controller that belongs to a controller cluster:
// the map's members (the controller asked first) matched to the
// controllers of the servers the client knows, and the drawing's geometry
// (member boxes, channel markers, the buses that join channels of the
// members). Plain code; CClusterMapDlg (cluster_map_dlg.h) shows it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

struct CClientApp;

// The map's layout (260 bytes): byte 0 the member count, then 64-byte
// member entries from byte 4: bytes 0-15 the identity, byte 16 kept,
// bytes 17-24 the links (the member's channel on the bus of channel b of
// the first member; 255 none).
inline constexpr size_t kClusterMapSize = 260;
inline constexpr size_t kClusterMembers = 4;
inline constexpr size_t kClusterLinks = 8;
inline constexpr uint8_t kNoLink = 255;

struct ClusterMapMember {
  std::array<uint8_t, 16> identity{};
  uint8_t kept = 0;
  std::array<uint8_t, kClusterLinks> links{};
};

struct ClusterMapData {
  size_t count = 0; // members in use (at most 4)
  std::array<ClusterMapMember, kClusterMembers> members{};
};

// ParseClusterMap: the map from its bytes; none when fewer than 260 came
// (the length is checked before any entry is read).
std::optional<ClusterMapData> ParseClusterMap(std::span<const uint8_t> bytes);

// A member as the dialog shows it: where it was found among the known
// servers (server -1: on none, so no server name and no controller text)
// and what that controller's record says.
struct ClusterMemberRecord {
  int server = -1;
  int controller = 0;
  std::string name; // the controller's model text
  uint32_t channels = 0;
  std::array<uint8_t, 16> identity{};
  uint8_t kept = 0;
  std::array<uint8_t, kClusterLinks> links{};
};

// An entry of the "Cluster Controller List:" box.
struct ClusterEntry {
  std::string text; // "C%d (%s)"
  int controller = 0;
};

class ClusterMapModel {
public:
  explicit ClusterMapModel(CClientApp &app);

  // SetUp: one entry for each controller of the current server whose
  // firmware major number is above 5 and whose cluster map names more
  // than one member; then loads the first entry's map (nothing without
  // entries). The server index is the one current now.
  void SetUp();
  // Load: the members of controller's map. False (no members) when the
  // map cannot be read: GetClusterMap's -1 for a user who is not an
  // administrator, or the server's status.
  bool Load(int controller);

  const std::vector<ClusterEntry> &Entries() const { return entries_; }
  const std::vector<ClusterMemberRecord> &Members() const { return members_; }
  int Server() const { return server_; }
  // The server's name as the status view records it; "" for -1.
  std::string ServerName(int server) const;

private:
  // The map of controller, read through the connection; none on failure.
  std::optional<ClusterMapData> Read(int controller);

  CClientApp &app_;
  int server_ = 0;
  std::vector<ClusterEntry> entries_;
  std::vector<ClusterMemberRecord> members_;
};

// ---- Drawing geometry (W x H is the controller picture's size).

struct ClusterRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ClusterRect &) const = default;
};
struct ClusterPoint {
  int x = 0, y = 0;
  bool operator==(const ClusterPoint &) const = default;
};

struct ClusterMemberShape {
  ClusterRect box;          // silver, framed black
  ClusterRect server_band;  // the server name, centred (three text lines)
  ClusterPoint picture;     // the controller picture's top-left corner
  ClusterRect label_band;   // "C%d (%s)" centred over the picture (two lines)
  std::vector<ClusterRect> markers;      // yellow 8 x 4, one a channel
  std::vector<ClusterRect> marker_texts; // "ch%d" above each
};

// A bus: a 2-pixel line in its colour from the first member's channel
// down to its level, then across to each joined member's channel and up;
// a dot of radius 3 at each end of a crossing.
struct ClusterBus {
  int channel = 0;   // of the first member
  uint32_t rgb = 0;  // 0xRRGGBB
  std::vector<std::pair<ClusterPoint, ClusterPoint>> lines;
  std::vector<ClusterPoint> dots;
};

// The bus colours by channel of the first member: blue, magenta, purple,
// red, then four of this client's own for channels 4-7.
inline constexpr std::array<uint32_t, kClusterLinks> kBusColours = {
    0x0000FF, 0xFF00FF, 0x800080, 0xFF0000, 0x008000, 0x008080, 0xFF8000, 0x804000};

struct ClusterDrawing {
  std::vector<ClusterMemberShape> members;
  std::vector<ClusterBus> buses;
};

// LayOutClusterMap: the shapes of members drawn with a picture of
// width x height and text lines of line_height (char_width the widest
// character). A link of 255 is no bus; a link to a channel the member
// does not have is not drawn.
ClusterDrawing LayOutClusterMap(const std::vector<ClusterMemberRecord> &members, int width, int height,
                                int line_height, int char_width);

} // namespace host
