// What the simulated host's controllers hold, read through its control
// socket's "status" request (the JSON kivsimctl's status is printed from):
// each controller's logical drives with their members, member_start and
// member_blocks, its hot spares and its devices' states; and the journal of
// the commands the controllers ran. Both clients' interference tests read
// the controllers through it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivtest::interference {

// A device address: channel, target, LUN.
using Address = std::array<int, 3>;

// One logical drive as the controller holds it. Its state, operation and
// initialisation move by themselves (a rebuild, a background
// initialisation) and are kept apart from what a write changes.
struct LogicalDrive {
  int number = 0;
  int raid = 0; // the controller's RAID code
  std::vector<Address> members;
  uint64_t member_start = 0;  // blocks, on each member
  uint64_t member_blocks = 0; // blocks used on each member
  uint64_t blocks = 0;        // the drive's size
  std::string state;          // "online", "critical", "offline"
  // Equal as a configuration: number, RAID code, members, start and size.
  bool SameConfiguration(const LogicalDrive &other) const;
};

// One controller's configuration and devices.
struct Holding {
  std::vector<LogicalDrive> drives; // in the controller's order
  std::vector<Address> spares;
  std::map<Address, std::string> device_states; // "online", "dead", "hot_spare", ...
  // The logical drive of number, or null.
  const LogicalDrive *Drive(int number) const;
  bool IsSpare(const Address &a) const;
  // The logical drive that has a as a member, or null.
  const LogicalDrive *DriveWithMember(const Address &a) const;
  // Equal as a configuration: the same drives (SameConfiguration) and spares.
  bool SameConfiguration(const Holding &other) const;
};

// Every controller's holding, by controller id ("pci0", "san0a", ...).
using Holdings = std::map<std::string, Holding>;

// The simulated host's holdings through its control socket at path;
// nullopt when it does not answer or the answer is malformed.
std::optional<Holdings> ReadHoldings(const std::string &control_socket);

// One command a controller ran, from the journal.
struct JournalEntry {
  uint64_t seq = 0;
  std::string where;              // "/dev/rd/c0d0 #0", "/dev/sg1"
  std::string kind;               // "mailbox" or "cdb"
  std::vector<uint8_t> bytes;     // the command block (the first 32 bytes)
  uint32_t status = 0;            // 0 done, else as the platform layer packs it
  std::string why;                // a refusal's reason, when the controller gave one
  // The new-interface sub-opcode of a mailbox (opcode 0x20), else -1.
  int SubOpcode() const;
  // The controller's own 16-bit status of a refused command (bit 15 set,
  // 0x8105 when the packed status carries none); 0 when it was done.
  uint16_t ControllerStatus() const;
};
// The journal's entries after seq after_seq (the newest 100000 kept at
// most); nullopt when the host does not answer.
std::optional<std::vector<JournalEntry>> ReadJournal(const std::string &control_socket, uint64_t after_seq = 0);
// The newest entry's number (0 when none or no answer).
uint64_t JournalMark(const std::string &control_socket);

// "1:2": an address as messages show it (channel and target).
std::string AddressText(const Address &a);
// "LD0 raid 5 [0:0 0:1 0:2] start 0 size 2048/6144 online; spares [1:0]":
// a holding as failure messages show it.
std::string Describe(const Holding &h);
// The drives and spares in which a and b differ, one line each ("" equal).
std::string Difference(const Holding &a, const Holding &b);

} // namespace kivtest::interference
