// The automatic configuration on fixture controllers: an engine started
// through the engine tests' fake port on a set of disks, a rules file in a
// private folder, and a short text form of a parsed rule.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "clients/san/files/auto_configurator.h"
#include "tests/clients/san_engine_tests/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace autotest {

// The groups of a parsed rule: "G8*2:R5 WT 16,100MB R0 WB 8 ; 1S" (G for a
// group that opens a block, *m for a span multiplier).
inline std::string DescribeGroups(const san::CAutoConfigurator &configurator) {
  static const char *const kRaid[] = {"?", "R0", "R1", "R3", "R5", "R0+1", "JBOD"};
  std::string out;
  for (const san::AutoGroupRule &group : configurator.Groups()) {
    if (group.kind == san::kAutoUnused) continue;
    if (!out.empty()) out += " ; ";
    if (group.kind == san::kAutoSpareGroup) {
      out += (group.group_start ? "G" : "") + std::to_string(group.drive_count) + "S";
      continue;
    }
    out += (group.group_start ? "G" : "") + std::to_string(group.drive_count);
    if (group.span_multiplier != 1) out += "*" + std::to_string(group.span_multiplier);
    out += ":";
    bool first = true;
    for (const san::AutoDriveRule &drive : group.drives) {
      if (!drive.defined) continue;
      out += first ? "" : ",";
      first = false;
      if (drive.size_given) out += std::to_string(drive.size_mb) + "MB ";
      out += std::string(kRaid[drive.raid_kind < 7 ? drive.raid_kind : 0]) +
             (drive.cache_policy == san::kAutoWriteBack ? " WB " : " WT ") + std::to_string(drive.stripe_kb);
    }
  }
  return out;
}

class AutoConfigTest : public enginetest::EngineTest {
protected:
  kivtest::TempDir dir{"autoconfig-"};

  san::AutoConfigSetup Setup(bool span = false) {
    san::AutoConfigSetup setup;
    setup.rules_file = san::AutoConfigRulesPath(dir.path());
    setup.span_enabled = span;
    return setup;
  }
  // A configurator for this engine with the usable disks set.
  san::CAutoConfigurator Make(uint32_t available = 64, bool span = false) {
    san::CAutoConfigurator configurator(*engine, Setup(span));
    configurator.AvailableDisks() = available;
    return configurator;
  }
  // Starts the engine on a controller with these limits and disks.
  void StartController(const san::EngineLimits &limits, const std::map<uint16_t, san::DeviceRecord> &disks) {
    ASSERT_EQ(Start(limits, disks), 0);
  }
};

} // namespace autotest
