// What the client knows of one server of the Global Status view: its probe
// state, operating system and controllers (CServerStatus, with one
// ControllerEntry per controller), and the load that fills the controller
// lists from a controller-list reply over a connection of the caller's.
#pragma once

#include <array>
#include <cstdint>
#include <netinet/in.h>
#include <span>
#include <string>

#include "clients/san/controller_activity.h"

namespace san {

class CServerConnection;

inline constexpr int kMaxControllerEntries = 256;

// Probe states (ServerStateColors index them).
inline constexpr uint32_t kProbeOnline = 0;
inline constexpr uint32_t kProbePending = 1;
inline constexpr uint32_t kProbeOffline = 2;
inline constexpr uint32_t kProbeUnknown = 3; // drawn, never set

// A controller kind (CServerConnection::GetControllerEntryKind) and the
// summary kind of a class without controllers.
inline constexpr uint32_t kNoControllerKind = 3;
// partner of a controller without one.
inline constexpr uint32_t kNoPartner = 0xFFFF;
// pairRole of the display list.
inline constexpr uint32_t kPairFirst = 128;
inline constexpr uint32_t kPairSecond = 64;

// One controller as the views show it; a new entry has every field 0.
struct ControllerEntry {
  uint32_t kind = 0;     // health: 0 healthy, 1 another state bit, 2 bit 16; a summary: the worst, 3 none
  uint8_t number = 0;    // the controller number on its server (a summary: the count)
  uint8_t typeCode = 0;  // byte 109 of the controller information (a summary: the class)
  uint8_t infoByte = 0;  // byte 114 of the controller information
  char name[17] = {};    // the model name
  uint32_t infoWord = 0; // byte 115 of the controller information
  uint32_t inFamily = 0; // 1 for type codes 98-109
  uint32_t partner = 0;  // the partner's number, kNoPartner for none
  uint32_t pairRole = 0; // kPairFirst, kPairSecond, 0 single
  uint32_t placed = 0;   // work flag of the pairing
};

// DeviceClassNames: class 0 the array controllers, class 1 host adapters.
inline constexpr std::array<const char *, 2> DeviceClassNames = {"QRCs ", "HBAs "};
// ServerOsNames: the operating-system code byte of a controller-list reply;
// "" for codes without a name and codes past the table.
const char *ServerOsName(uint8_t code);
// ServerStateColors: RGB of each probe state.
inline constexpr std::array<uint32_t, 4> ServerStateColors = {0x00FF00, 0xFFFF00, 0xFF0000, 0x0000FF};

// How an edition names controllers: edition 1 names type code 104 by the
// first 8 characters of its product title.
struct ControllerNaming {
  int edition = 0;
  std::string product_title;
};

class CServerStatus {
public:
  // A record of address, offline, with empty lists and summaries.
  explicit CServerStatus(uint32_t address = 0);

  // LoadControllers: fills both controller lists, the counts and the
  // summaries from a controller-list-shaped reply (count at byte 8, one
  // word per controller from byte 16; a reply shorter than the count says
  // counts only the words it holds), asking each controller's information
  // over a copy of link (so link's buffer, which may hold the reply, stays
  // intact). A controller whose information request fails stays out of
  // the family and the display list. Touches no window.
  void LoadControllers(std::span<const uint8_t> reply, const CServerConnection &link,
                       const ControllerNaming &naming);
  // UpdateSummary: class 0's kind from the display list.
  void UpdateSummary();
  // MergeProbeFields: what a probe finds (state, operating system, lists,
  // counts, summaries) from a probe's record; the selection, sign-on pair,
  // activity and event arrival gathered meanwhile stay.
  void MergeProbeFields(const CServerStatus &probed);

  uint32_t address = 0; // IPv4, network byte order; identifies the record
  uint32_t probeState = kProbeOffline;
  uint32_t selected = 0;
  std::array<ControllerEntry, 2> classSummary{};
  std::array<ControllerEntry, kMaxControllerEntries> reported{};
  std::array<ControllerEntry, kMaxControllerEntries> display{};
  uint32_t familyCount = 0;
  uint32_t reportedCount = 0;
  uint32_t displayCount = 0;
  uint8_t loginIndex = 0;
  std::array<CControllerActivity, kMaxControllerEntries> activity{};
  std::string osName; // at most 31 characters; empty when offline
  uint32_t lastEventTime = 0;
  sockaddr_in lastEventPeer{};
  uint8_t familyTally = 0;
  // The server group's host text the record was made for: its name where
  // the text resolved to no address.
  std::string entry;
};

// The longest operating-system name a record keeps.
inline constexpr size_t kMaxOsNameLength = 31;

} // namespace san
