// The controller command layer, interface families and the trap table, on
// byte fixtures.
#include <gtest/gtest.h>

#include <set>

#include "agent/controller_cache.h"
#include "agent/controller_commands.h"
#include "agent/trap_table.h"
#include "protocol/bytes.h"
#include "vxllib/vxl_names.h"

using namespace agent;

namespace {

// Direction 1 means data from the controller, 2 data to it and 0 no transfer. With the new
// interface the opcode counts only under command 0x20: opcode 0x01 gives 1 there but 0 under 0x21.
// The old-interface rows pass command 0 and choose by opcode alone.
TEST(CommandLayer, DirectionTables) {
  struct Case {
    bool new_interface;
    uint8_t command, opcode, direction;
  } cases[] = {
      {true, 0x20, 0x01, 1},  {true, 0x20, 0xCC, 1},  {true, 0x20, 0xD7, 1},  {true, 0x20, 0x70, 1},
      {true, 0x20, 0xC0, 2},  {true, 0x20, 0xD9, 2},  {true, 0x20, 0x02, 0},  {true, 0x21, 0x01, 0},
      {false, 0, 0x07, 1},    {false, 0, 0x4E, 1},    {false, 0, 0x61, 1},    {false, 0, 0x70, 1},
      {false, 0, 0x06, 2},    {false, 0, 0x4F, 2},    {false, 0, 0x10, 0},    {false, 0, 0xFF, 0},
  };
  // The casts to int make a failing case print numbers; a streamed uint8_t would come out as a raw
  // character.
  for (const Case &c : cases)
    EXPECT_EQ(command_direction(c.new_interface, c.command, c.opcode), c.direction)
        << c.new_interface << " " << int(c.command) << " " << int(c.opcode);
}

// build_user_command takes no direction, so byte 13 has to come from the opcode: 0x70 on the old
// interface is direction 1, as in DirectionTables. Comparing whole records also proves that the
// bytes not set here stay 0.
TEST(CommandLayer, BatteryUserCommandRecord) {
  UserCmdRecord r = build_user_command(2, kReadBattery, {16, 0, 0}, 12);
  UserCmdRecord expected{};
  expected[4] = 12;      // data length
  expected[12] = 2;      // controller
  expected[13] = 1;      // data from the controller
  expected[16] = 0x70;   // opcode
  expected[18] = 16;     // first parameter
  EXPECT_EQ(r, expected);
}

// Each field gets a distinct value, so that a field written at the wrong offset shows up. The
// length appears twice, alone at byte 4 and sharing a word with the chunk at byte 40: 2 << 24 |
// 4096 is 0x02001000.
TEST(CommandLayer, NewInterfaceRecordCarriesChunkAndParameters) {
  NewInterfaceCommand c;
  c.controller = 3;
  c.sub_opcode = kGetGroupConfInfo;
  c.length = 4096;
  c.chunk = 2;
  c.param52 = 7;
  c.params[0] = 0x34;
  c.params[1] = 0x12;
  NcmdRecord r = build_new_interface_command(c);
  EXPECT_EQ(proto::get_u32le(&r[4]), 4096u);
  EXPECT_EQ(r[8], 3);
  EXPECT_EQ(r[13], 1);
  EXPECT_EQ(r[38], 0x20);
  EXPECT_EQ(proto::get_u32le(&r[40]), 0x02001000u);   // chunk in the top byte
  EXPECT_EQ(r[52], 7);
  EXPECT_EQ(r[57], 204);
  EXPECT_EQ(r[58], 0x34);
  EXPECT_EQ(r[59], 0x12);
  // The ten are one byte of the length at 4-7 (4096 is 00 10 00 00), bytes 8, 13 and 38, two bytes
  // of the word at 40, and bytes 52, 57, 58 and 59. Giving another field a nonzero value changes
  // this count.
  int nonzero = 0;
  for (uint8_t b : r) nonzero += b != 0;
  EXPECT_EQ(nonzero, 10);   // every other byte is 0
}

// The result is the requested size less the residue, 1024 - 1000 = 24. A residue that cannot be
// subtracted yields the full size, since unsigned 1024 - 5000 would wrap to 4294963320.
TEST(CommandLayer, BytesReturnedFromResidue) {
  EXPECT_EQ(bytes_returned(1024, 0), 1024u);
  EXPECT_EQ(bytes_returned(1024, 1000), 24u);
  EXPECT_EQ(bytes_returned(1024, 0x80000010), 1024u);   // more follows
  EXPECT_EQ(bytes_returned(1024, 5000), 1024u);         // nonsense residue
}

// A GETENVSTATUS reply: length at 5-6 (big-endian), count at 11, elements from 12.
std::vector<uint8_t> env_reply(uint16_t length, uint8_t count, std::vector<std::array<uint8_t, 3>> elements,
                               size_t element_size, size_t size = 1024) {
  // The buffer starts zeroed and only three bytes of each element are filled in, so the rest of a
  // longer element reads as 0.
  std::vector<uint8_t> r(size);
  proto::put_u16be(&r[5], length);
  r[11] = count;
  // Elements that would run past the buffer are left out, while length and count keep the values
  // given. That lets a test claim more than the reply holds: with size 28 and 8-byte elements two
  // fit, ending at byte 28.
  for (size_t i = 0; i < elements.size() && 12 + (i + 1) * element_size <= size; ++i)
    std::copy(elements[i].begin(), elements[i].end(), r.begin() + 12 + i * element_size);
  return r;
}

// The length includes the 12 bytes before the elements, so 12 + 8 leaves room for two 4-byte fans
// although the count says 9. The walk ends at whichever of count, length and buffer runs out
// first. The last case is a reply of 11 bytes, too short to hold even the count at byte 11.
TEST(CommandLayer, EnclosureRepliesAreWalkedWithinTheirLength) {
  // Length 00 0F: no elements, whatever the count says.
  EXPECT_TRUE(parse_env_status(env_reply(0x000F, 2, {{1, 0, 1}}, 4), kElementFans).empty());
  // Two enclosures, the first with the type bit: type 64 for 1, 32 for 2, count 2.
  auto two = parse_env_status(env_reply(12 + 80, 2, {{0x11, 12, 1}, {0x01, 8, 2}}, 40), kElementEnclosures);
  // This must be an ASSERT, because the next line reads two[0].
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].slots, 12);
  EXPECT_EQ(enclosure_count(two), 2u);
  EXPECT_EQ(enclosure_type(two, 1), 64u);
  EXPECT_EQ(enclosure_type(two, 2), 32u);
  // A count beyond the length, or beyond the bytes returned, stops there.
  EXPECT_EQ(parse_env_status(env_reply(12 + 8, 9, {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}}, 4), kElementFans).size(), 2u);
  EXPECT_EQ(parse_env_status(env_reply(4000, 9, {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}}, 8, 28), kElementTemperatureSensors)
                .size(),
            2u);
  EXPECT_TRUE(parse_env_status(std::vector<uint8_t>(11), kElementFans).empty());
}

// In the first byte of an element 0x01 marks it present and 0x10 is the type bit; the third byte
// is its number. Element 4 has the type bit but is not present, so the fallback for 3 passes over
// it and takes element 2, giving 32 and not 64.
TEST(CommandLayer, EnclosureTypeFallbacks) {
  // Nothing numbered 3: the last present one's type; none present: the element count.
  std::vector<EnvElement> some = {{0x11, 0, 1}, {0x01, 0, 2}, {0x10, 0, 4}};
  EXPECT_EQ(enclosure_type(some, 3), 32u);
  std::vector<EnvElement> absent = {{0x10, 0, 1}, {0x00, 0, 2}};
  EXPECT_EQ(enclosure_type(absent, 1), 2u);
  EXPECT_EQ(enclosure_count(absent), 0u);
}

// f is major * 256 + minor, so 6.99 is 6 * 256 + 99 = 1635. Neighbouring rows sit on both sides of
// a limit, such as 1634 and 1635 or 786 and 787, and fail if a comparison is off by one. Six
// channels only turn family 2 into 3.
TEST(ControllerCache, Families) {
  struct Case {
    uint8_t type, major, minor, channels, family;
  } cases[] = {
      {100, 6, 99, 2, 4},   // f = 1635
      {100, 6, 98, 2, 2},   // f = 1634
      {100, 3, 19, 2, 2},   // f = 787
      {100, 3, 19, 6, 3},   // six channels
      {100, 3, 18, 6, 0},   // f = 786: six channels change nothing below family 2
      {100, 7, 0, 6, 4},    // nor above it
      {20, 5, 20, 2, 1},    // f = 1300
      {20, 2, 95, 2, 0},    // f = 607
      {20, 3, 0, 2, 1},     // f = 768
      {20, 5, 60, 2, 4},    // f = 1340
      {20, 0, 0, 2, 4},     // f = 0
      {109, 0, 0, 2, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(controller_family(c.type, c.major, c.minor, c.channels), c.family)
        << int(c.type) << " " << int(c.major) << "." << int(c.minor) << " channels " << int(c.channels);
}

// get_controller_entry returns 2, the number of entries stored, for either stored index, and 0 for
// an index not held. The copy is optional, as the calls without a pointer show.
TEST(ControllerCache, EntriesAndClear) {
  ControllerCache cache;
  cache.start();
  ControllerEntry e;
  e.family = 4;
  e.enclosures = 2;
  cache.store(0, e);
  cache.store(1, ControllerEntry{});
  cache.set_driver_texts({"1.02.3.0004", "05/06/2007", "5.00.P.0012", "03/28/2002"});
  ControllerEntry copy;
  EXPECT_EQ(cache.get_controller_entry(0, &copy), 2u);
  EXPECT_EQ(copy.enclosures, 2u);
  EXPECT_EQ(cache.get_controller_entry(1), 2u);
  EXPECT_EQ(cache.get_controller_entry(2, &copy), 0u);
  EXPECT_EQ(cache.get_controller_entry(0), 2u);
  // Clearing drops the controller entries but keeps the driver texts. Of the four texts set above,
  // the last two come back as the first two software texts.
  cache.clear();
  EXPECT_EQ(cache.get_controller_entry(0), 0u);
  SoftwareTexts t = cache.software_texts();
  EXPECT_EQ(t[0], "5.00.P.0012");
  EXPECT_EQ(t[1], "03/28/2002");
  for (size_t i = 2; i < t.size(); ++i) EXPECT_EQ(t[i], "");
}

// Bytes 4 to 6 give the version, 8 to 11 month, day, century and year, and 12 to 13 the build in
// little-endian order: 39 05 is 0x0539, or 1337. In the daemon form 0x20 in byte 6 prints as P. A
// record one byte short of 16 gives two empty texts, not partial ones.
TEST(ControllerCache, DriverVersionTexts) {
  // The daemon's own record: 5, 0, 0x20, March 28 2002, build 12.
  std::array<uint8_t, 16> daemon{0, 0, 0, 0, 5, 0, 0x20, 0, 3, 28, 20, 2, 12, 0, 17, 0};
  EXPECT_EQ(driver_version_texts(daemon, false), (std::array<std::string, 2>{"5.00.P.0012", "03/28/2002"}));
  // The kernel form writes byte 5 as two nibbles.
  std::array<uint8_t, 16> kernel{0, 0, 0, 0, 2, 0x41, 3, 0, 11, 5, 19, 99, 0x39, 0x05, 0, 0};
  EXPECT_EQ(driver_version_texts(kernel, true), (std::array<std::string, 2>{"2.41.3.1337", "11/05/1999"}));
  EXPECT_EQ(driver_version_texts(std::span<const uint8_t>(kernel).first(15), true),
            (std::array<std::string, 2>{}));
}

// Comparing the two sets catches a gap on either side: an event name without a row, and a row
// without a name. Adding an event therefore means changing both tables and the count of 253, with
// the new row placed in code order.
TEST(TrapTable, EveryEventNameHasExactlyOneRow) {
  auto table = trap_table();
  ASSERT_EQ(table.size(), 253u);
  std::set<uint32_t> codes;
  for (const TrapRow &r : table) {
    EXPECT_TRUE(codes.insert(r.code).second) << "twice: " << r.code;
    EXPECT_LE(r.trap_class, 16);
  }
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](auto &a, auto &b) { return a.code < b.code; }));
  std::set<uint32_t> named;
  for (const vxl::NameRow &n : vxl::vxl_eventnames()) named.insert(n.code);
  EXPECT_EQ(codes, named);
}

struct CapturedTrap {
  int32_t generic, specific;
  std::vector<VarBind> binds;
};

// Stands in for the SNMP link and reports each trap as sent. The binds are copied because the
// reference is only good for the duration of the call.
class CapturingSender : public TrapSender {
public:
  bool smux_trap(int32_t generic, int32_t specific, const std::vector<VarBind> &binds) override {
    traps.push_back({generic, specific, binds});
    return true;
  }
  std::vector<CapturedTrap> traps;
};

// The event's four data bytes are bytes 16 to 19 of its record, and the trap's class decides which
// of them are sent and under which column. The event code becomes the specific trap number, and
// the generic number is 6, SNMP's enterpriseSpecific.
TEST(TrapTable, TrapsCarryTheirClassesFields) {
  const Oid prefix = {1, 3, 6, 1, 4, 1, 99, 1, 1, 1, 9, 1};
  CapturingSender sender;
  DriverEvent fan{7, 0x102, 1234567, {1, 2, 3, 4}};
  ASSERT_TRUE(send_event_trap(sender, prefix, fan));
  ASSERT_EQ(sender.traps.size(), 1u);
  EXPECT_EQ(sender.traps[0].generic, 6);
  EXPECT_EQ(sender.traps[0].specific, 0x102);
  std::vector<std::pair<uint32_t, int32_t>> got;
  for (const VarBind &vb : sender.traps[0].binds) {
    // Twelve numbers of prefix and one for the column; the column is what got records beside the
    // value.
    ASSERT_EQ(vb.oid.size(), 13u);
    EXPECT_TRUE(oid_has_prefix(vb.oid, prefix));
    EXPECT_EQ(vb.value.type, kAsnInteger);
    got.push_back({vb.oid.back(), int32_t(vb.value.number)});
  }
  // code, controller, channel, cabinet (byte 18), fan (byte 19), time
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int32_t>>{{2, 0x102}, {4, 1}, {5, 2}, {9, 3}, {10, 4}, {3, 1234567}}));

  // Class 8 names the cabinet by byte 17 and the enclosure by byte 18.
  auto binds = trap_varbinds(prefix, DriverEvent{0, 0x140, 5, {1, 2, 3, 4}});
  ASSERT_EQ(binds.size(), 5u);
  EXPECT_EQ(binds[2].oid.back(), 9u);
  EXPECT_EQ(binds[2].value.number, 2u);
  EXPECT_EQ(binds[3].oid.back(), 13u);
  EXPECT_EQ(binds[3].value.number, 3u);

  // A code without a row sends nothing and counts as done.
  sender.traps.clear();
  EXPECT_EQ(trap_class(0x999), -1);
  EXPECT_TRUE(send_event_trap(sender, prefix, DriverEvent{8, 0x999, 0, {}}));
  EXPECT_TRUE(sender.traps.empty());
}

} // namespace
