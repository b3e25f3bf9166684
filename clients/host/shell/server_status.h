// What kiv2cl knows of one server of the Global Status view: its state,
// operating-system name, controllers (ControllerListEntry, in display
// order with dual-active pairs side by side), the two family summaries
// and one activity entry per controller number. A probe fills a record
// through a connection of its own that never signs on.
#pragma once

#include <array>
#include <cstdint>
#include <netinet/in.h>
#include <span>
#include <string>

#include "clients/common/engine/controller_activity.h"
#include "clients/host/link/controller_list_entry.h"

namespace host {

class CServerConnection;
struct CClientApp;

// Controllers a record holds; later ones on the server are not asked for.
inline constexpr size_t kMaxServerControllers = 48;
// The longest operating-system name a record keeps.
inline constexpr size_t kMaxOsNameLength = 31;

// ServerOsNames: the name of an older server's operating-system code
// (byte 9 of its controller list); "" for codes without a name or past
// the table.
const char *ServerOsName(uint8_t code);

// The family summaries' labels by label index: 0 array controllers (type
// codes below 128), 1 host adapters (bit 7 set).
inline constexpr std::array<const char *, 2> kFamilyLabels = {"QRCs ", "HBAs "};

// Partner flags of a dual-active controller.
inline constexpr uint8_t kPartnerNumberMask = 0x3F;
inline constexpr uint8_t kPairFirst = 0x80;
inline constexpr uint8_t kPairSecond = 0x40;
inline constexpr uint8_t kPairUnmatched = kPairFirst | kPairSecond;

struct CServerStatus {
  static constexpr int kOnline = 0;
  static constexpr int kConnecting = 1;
  static constexpr int kOffline = 2;
  // The address of a host text that does not resolve.
  static constexpr uint32_t kUnresolved = 0xFFFFFFFF;

  uint32_t address = 0; // IPv4, network byte order
  int state = kOffline;
  int selected = 0; // 1 while the tile is in the selection
  // Per family: kind = the highest kind of its controllers, controller =
  // its count, type_code = its label index.
  std::array<ControllerListEntry, 2> summaries{};
  std::array<ControllerListEntry, kMaxServerControllers> entries{};
  int count = 0;          // valid entries
  uint8_t login_index = 0; // the application's remembered sign-on pair
  // By controller number; a new entry reads its long-operation state first.
  std::array<common::CControllerActivity, kMaxServerControllers> activity{};
  std::string os_name; // at most kMaxOsNameLength; empty when offline
  int64_t last_event_time = 0; // seconds since 1970; 0: no silence report pending
  sockaddr_in event_sender{};  // of the first event since last_event_time was 0
  // The server group's host text the record was made for: its name where
  // the text resolved to no address.
  std::string entry;

  // CopyFrom: every field but the event sender.
  void CopyFrom(const CServerStatus &other);
  // MergeProbeFields: what a probe finds (state, operating-system name,
  // summaries, entries and count); the selection, sign-on pair, activity
  // and pending event a late probe knows nothing of stay.
  void MergeProbeFields(const CServerStatus &probed);

  // LoadControllers: the entries from a controller-list reply (count at
  // byte 8, one word per controller from byte 16; a count beyond the
  // words the reply holds is cut to them) by one controller report per
  // controller over a copy of link (which shares its socket and leaves the
  // reply in link's buffer alone). Reports that fail and controllers of
  // type codes 98-109 are left out; the first 48 others are kept and no
  // further ones asked. Pairs dual-active partners and sets the summaries.
  // False when the link went away before every listed controller was asked.
  bool LoadControllers(std::span<const uint8_t> reply, const CServerConnection &link);
  // UpdateSummaries: each family's kind becomes the highest of its entries.
  void UpdateSummaries();
  // Probe: asks the server over a connection of its own (app's data port;
  // the wait cursor only on the user-interface thread) for its
  // information, else its controller list, and its controllers. Returns 1
  // when it answered (state online); else 0 with the state offline and no
  // operating-system name (address 0 or unresolved, no connection, or
  // neither request answered).
  int Probe(CClientApp &app);
};

// PairControllers: puts each dual-active entry's partner (the first later
// entry that names it back) right after it with the flags 0x80 | partner
// and 0x40 | partner; unmatched ones keep 0xC0 | partner.
void PairControllers(std::span<ControllerListEntry> entries);

} // namespace host
