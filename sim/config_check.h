// The rules every configuration read from a file keeps, a scenario's or a
// state file's, checked while it is read so that a refusal names the entry
// (its JSON path) and nothing of the file is used.
#pragma once

#include "sim/json_reader.h"
#include "sim/model.h"

#include <optional>
#include <set>
#include <vector>

namespace sim {

class ConfigurationCheck {
public:
  // u: the unit whose devices the configuration names.
  explicit ConfigurationCheck(Unit &u) : unit_(u) {}

  // The number of the logical drive at r ("number", or fallback when it
  // has none; without a fallback it is required): 0-31 and not taken by an
  // earlier drive.
  uint16_t number(const JsonReader &r, std::optional<uint16_t> fallback = std::nullopt);
  // The device at r, which the configuration uses as a member or hot spare:
  // a disk of the unit.
  const Device &disk(const JsonReader &r, Address a);
  // The device at r as a member of a logical drive: a disk of the unit
  // that holds blocks (a drive on 0 blocks would hold nothing).
  const Device &member(const JsonReader &r, Address a);
  // A drive whose members were read from the list at members: at least one,
  // none named twice, and on no blocks that an earlier drive uses.
  void drive(const JsonReader &members, const LogicalDrive &d);
  // A hot spare read at r: a disk, named once, and a member of no drive.
  void spare(const JsonReader &r, Address a);

private:
  Unit &unit_;
  std::set<uint16_t> numbers_;
  std::vector<LogicalDrive> drives_;
  std::set<Address> spares_;
};

} // namespace sim
