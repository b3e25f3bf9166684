/*
 * Asks a control socket for JSON and turns the answers into plain values that tests compare and
 * print. A status answer becomes a map of holdings, each copied from the unit its controller
 * names; a journal answer becomes the entries after a given sequence number. Take JournalMark
 * before an operation and pass it to ReadJournal afterwards to see just what was recorded in
 * between. Comparing and describing holdings works on those values alone and sends no further
 * request.
 */
#include "tests/support/controller_holding.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/support/unix_line.h"

namespace kivtest::interference {

using nlohmann::json;

bool LogicalDrive::SameConfiguration(const LogicalDrive &other) const {
  // Members compare in order, so [0:0 0:1] and [0:1 0:0] are different configurations.
  return number == other.number && raid == other.raid && members == other.members &&
         member_start == other.member_start && member_blocks == other.member_blocks && blocks == other.blocks;
}

// The pointer leads into drives, so it dangles once that vector changes or the holding goes away.
const LogicalDrive *Holding::Drive(int number) const {
  for (const LogicalDrive &d : drives)
    if (d.number == number) return &d;
  return nullptr;
}

bool Holding::IsSpare(const Address &a) const { return std::find(spares.begin(), spares.end(), a) != spares.end(); }

const LogicalDrive *Holding::DriveWithMember(const Address &a) const {
  for (const LogicalDrive &d : drives)
    if (std::find(d.members.begin(), d.members.end(), a) != d.members.end()) return &d;
  return nullptr;
}

bool Holding::SameConfiguration(const Holding &other) const {
  // With equal counts and numbers that are unique within a holding, looking up one side's drives
  // in the other is enough; the order of drives plays no part.
  if (drives.size() != other.drives.size()) return false;
  for (const LogicalDrive &d : drives) {
    const LogicalDrive *o = other.Drive(d.number);
    if (!o || !d.SameConfiguration(*o)) return false;
  }
  // Sorted copies make the order of spares irrelevant while a spare listed twice still counts
  // twice.
  std::vector<Address> a = spares, b = other.spares;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

namespace {

// Folds a silent socket, text that is not JSON, a non-object and an answer with an "error" key
// into one nullopt, so callers only check for the keys they need.
std::optional<json> Ask(const std::string &socket, const json &request) {
  const auto said = kivtest::unix_request_line(socket, request.dump());
  if (!said) return std::nullopt;
  // The false turns parse exceptions off; bad text comes back as a discarded value, tested next.
  json answer = json::parse(*said, nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || answer.contains("error")) return std::nullopt;
  return answer;
}

bool ReadAddress(const json &j, Address &a) {
  if (!j.is_array() || j.size() < 2) return false;
  // A missing third number reads as 0: [1, 2] becomes {1, 2, 0}.
  for (size_t i = 0; i < 3; ++i) a[i] = i < j.size() && j[i].is_number_integer() ? j[i].get<int>() : 0;
  return true;
}

std::string Text(const LogicalDrive &d) {
  std::string out = "LD" + std::to_string(d.number) + " raid " + std::to_string(d.raid) + " [";
  for (size_t i = 0; i < d.members.size(); ++i) out += (i ? " " : "") + AddressText(d.members[i]);
  return out + "] start " + std::to_string(d.member_start) + " size " + std::to_string(d.member_blocks) + "/" +
         std::to_string(d.blocks) + " " + d.state;
}

// Takes its argument by value to sort it without touching the caller's holding. Difference
// compares these texts, so spares in another order must give the same one.
std::string SpareText(std::vector<Address> spares) {
  std::sort(spares.begin(), spares.end());
  std::string out = "spares [";
  for (size_t i = 0; i < spares.size(); ++i) out += (i ? " " : "") + AddressText(spares[i]);
  return out + "]";
}

} // namespace

std::optional<Holdings> ReadHoldings(const std::string &control_socket) {
  const std::optional<json> status = Ask(control_socket, {{"cmd", "status"}});
  if (!status || !status->contains("controllers") || !status->contains("units")) return std::nullopt;
  try {
    std::map<std::string, Holding> by_unit;
    for (const json &u : (*status)["units"]) {
      Holding h;
      for (const json &d : u["devices"]) {
        Address a;
        // A device with an unreadable address is merely left out, while a bad member or spare
        // address below rejects the whole answer.
        if (ReadAddress(d["address"], a)) h.device_states[a] = d["state"].get<std::string>();
      }
      for (const json &d : u["logical_drives"]) {
        LogicalDrive ld;
        ld.number = d["number"].get<int>();
        ld.raid = d["raid"].get<int>();
        for (const json &m : d["members"]) {
          Address a;
          if (!ReadAddress(m, a)) return std::nullopt;
          ld.members.push_back(a);
        }
        ld.member_start = d["member_start"].get<uint64_t>();
        ld.member_blocks = d["member_blocks"].get<uint64_t>();
        ld.blocks = d["blocks"].get<uint64_t>();
        ld.state = d["state"].get<std::string>();
        h.drives.push_back(ld);
      }
      for (const json &s : u["hot_spares"]) {
        Address a;
        if (!ReadAddress(s, a)) return std::nullopt;
        h.spares.push_back(a);
      }
      // Units are collected first because controllers refer to them by id.
      by_unit[u["id"].get<std::string>()] = std::move(h);
    }
    Holdings holdings;
    for (const json &c : (*status)["controllers"]) {
      const auto unit = by_unit.find(c["unit"].get<std::string>());
      // Controllers that name the same unit each get their own copy of its holding; one whose unit
      // is not listed gets no entry.
      if (unit != by_unit.end()) holdings[c["id"].get<std::string>()] = unit->second;
    }
    return holdings;
  } catch (const json::exception &) {
    // get() throws when a value has the wrong JSON type; the partly built maps are dropped.
    return std::nullopt;
  }
}

int JournalEntry::SubOpcode() const {
  constexpr size_t kOpcode = 2, kSubOpcode = 21;
  // The size test comes before the indexing, so a block of 21 bytes or fewer gives -1.
  if (kind != "mailbox" || bytes.size() <= kSubOpcode || bytes[kOpcode] != 0x20) return -1;
  return bytes[kSubOpcode];
}

uint16_t JournalEntry::ControllerStatus() const {
  if (status == 0) return 0;
  // Keeps the low 16 bits: 0x00018003 gives 0x8003. 0x00010000 would give 0, which means done, so
  // 0x8105 stands in and a refusal never looks like success.
  return uint16_t(status) ? uint16_t(status) : uint16_t(0x8105);
}

std::optional<std::vector<JournalEntry>> ReadJournal(const std::string &control_socket, uint64_t after_seq) {
  const std::optional<json> journal = Ask(control_socket, {{"cmd", "journal"}, {"last", 100000}});
  if (!journal || !journal->contains("entries")) return std::nullopt;
  std::vector<JournalEntry> entries;
  try {
    for (const json &e : (*journal)["entries"]) {
      JournalEntry entry;
      entry.seq = e["seq"].get<uint64_t>();
      // Strictly greater, so the entry that JournalMark returned is itself left out.
      if (entry.seq <= after_seq) continue;
      entry.where = e["where"].get<std::string>();
      entry.kind = e["kind"].get<std::string>();
      const std::string hex = e["bytes"].get<std::string>();
      // Two digits and one separator per byte: "20 0a ff" is read at offsets 0, 3 and 6.
      for (size_t at = 0; at + 2 <= hex.size(); at += 3)
        entry.bytes.push_back(uint8_t(std::stoul(hex.substr(at, 2), nullptr, 16)));
      entry.status = uint32_t(std::stoul(e["status"].get<std::string>(), nullptr, 16));
      if (e.contains("why")) entry.why = e["why"].get<std::string>();
      entries.push_back(std::move(entry));
    }
  } catch (const std::exception &) {
    // Catches std::exception, not just the JSON one, because std::stoul throws its own types on
    // text that is no number or too large.
    return std::nullopt;
  }
  return entries;
}

uint64_t JournalMark(const std::string &control_socket) {
  const std::optional<json> journal = Ask(control_socket, {{"cmd", "journal"}, {"last", 1}});
  // 0 works as a mark too: ReadJournal then returns every entry numbered from 1 up.
  if (!journal || !journal->contains("entries") || (*journal)["entries"].empty()) return 0;
  return (*journal)["entries"].back()["seq"].get<uint64_t>();
}

std::string AddressText(const Address &a) { return std::to_string(a[0]) + ":" + std::to_string(a[1]); }

std::string Describe(const Holding &h) {
  std::string out;
  for (const LogicalDrive &d : h.drives) out += Text(d) + "; ";
  return out + SpareText(h.spares);
}

// Lines with "-" come from a and those with "+" from b; a drive held by both but configured
// differently gets one of each. The state appears in the text but never causes a line.
std::string Difference(const Holding &a, const Holding &b) {
  std::string out;
  for (const LogicalDrive &d : a.drives) {
    const LogicalDrive *o = b.Drive(d.number);
    if (!o) out += "- " + Text(d) + "\n";
    else if (!d.SameConfiguration(*o)) out += "- " + Text(d) + "\n+ " + Text(*o) + "\n";
  }
  for (const LogicalDrive &d : b.drives)
    if (!a.Drive(d.number)) out += "+ " + Text(d) + "\n";
  const std::string sa = SpareText(a.spares), sb = SpareText(b.spares);
  if (sa != sb) out += "- " + sa + "\n+ " + sb + "\n";
  return out;
}

} // namespace kivtest::interference
