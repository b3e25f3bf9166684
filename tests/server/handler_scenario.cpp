/*
 * Builds the JSON description of the simulated host that the tests start from. An internal
 * controller, pci0, carries its own devices and configuration, while two external controllers name
 * a shared pair, san0, whose entry holds theirs. Devices are addressed as channel and target, and
 * the same addresses recur in drive members, hot spares and the enclosure, so they have to change
 * together. Tests also rely on these numbers and on which disks are spare or redundant.
 */
#include "tests/server/handler_scenario.h"

namespace kivserv::test {

using nlohmann::json;

json handler_scenario() {
  json disks = json::array();
  for (int t = 0; t < 8; ++t)
    disks.push_back({{"channel", 0}, {"target", t}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 36G"}, {"blocks", 71132960}});
  // Disk 1:0 stays out of every drive's members because the configuration lists it as the hot
  // spare.
  disks.push_back({{"channel", 1}, {"target", 0}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 36G"}, {"blocks", 71132960}});
  disks.push_back({{"channel", 0}, {"target", 9}, {"kind", "saf-te"}, {"vendor", "KIVSYS"}, {"product", "SAF-TE BAY"}});
  // Only drive 2 is a mirror: failing 0:3 starts its rebuild onto 1:0, which the long-operation
  // search test expects to find from drive 5 but not from drive 3.
  json drives = json::array({
      {{"number", 0}, {"raid", 7}, {"members", {{0, 0}}}},
      {{"number", 1}, {"raid", 7}, {"members", {{0, 1}}}},
      {{"number", 2}, {"raid", 1}, {"write_back", true}, {"members", {{0, 2}, {0, 3}}}},
      {{"number", 3}, {"raid", 7}, {"members", {{0, 4}}}},
      {{"number", 4}, {"raid", 7}, {"members", {{0, 5}}}},
      {{"number", 5}, {"raid", 0}, {"members", {{0, 6}, {0, 7}}}},
  });
  json internal = {
      {"id", "pci0"}, {"interface", "internal"}, {"type", 20}, {"firmware", {6, 0, 0, 12}},
      {"model", "KIV 2000 PCI"}, {"serial", "KP20000000000001"}, {"memory_mb", 64}, {"cache_mb", 32},
      {"pci", {{"bus", 2}, {"device", 4}, {"function", 0}, {"irq", 11}}}, {"channels", 2}, {"targets", 16},
      {"battery", {{"present", true}, {"charge", 96}}}, {"devices", disks},
      {"configuration", {{"logical_drives", drives}, {"hot_spares", {{1, 0}}}}},
      {"enclosures", {{{"channel", 0}, {"target", 9}, {"fans", 2}, {"supplies", 1}, {"sensors", 1}, {"slots", 6}}}},
      {"events", {{{"code", 392}}, {{"code", 413}}}},
  };
  // The serial's last digit is the slot plus one, so slot 0 ends in 1 and slot 1 in 2; this holds
  // for slots 0 to 8.
  auto external = [](const char *id, int slot, json paths) {
    return json{{"id", id}, {"interface", "external"}, {"type", 100}, {"firmware", {7, 0, 0, 0}},
                {"model", "KIV SAN 100"}, {"serial", std::string("KS1000000000000") + char('1' + slot)},
                {"memory_mb", 512}, {"cache_mb", 256}, {"host_ports", 2}, {"vendor", "KIVSYS"},
                {"product", "KIV SAN 100"}, {"pair", "san0"}, {"slot", slot}, {"paths", paths}};
  };
  // Disks 0:0 to 0:2 form the RAID 5 drive, so failing 0:1 starts a rebuild onto 1:0. Disk 0:3 is
  // in no drive, so a test can fail it without disturbing one.
  json pair_disks = json::array();
  for (int t = 0; t < 4; ++t)
    pair_disks.push_back({{"channel", 0}, {"target", t}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 73G"}, {"blocks", 143374744}});
  pair_disks.push_back({{"channel", 1}, {"target", 0}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 73G"}, {"blocks", 143374744}});
  return {
      {"time_scale", 0},
      {"discovery_ms", 50},
      {"vendor_list", {"KIVSYS"}},
      {"controllers",
       {internal, external("san0a", 0, {{{"sg", "sg0"}, {"host", 1}, {"channel", 0}, {"target", 0}, {"lun", 0}}}),
        external("san0b", 1, {{{"sg", "sg1"}, {"host", 1}, {"channel", 0}, {"target", 1}, {"lun", 0}}})}},
      {"pairs",
       {{{"id", "san0"},
         {"node_names", {"50:0A:C0:DE:00:00:10:00", "50:0A:C0:DE:00:00:10:01"}},
         {"channels", 2},
         {"targets", 16},
         {"battery", {{"present", true}}},
         {"devices", pair_disks},
         {"configuration",
          {{"logical_drives", {{{"number", 0}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}}}}},
           {"hot_spares", {{1, 0}}}}}}}},
  };
}

} // namespace kivserv::test
