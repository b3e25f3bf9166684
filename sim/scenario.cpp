/*
 * Builds a simulated Host from a JSON scenario and refuses input that breaks its rules with a
 * ScenarioError naming the scenario. loadScenario reads the file and passes its text, path and
 * folder to parseScenario. That creates the units of pairs first, because controllers refer to
 * them by id, then the controllers, each joined to a pair's unit or given one of its own through
 * readUnit. Once all controllers exist, the units' member lists are filled, the other sg devices
 * are read, and each unit's configuration is settled. The Host owns units and controllers; the
 * links between them are plain pointers.
 */
#include "sim/scenario.h"
#include "sim/cod_config.h"
#include "sim/commands.h"
#include "sim/config_check.h"
#include "sim/old_images.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace sim {

namespace {

using nlohmann::json;

// Both limits keep channel and target indexes within the uint8_t fields of an Address. 16 channels
// is also as many target-count bytes as controllerInfoPage writes.
constexpr int kMaxChannels = 16, kMaxTargets = 128;

// Bounds the address by the unit's own channel and target counts, so those must be read first.
// With 2 channels and 16 targets, [1, 15] is accepted with LUN 0, while [2, 0] is refused.
Address readAddress(const JsonReader &r, const Unit &u) {
  if (r.arraySize() < 2 || r.arraySize() > 3) r.fail("must be [channel, target] or [channel, target, lun]");
  // A literal 0 is also a null pointer constant, so the cast makes plain that an index is meant
  // and not a key.
  Address a{uint8_t(r.at(size_t(0)).integer(0, u.channels - 1)), uint8_t(r.at(1).integer(0, u.targets - 1)), 0};
  if (r.arraySize() == 3) a.lun = uint8_t(r.at(2).integer(0, 7));
  return a;
}

// The last statement is a fail that must not return, since no state is left to give back for an
// unknown word.
uint8_t readState(const JsonReader &r) {
  std::string s = r.text(16);
  if (s == "online") return pd::kOnline;
  if (s == "dead") return pd::kDead;
  if (s == "rebuild") return pd::kRebuild;
  if (s == "hot_spare") return pd::kHotSpare;
  r.fail("must be \"online\", \"dead\", \"rebuild\" or \"hot_spare\"");
}

// Appends devices to the unit in list order, filling missing keys with defaults. Channel and
// target default to 0, so two entries that both leave out their address collide, and the second is
// refused.
void readDevices(const JsonReader &list, Unit &u) {
  std::set<Address> seen;
  for (size_t i = 0; i < list.arraySize(); ++i) {
    JsonReader r = list.at(i);
    r.object({"channel", "target", "lun", "kind", "vendor", "product", "revision", "blocks", "block_size", "state",
              "present", "parameters", "serial", "errors", "speed_mhz", "width_bits"});
    Device d;
    d.addr = Address{uint8_t(r.integer("channel", 0, u.channels - 1, 0)), uint8_t(r.integer("target", 0, u.targets - 1, 0)),
                     uint8_t(r.integer("lun", 0, 7, 0))};
    std::string kind = r.text("kind", 8, "disk");
    if (kind == "disk") d.kind = DeviceKind::Disk;
    else if (kind == "saf-te") d.kind = DeviceKind::SafTe;
    else if (kind == "ses") d.kind = DeviceKind::Ses;
    else if (kind == "tape") d.kind = DeviceKind::Tape;
    else if (kind == "cd-rom") d.kind = DeviceKind::CdRom;
    else r.at("kind").fail("must be \"disk\", \"saf-te\", \"ses\", \"tape\" or \"cd-rom\"");
    d.vendor = r.text("vendor", 8, "KIVSIM");
    d.product = r.text("product", 16, d.kind == DeviceKind::Disk ? "SIMDISK" : d.kind == DeviceKind::Tape ? "SIMTAPE"
                                      : d.kind == DeviceKind::CdRom                         ? "SIMCDROM"
                                                                                            : "SIMENCL");
    d.revision = r.text("revision", 4, "0100");
    // A disk without a size gets 71132960 blocks, about 36.4 GB at the default 512 bytes a block.
    // The other kinds default to 0 blocks.
    d.blocks = uint32_t(r.integer("blocks", 0, 0xFFFFFFFF, d.kind == DeviceKind::Disk ? 71132960 : 0));
    d.blockSize = uint32_t(r.integer("block_size", 0, 65535, 512));
    // The default passed here and for the width is the value the new Device already holds, so
    // leaving the key out changes nothing.
    d.speedMhz = uint16_t(r.integer("speed_mhz", 0, 320, d.speedMhz));
    d.widthBits = uint8_t(r.integer("width_bits", 8, 32, d.widthBits));
    // The range check alone would let values such as 12 or 24 through, so the three accepted
    // widths are tested again.
    if (d.widthBits != 8 && d.widthBits != 16 && d.widthBits != 32) r.at("width_bits").fail("must be 8, 16 or 32");
    d.state = r.has("state") ? readState(r.at("state")) : pd::kOnline;
    d.present = r.flag("present", true);
    d.serial = r.text("serial", 20, "");
    // Error counters: parity, soft, hard, miscellaneous.
    if (r.has("errors")) {
      JsonReader errors = r.at("errors");
      // Tested before the loop because the counters sit in a fixed array that the loop indexes by
      // list position. A shorter list leaves the remaining counters as they were.
      if (errors.arraySize() > d.errors.size()) errors.fail("at most 4 counters");
      for (size_t e = 0; e < errors.arraySize(); ++e) d.errors[e] = uint8_t(errors.at(e).integer(0, 255));
    }
    if (!seen.insert(d.addr).second) r.fail("a second device at this address");
    // The device's 16-byte parameter record (u16 speed at 2, width at 4).
    if (r.has("parameters")) u.stores[deviceParameterKey(d.addr)] = r.at("parameters").hexBytes(16);
    u.devices.push_back(d);
  }
}

// Works on the devices already in the unit, so it has to run after readDevices. One check object
// serves both lists, with the logical drives handled before the hot spares.
void readConfiguration(const JsonReader &r, Unit &u) {
  r.object({"logical_drives", "hot_spares"});
  ConfigurationCheck check(u);
  if (r.has("logical_drives")) {
    JsonReader list = r.at("logical_drives");
    for (size_t i = 0; i < list.arraySize(); ++i) {
      JsonReader lr = list.at(i);
      lr.object({"number", "raid", "write_back", "initialized", "members", "member_start", "member_blocks",
                 "stripe_kb", "spans"});
      LogicalDrive d;
      // The list index is capped before it is narrowed to 16 bits. Without the cap, index 65536
      // would wrap to 0 and pass for a low drive number.
      d.number = check.number(lr, uint16_t(std::min<size_t>(i, kLogicalDriveNumbers)));
      d.raid = uint8_t(lr.integer("raid", 0, 7, 5));
      if (d.raid == 2 || d.raid == 4) lr.at("raid").fail("must be 0, 1, 3, 5, 6 or 7");
      d.writeBack = lr.flag("write_back", false);
      d.initialized = lr.flag("initialized", true);
      if (lr.has("stripe_kb")) {
        const uint32_t kb = uint32_t(lr.integer("stripe_kb", 8, 1024, 64));
        // Within 8 to 1024 only the powers of two have a single bit set, which leaves exactly the
        // eight sizes named in the message. 96, for example, is 64 + 32 and is refused.
        if (!std::has_single_bit(kb)) lr.at("stripe_kb").fail("must be 8, 16, 32, 64, 128, 256, 512 or 1024");
        d.stripeCode = sizeCodeOfKb(kb);
      }
      JsonReader members = lr.at("members");
      if (members.arraySize() == 0 || members.arraySize() > 16) members.fail("must list 1 to 16 drives");
      // Starts at the largest value so that the first member's size replaces it. The list is known
      // to hold at least one member here, so the minimum comes from a real disk.
      uint32_t smallest = UINT32_MAX;
      for (size_t m = 0; m < members.arraySize(); ++m) {
        Address a = readAddress(members.at(m), u);
        smallest = std::min(smallest, check.member(members.at(m), a).blocks);
        d.members.push_back(a);
      }
      // Several logical drives may share their disks, each from its own block.
      d.memberStart = uint32_t(lr.integer("member_start", 0, smallest ? smallest - 1 : 0, 0));
      // The default and the upper limit are both what remains of the smallest member after the
      // start. With a smallest disk of 1000 blocks and a start of 200, the drive takes 800 blocks
      // of each member unless told to take fewer.
      d.memberBlocks = uint32_t(lr.integer("member_blocks", 1, smallest - d.memberStart, smallest - d.memberStart));
      // A spanned drive (RAID 10, 50): the members in equal spans, in order,
      // each span a drive of the level over its disks at the same blocks.
      if (const size_t spans = size_t(lr.integer("spans", 1, 16, 1)); spans > 1) {
        // Integer division drops a remainder, so the next test looks at the remainder before it
        // asks spanFits about the size. 8 members in 2 spans give 4 each; 6 members in 4 spans
        // leave 2 over and are refused.
        const size_t each = d.members.size() / spans;
        if (d.members.size() % spans || !spanFits(d.raid, each))
          lr.at("spans").fail("must divide the members into equal spans of the RAID level");
        // With at most 16 members and at least 2 spans, a span holds no more than 8 disks, so the
        // narrowing loses nothing.
        d.spans.assign(spans, DriveSpan{uint8_t(each), d.memberStart, d.memberBlocks});
      }
      // Runs before the drive is added, so the unit's drive list holds only the earlier drives at
      // this point.
      check.drive(members, d);
      u.config.drives.push_back(d);
    }
  }
  if (r.has("hot_spares")) {
    JsonReader list = r.at("hot_spares");
    for (size_t i = 0; i < list.arraySize(); ++i) {
      Address a = readAddress(list.at(i), u);
      check.spare(list.at(i), a);
      // The pointer is used without a test of its own, so check.spare has to come first and refuse
      // an address that has no device. The assignment also replaces the state given for this disk
      // under "devices".
      u.device(a)->state = pd::kHotSpare;
      u.config.spares.push_back(a);
    }
  }
}

// The keys of a unit, read from a standalone controller or a pair.
void readUnit(const JsonReader &r, Unit &u) {
  // The two counts come first because devices, members, spares and enclosures are all
  // range-checked against them. Devices then come before the configuration, which refers to them
  // by address. Changing this order would check addresses against the wrong limits or look for
  // disks not yet read.
  u.channels = uint8_t(r.integer("channels", 1, kMaxChannels, 2));
  u.targets = uint8_t(r.integer("targets", 1, kMaxTargets, 16));
  if (r.has("devices")) readDevices(r.at("devices"), u);
  if (r.has("configuration")) readConfiguration(r.at("configuration"), u);
  if (r.has("enclosures")) {
    JsonReader list = r.at("enclosures");
    for (size_t i = 0; i < list.arraySize(); ++i) {
      JsonReader er = list.at(i);
      er.object({"channel", "target", "fans", "supplies", "sensors", "slots", "speakers", "type_bit", "fans_failed",
                 "fans_critical", "supplies_failed", "sensors_failed", "sensors_critical", "ups", "temperature",
                 "vendor", "product", "version", "backplane_part"});
      Enclosure e;
      e.addr = Address{uint8_t(er.integer("channel", 0, u.channels - 1, 0)), uint8_t(er.integer("target", 0, u.targets - 1, 0)), 0};
      e.fans = uint8_t(er.integer("fans", 0, 16, 2));
      e.supplies = uint8_t(er.integer("supplies", 0, 16, 2));
      e.sensors = uint8_t(er.integer("sensors", 0, 16, 1));
      e.slots = uint8_t(er.integer("slots", 0, 64, 8));
      e.speakers = uint8_t(er.integer("speakers", 0, 16, 0));
      e.typeBit = er.flag("type_bit", false);
      e.fansFailed = uint8_t(er.integer("fans_failed", 0, e.fans, 0));
      // Failed and critical fans are counted separately, so the critical ones are limited to what
      // the failed ones leave. With 4 fans and 1 failed, at most 3 can be critical. The sensors
      // below follow the same rule.
      e.fansCritical = uint8_t(er.integer("fans_critical", 0, e.fans - e.fansFailed, 0));
      e.suppliesFailed = uint8_t(er.integer("supplies_failed", 0, e.supplies, 0));
      e.sensorsFailed = uint8_t(er.integer("sensors_failed", 0, e.sensors, 0));
      e.sensorsCritical = uint8_t(er.integer("sensors_critical", 0, e.sensors - e.sensorsFailed, 0));
      e.ups = uint8_t(er.integer("ups", 0, 16, 0));
      e.temperature = uint8_t(er.integer("temperature", 0, 255, 30));
      e.vendor = er.text("vendor", 8, e.vendor);
      e.product = er.text("product", 16, e.product);
      e.version = er.text("version", 4, e.version);
      e.backplanePart = er.text("backplane_part", 31, "");
      u.enclosures.push_back(e);
    }
  }
  if (r.has("battery")) {
    JsonReader br = r.at("battery");
    br.object({"present", "charge", "status", "type", "version", "minutes"});
    // Naming the battery at all makes it present unless the scenario says otherwise, so an empty
    // object gives a present battery at 100 percent. Without the key the unit's initial battery is
    // left alone.
    u.battery.present = br.flag("present", true);
    u.battery.chargePercent = uint8_t(br.integer("charge", 0, 100, 100));
    u.battery.status = uint8_t(br.integer("status", 0, 255, 0));
    u.battery.type = uint8_t(br.integer("type", 0, 255, 1));
    u.battery.version = uint8_t(br.integer("version", 0, 255, 1));
    if (br.has("minutes")) {
      JsonReader m = br.at("minutes");
      // The three times are given together or not at all, since they are told apart only by
      // position.
      if (m.arraySize() != 3) m.fail("must be [current, maximum, threshold]");
      u.battery.currentMinutes = uint16_t(m.at(size_t(0)).integer(0, 65535));
      u.battery.maximumMinutes = uint16_t(m.at(1).integer(0, 65535));
      u.battery.thresholdMinutes = uint16_t(m.at(2).integer(0, 65535));
    }
  }
  if (r.has("debug_dumps")) {
    JsonReader list = r.at("debug_dumps");
    for (size_t i = 0; i < list.arraySize(); ++i) {
      JsonReader dr = list.at(i);
      dr.object({"blocks", "code", "version", "build_letter", "build_number", "file", "line", "valid_word"});
      DebugDump d;
      d.blocks = uint32_t(dr.integer("blocks", 0, 0xFFFFFFFF, 1));
      d.code = uint32_t(dr.integer("code", 0, 0xFFFFFFFF, 0));
      if (dr.has("version")) {
        JsonReader v = dr.at("version");
        if (v.arraySize() != 2) v.fail("must be [major, minor]");
        d.major = uint8_t(v.at(size_t(0)).integer(0, 255));
        d.minor = uint8_t(v.at(1).integer(0, 255));
      }
      const std::string letter = dr.text("build_letter", 1, "A");
      // The text may be empty, as its length has only an upper limit. Taking its first character
      // would then store a NUL, so 'A' is used.
      d.buildLetter = letter.empty() ? 'A' : letter[0];
      d.buildNumber = uint32_t(dr.integer("build_number", 0, 0xFFFFFFFF, 0));
      d.file = dr.text("file", 1024, "");
      d.line = uint32_t(dr.integer("line", 0, 0xFFFFFFFF, 0));
      d.validWord = uint32_t(dr.integer("valid_word", 0, 0xFFFFFFFF, 0));
      u.dumps.push_back(d);
    }
  }
  u.firmwareProbeRecords = r.flag("firmware_probe_records", false);
  if (r.has("image_head")) u.imageHead = r.at("image_head").hexBytes(4);
  if (r.has("parameters")) {
    std::vector<uint8_t> p = r.at("parameters").hexBytes(128);
    u.stores["controller_parameters"] = p;
  }
  // The host adapter record this server's controller answers (161, 0xD4).
  if (r.has("fibre_connection")) u.stores[kFibreConnectionStore] = r.at("fibre_connection").hexBytes(24);
  // The host WWN table (171, 0xD3, 175): entries of WWN, present byte and
  // connected-port mask at their index.
  if (r.has("host_wwns")) {
    JsonReader list = r.at("host_wwns");
    // 256 entries of 12 bytes make 3072. Entries not listed stay zero, and so do the last two
    // bytes of each listed one.
    std::vector<uint8_t> table(3072, 0);
    for (size_t i = 0; i < list.arraySize(); ++i) {
      JsonReader e = list.at(i);
      e.object({"index", "wwn", "present", "ports"});
      // Without an index an entry takes its position in the list. Index 2 starts at byte 24, with
      // its present byte at 32 and its port mask at 33; index 255 starts at 3060 and ends with the
      // table. An index given twice keeps the later entry.
      const size_t at = size_t(e.integer("index", 0, 255, int64_t(i))) * 12;
      const std::vector<uint8_t> wwn = e.at("wwn").hexBytes(8);
      std::copy(wwn.begin(), wwn.end(), table.begin() + std::ptrdiff_t(at));
      table[at + 8] = uint8_t(e.integer("present", 0, 255, 1));
      table[at + 9] = uint8_t(e.integer("ports", 0, 15, 0));
    }
    u.stores["host_wwn_table"] = table;
  }
  // The old interface's 64-byte parameter record (opcodes 0x3D, 0x3C); its
  // stripe is the first logical drive's unless the scenario gives it.
  if (r.has("old_parameters")) setOldParameters(u, r.at("old_parameters").hexBytes(64));
  else if (!u.config.drives.empty() && u.config.drives.front().stripeCode != sizeCodeOfKb(64))
    setOldStripe(u, u.config.drives.front().stripeCode);
  if (r.has("node_names")) {
    JsonReader nr = r.at("node_names");
    if (nr.arraySize() != 2) nr.fail("must list two node names");
    // Both names are 8 bytes long, which the copies below count on, since they write as many bytes
    // as they were handed into fixed fields.
    auto n0 = nr.at(size_t(0)).hexBytes(8), n1 = nr.at(1).hexBytes(8);
    std::copy(n0.begin(), n0.end(), u.node0.begin());
    std::copy(n1.begin(), n1.end(), u.node1.begin());
  }
}

// The caller passes one set of names to every call, so an sg name can be used only once in a
// scenario, whether by a controller path, a plain disk or an enclosure.
SgPath readSgPath(const JsonReader &r, std::set<std::string> &names) {
  SgPath p;
  p.name = r.text("sg", 32, "");
  // rfind with position 0 can match only at the start, which makes it a prefix test. A missing
  // "sg" reads as an empty string and fails here too.
  if (p.name.rfind("sg", 0) != 0 || p.name.find('/') != std::string::npos) r.fail("\"sg\" must name an sg entry of /dev");
  if (!names.insert(p.name).second) r.at("sg").fail("a second device with this name");
  p.host = uint8_t(r.integer("host", 0, 255, 0));
  p.channel = uint8_t(r.integer("channel", 0, 255, 0));
  p.target = uint8_t(r.integer("target", 0, 255, 0));
  p.lun = uint8_t(r.integer("lun", 0, 255, 0));
  return p;
}

// Raw byte overrides: {"0x94": 1, "6": 32}.
void readBytes(const JsonReader &r, std::map<uint16_t, uint8_t> &bytes, size_t size) {
  // The keys are offsets and not a fixed set of names, so the JSON object is walked directly
  // instead of being checked against a key list.
  if (!r.value().is_object()) r.fail("must be an object of offsets");
  for (auto it = r.value().begin(); it != r.value().end(); ++it) {
    JsonReader v(it.value(), r.path() + "/" + it.key());
    size_t used = 0;
    unsigned long offset = 0;
    try {
      // Base 0 takes the base from the prefix: "0x94" is 148, "6" is 6 and "010" is octal 8.
      offset = std::stoul(it.key(), &used, 0);
    } catch (const std::exception &) {
      used = 0;
    }
    // The conversion stops at the first character it can't use, so the whole key must have been
    // consumed. "12x" yields 12 but uses 2 of its 3 characters and is refused.
    if (used != it.key().size() || offset >= size) v.fail("not an offset below " + std::to_string(size));
    // The offset is below the size passed in, 1024 or 96, so it fits 16 bits. "6" and "0x6" are
    // different keys for the same byte, and the one visited later wins.
    bytes[uint16_t(offset)] = uint8_t(v.integer(0, 255));
  }
}

} // namespace

namespace {

// "cluster": up to three further members, each {"identity": its serial,
// "links": the member's channel on the bus of each channel of this
// controller, 255 for none}; without links a member shares the channels
// this controller has.
void readCluster(const JsonReader &list, Controller &c, uint8_t channels) {
  if (list.arraySize() > 3) list.fail("at most 3 further members");
  for (size_t i = 0; i < list.arraySize(); ++i) {
    JsonReader m = list.at(i);
    m.object({"identity", "links"});
    ClusterMember member;
    member.identity = m.at("identity").text(16);
    // The default joins each channel to the same channel number of the member. For a controller
    // with 2 channels the links become 0, 1 and then 255 for the rest.
    for (size_t b = 0; b < member.links.size(); ++b) member.links[b] = b < channels ? uint8_t(b) : 255;
    if (m.has("links")) {
      JsonReader links = m.at("links");
      if (links.arraySize() > member.links.size()) links.fail("at most 8 links");
      // Clears the defaults first, so that a short list means no link for the channels it leaves
      // out. [1] joins channel 0 to the member's channel 1 and nothing else.
      member.links.fill(255);
      for (size_t b = 0; b < links.arraySize(); ++b) member.links[b] = uint8_t(links.at(b).integer(0, 255));
    }
    c.cluster.push_back(member);
  }
}

// Adds events to the controller's log in list order. Only the code has no default. Addresses may
// use the full byte range and are not held to the unit's channels and targets, unlike those in
// readAddress.
void readEvents(const JsonReader &list, Controller &c) {
  for (size_t i = 0; i < list.arraySize(); ++i) {
    JsonReader r = list.at(i);
    r.object({"code", "channel", "target", "lun", "detail", "detail_word", "time"});
    Event e;
    e.code = uint32_t(r.at("code").integer(0, 0xFFFF));
    e.addr = Address{uint8_t(r.integer("channel", 0, 255, 0)), uint8_t(r.integer("target", 0, 255, 0)),
                     uint8_t(r.integer("lun", 0, 255, 0))};
    e.detail = uint8_t(r.integer("detail", 0, 255, 0));
    e.detailWord = uint32_t(r.integer("detail_word", 0, 0xFFFFFFFF, 0));
    e.time = uint32_t(r.integer("time", 0, 0xFFFFFFFF, 0));
    c.log.add(e);
  }
}

void readFirmware(const JsonReader &r, Controller &c) {
  if (r.arraySize() != 4) r.fail("must be [major, minor, turn, build]");
  c.fwMajor = uint8_t(r.at(size_t(0)).integer(0, 255));
  c.fwMinor = uint8_t(r.at(1).integer(0, 255));
  c.fwTurn = uint8_t(r.at(2).integer(0, 255));
  c.fwBuild = uint8_t(r.at(3).integer(0, 255));
}

// These are the keys readUnit reads. parseScenario uses the list to refuse them on a pair member,
// whose unit is described under "pairs". A key added to readUnit also has to be added here and to
// both lists of accepted keys in parseScenario.
constexpr std::initializer_list<const char *> kUnitKeys = {"channels", "targets", "devices", "configuration",
                                                         "enclosures", "battery", "parameters", "node_names",
                                                         "old_parameters", "firmware_probe_records", "image_head", "debug_dumps",
                                                         "fibre_connection", "host_wwns"};

} // namespace

// Returns a complete Host or throws. The Host stays in a unique_ptr until the end, so an error
// midway frees whatever had been built.
LoadedScenario parseScenario(std::string_view text, const std::string &name, const std::string &folder) {
  json doc;
  try {
    doc = parseJson(text);
  } catch (const ScenarioError &e) {
    throw ScenarioError(name + ": " + e.what());
  }
  try {
    auto host = std::make_unique<Host>();
    JsonReader top(doc, "");
    top.object({"time_scale", "discovery_ms", "state", "control", "vendor_list", "rates", "pairs", "controllers",
                "sg_disks", "jbod_enclosures"});
    host->timeScale = top.number("time_scale", 0, 1e6, 1.0);
    host->discoveryMs = uint32_t(top.integer("discovery_ms", 0, 600000, 300));
    // An empty path stays empty and an absolute one is kept. Others are taken from the scenario's
    // folder and not from the working directory: "run/state" in folder "sims" becomes
    // "sims/run/state".
    auto resolve = [&](const std::string &p) { return p.empty() || p[0] == '/' ? p : folder + "/" + p; };
    host->statePath = resolve(top.text("state", 4095, ""));
    host->controlPath = resolve(top.text("control", 107, ""));
    if (top.has("vendor_list")) {
      JsonReader list = top.at("vendor_list");
      // The flag tells an empty vendor list from one that was not given, which the vector alone
      // could not show.
      host->hasVendorList = true;
      for (size_t i = 0; i < list.arraySize(); ++i) host->vendorList.push_back(list.at(i).text(4096));
    }
    if (top.has("rates")) {
      JsonReader r = top.at("rates");
      r.object({"rebuild", "check", "init", "expand", "reads", "writes", "read_kb", "write_kb"});
      // Reads through a reference so that each rate left out falls back to the value the Host
      // already holds.
      Rates &rt = host->rates;
      rt.rebuild = uint32_t(r.integer("rebuild", 0, 1u << 30, rt.rebuild));
      rt.check = uint32_t(r.integer("check", 0, 1u << 30, rt.check));
      rt.init = uint32_t(r.integer("init", 0, 1u << 30, rt.init));
      rt.expand = uint32_t(r.integer("expand", 0, 1u << 30, rt.expand));
      rt.reads = uint32_t(r.integer("reads", 0, 1u << 20, rt.reads));
      rt.writes = uint32_t(r.integer("writes", 0, 1u << 20, rt.writes));
      rt.readKb = uint32_t(r.integer("read_kb", 0, 1u << 20, rt.readKb));
      rt.writeKb = uint32_t(r.integer("write_kb", 0, 1u << 20, rt.writeKb));
    }
    // Finds a pair's unit by id. The pointers stay valid when the owning unique_ptr moves into
    // host->units, because only the owner moves and not the Unit.
    std::map<std::string, Unit *> pairs;
    if (top.has("pairs")) {
      JsonReader list = top.at("pairs");
      for (size_t i = 0; i < list.arraySize(); ++i) {
        JsonReader r = list.at(i);
        std::initializer_list<const char *> keys = {"id",          "channels",  "targets",   "devices",
                                                    "configuration", "enclosures", "battery", "parameters",
                                                    "node_names",  "old_parameters", "firmware_probe_records", "image_head", "debug_dumps",
                                                         "fibre_connection", "host_wwns"};
        r.object(keys);
        auto unit = std::make_unique<Unit>();
        unit->id = r.at("id").text(64);
        // Required here because a pair gets no substitute name, while a standalone external
        // controller has one derived from its id further down.
        if (!r.has("node_names")) r.fail("a pair needs \"node_names\"");
        readUnit(r, *unit);
        // The pointer must be taken before the move on the next line, which leaves the local
        // unique_ptr empty.
        if (!pairs.emplace(unit->id, unit.get()).second) r.at("id").fail("a second pair with this id");
        host->units.push_back(std::move(unit));
      }
    }
    std::set<std::string> sgNames;
    JsonReader list = top.at("controllers");
    for (size_t i = 0; i < list.arraySize(); ++i) {
      JsonReader r = list.at(i);
      r.object({"id", "interface", "type", "firmware", "model", "serial", "memory_mb", "cache_mb", "host_ports", "pci",
                "vendor", "product", "company_id", "pair", "slot", "paths", "info", "inquiry", "events", "channels",
                "targets", "devices", "configuration", "enclosures", "battery", "parameters", "node_names",
                "old_parameters", "discovery_ms", "firmware_probe_records", "image_head", "debug_dumps",
                "fibre_connection", "host_wwns", "cluster"});
      auto c = std::make_unique<Controller>();
      c->id = r.at("id").text(64);
      // The new controller joins the Host only at the end of this loop, so the search sees the
      // earlier ones and can't find this one.
      if (host->controller(c->id)) r.at("id").fail("a second controller with this id");
      std::string iface = r.text("interface", 16, "internal");
      if (iface != "internal" && iface != "external") r.at("interface").fail("must be \"internal\" or \"external\"");
      // Settled before the fields below because their defaults depend on it: type 20 or 100, the
      // model and the company ID. It also decides whether paths are refused or required.
      c->internal = iface == "internal";
      c->type = uint8_t(r.integer("type", 0, 255, c->internal ? 20 : 100));
      if (r.has("firmware")) readFirmware(r.at("firmware"), *c);
      c->model = r.text("model", 16, c->internal ? "KIV PCI" : "KIV SAN");
      c->serial = r.text("serial", 16, c->id);
      c->memoryMb = uint16_t(r.integer("memory_mb", 0, 65535, 64));
      c->cacheMb = uint16_t(r.integer("cache_mb", 0, 65535, 32));
      c->hostPorts = uint8_t(r.integer("host_ports", 1, 2, 1));
      c->vendor = r.text("vendor", 8, "KIVSYS");
      c->product = r.text("product", 16, c->model);
      c->companyId = uint32_t(r.integer("company_id", 0, 0xFFFFFF, c->internal ? 0 : KIV_MAKER_COMPANY_ID));
      if (r.has("discovery_ms")) c->discoveryMs = uint32_t(r.at("discovery_ms").integer(0, 600000));
      // The limits here and for "inquiry" equal kInfoPageSize and kInquirySize. The page functions
      // apply these bytes last, so an override replaces whatever was computed for that offset.
      if (r.has("info")) readBytes(r.at("info"), c->infoBytes, 1024);
      if (r.has("inquiry")) readBytes(r.at("inquiry"), c->inquiryBytes, 96);
      if (r.has("pci")) {
        JsonReader p = r.at("pci");
        p.object({"bus", "device", "function", "irq"});
        c->pciBus = uint8_t(p.integer("bus", 0, 255, 0));
        c->pciDevice = uint8_t(p.integer("device", 0, 31, 0));
        c->pciFunction = uint8_t(p.integer("function", 0, 7, 0));
        c->irq = uint8_t(p.integer("irq", 0, 255, 0));
      }
      if (r.has("paths")) {
        if (c->internal) r.at("paths").fail("an internal controller has no sg paths");
        JsonReader paths = r.at("paths");
        for (size_t k = 0; k < paths.arraySize(); ++k) {
          JsonReader pr = paths.at(k);
          pr.object({"sg", "host", "channel", "target", "lun"});
          c->paths.push_back(readSgPath(pr, sgNames));
        }
      } else if (!c->internal) {
        r.fail("an external controller needs \"paths\"");
      }
      if (r.has("pair")) {
        if (c->internal) r.at("pair").fail("only external controllers form pairs");
        for (const char *k : kUnitKeys)
          if (r.has(k)) r.at(k).fail("belongs to the pair");
        auto it = pairs.find(r.at("pair").text(64));
        if (it == pairs.end()) r.at("pair").fail("no such pair");
        // Both members point to the same Unit, so they share devices, configuration and battery,
        // and a change made through one is seen through the other.
        c->unit = it->second;
        c->slot = uint8_t(r.at("slot").integer(0, 1));
      } else {
        if (r.has("slot")) r.at("slot").fail("only pair members have a slot");
        auto unit = std::make_unique<Unit>();
        unit->id = c->id;
        readUnit(r, *unit);
        if (!c->internal && !r.has("node_names")) {
          // A controller of its own still needs a node name of its own.
          std::string d = textDigest(c->id);
          // The digest is 16 hex digits, and each pair of digits makes one of the 8 bytes: "a3"
          // becomes 163. The same id therefore gives the same node name on every load.
          for (size_t k = 0; k < 8; ++k) unit->node0[k] = uint8_t(std::stoi(d.substr(2 * k, 2), nullptr, 16));
        }
        c->unit = unit.get();
        host->units.push_back(std::move(unit));
      }
      if (r.has("events")) readEvents(r.at("events"), *c);
      // Has to follow the choice of unit above, since the default links depend on that unit's
      // channel count.
      if (r.has("cluster")) readCluster(r.at("cluster"), *c, c->unit->channels);
      host->controllers.push_back(std::move(c));
    }
    // Done after all controllers are read, so the two members of a pair may stand anywhere in the
    // list and in either order.
    for (auto &[id, unit] : pairs) {
      for (auto &c : host->controllers)
        if (c->unit == unit) unit->members.push_back(c.get());
      std::sort(unit->members.begin(), unit->members.end(), [](auto *a, auto *b) { return a->slot < b->slot; });
      // Sorting by slot lets two fixed comparisons catch a missing or doubled slot: two
      // controllers in slot 0 sort as 0, 0 and fail the second. The count is tested first, which
      // keeps the indexing in bounds.
      if (unit->members.size() != 2 || unit->members[0]->slot != 0 || unit->members[1]->slot != 1)
        throw ScenarioError("/pairs: pair \"" + id + "\" must have one controller in slot 0 and one in slot 1");
    }
    // By now each pair's unit has two members, so an empty list marks a standalone controller's
    // unit. Run before the pair loop, this would add a pair's first controller a second time.
    for (auto &c : host->controllers)
      if (c->unit->members.empty()) c->unit->members.push_back(c.get());
    auto readDevicesOn = [&](const char *key, auto add) {
      if (!top.has(key)) return;
      JsonReader l = top.at(key);
      for (size_t i = 0; i < l.arraySize(); ++i) add(l.at(i));
    };
    readDevicesOn("sg_disks", [&](const JsonReader &r) {
      r.object({"sg", "host", "channel", "target", "lun", "vendor", "product", "revision", "blocks", "company_id"});
      PlainDisk d;
      d.path = readSgPath(r, sgNames);
      d.vendor = r.text("vendor", 8, "SIMDISK");
      d.product = r.text("product", 16, "PLAIN DISK");
      d.revision = r.text("revision", 4, "0001");
      d.blocks = uint32_t(r.integer("blocks", 0, 0xFFFFFFFF, 2097152));
      d.companyId = uint32_t(r.integer("company_id", 0, 0xFFFFFF, 0));
      host->disks.push_back(d);
    });
    readDevicesOn("jbod_enclosures", [&](const JsonReader &r) {
      r.object({"sg", "host", "channel", "target", "lun", "mode", "id", "vendor", "product"});
      JbodEnclosure j;
      j.path = readSgPath(r, sgNames);
      std::string mode = r.text("mode", 16, "diagnostic");
      if (mode != "diagnostic" && mode != "inquiry") r.at("mode").fail("must be \"diagnostic\" or \"inquiry\"");
      j.diagnostic = mode == "diagnostic";
      auto id = r.at("id").hexBytes(8);
      std::copy(id.begin(), id.end(), j.id.begin());
      j.vendor = r.text("vendor", 8, "KIVSYS");
      j.product = r.text("product", 16, "JBOD");
      host->jbods.push_back(j);
    });
    // Left until devices, drives and member lists are all in place for every unit.
    for (auto &u : host->units) settleConfiguration(*u);
    // The digest covers the raw text, so a change of spacing alone gives a different one.
    return LoadedScenario{std::move(host), textDigest(text)};
  } catch (const ScenarioError &e) {
    throw ScenarioError(name + ": " + e.what());
  } catch (const json::exception &e) {
    // Errors from the JSON library are turned into ScenarioError as well, so a caller has one type
    // to catch for a bad scenario.
    throw ScenarioError(name + ": " + e.what());
  }
}

LoadedScenario loadScenario(const std::string &path) {
  std::optional<std::string> text = readJsonFile(path);
  if (!text) throw ScenarioError(path + ": cannot be read: " + std::strerror(ENOENT));
  // "sims/a.json" gives "sims" and "a.json" gives ".". "/a.json" leaves an empty string, which the
  // next line turns into the root folder.
  std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  if (folder.empty()) folder = "/";
  return parseScenario(*text, path, folder);
}

// Computes a 64-bit FNV-1a hash. The multiplication wraps modulo 2^64 as the hash intends, and
// reading characters as unsigned keeps bytes above 127 from being sign-extended.
std::string textDigest(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  // Pads with zeros to 16 digits whatever the value. The node name code in parseScenario relies on
  // that length, and the 17th character of the buffer holds the terminator.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

} // namespace sim
