/*
 * Refuses a configuration at the first entry that breaks a rule, by calling fail on the reader of
 * that entry. Accepted numbers, drives and spares are remembered, and later entries are compared
 * with them. A spare is compared only with the drives kept so far, so the drives must be passed in
 * before the spares.
 */
#include "sim/config_check.h"
#include "sim/cod_config.h"

#include <algorithm>

namespace sim {

uint16_t ConfigurationCheck::number(const JsonReader &r, std::optional<uint16_t> fallback) {
  const bool given = r.has("number") || !fallback;
  const uint16_t value = given ? uint16_t(r.at("number").integer(0, kLogicalDriveNumbers - 1)) : *fallback;
  // Only a fallback needs this test, because a given number was bounded when it was read: a
  // fallback of 31 passes and 32 fails.
  if (!given && value >= kLogicalDriveNumbers) r.fail("needs a \"number\" (0-31)");
  if (!numbers_.insert(value).second) (given ? r.at("number") : r).fail("a second logical drive with this number");
  return value;
}

const Device &ConfigurationCheck::disk(const JsonReader &r, Address a) {
  const Device *dev = unit_.device(a);
  if (!dev || dev->kind != DeviceKind::Disk) r.fail("no disk at this address");
  return *dev;
}

const Device &ConfigurationCheck::member(const JsonReader &r, Address a) {
  const Device &dev = disk(r, a);
  if (dev.blocks == 0) r.fail("a disk of 0 blocks cannot be a member");
  return dev;
}

void ConfigurationCheck::drive(const JsonReader &members, const LogicalDrive &d) {
  if (d.members.empty()) members.fail("a logical drive needs at least one member");
  // The search stops short of m, so the later entry is blamed: for A, B, A the refusal names index
  // 2.
  for (size_t m = 0; m < d.members.size(); ++m)
    if (std::find(d.members.begin(), d.members.begin() + m, d.members[m]) != d.members.begin() + m)
      members.at(m).fail("a member listed twice");
  const std::vector<Extent> extents = driveExtents(d);
  for (const LogicalDrive &other : drives_)
    for (const Extent &o : driveExtents(other))
      for (size_t m = 0; m < extents.size(); ++m)
        if (extentsOverlap(extents[m], o))
          members.at(m).fail("a disk whose blocks logical drive " + std::to_string(other.number) + " uses");
  // Kept only once it has passed, so a drive is not compared with itself.
  drives_.push_back(d);
}

void ConfigurationCheck::spare(const JsonReader &r, Address a) {
  disk(r, a);
  if (!spares_.insert(a).second) r.fail("a hot spare listed twice");
  for (const LogicalDrive &d : drives_)
    if (std::find(d.members.begin(), d.members.end(), a) != d.members.end())
      r.fail("a hot spare that is a member of logical drive " + std::to_string(d.number));
}

} // namespace sim
