// The command forms of external controllers, the model names and the
// dual-controller status, in-process.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "driver/cdb_forms.h"
#include "driver/ctl_info.h"
#include "driver/ctl_table.h"

namespace {

using Cdb = std::array<uint8_t, 10>;

// Gives every byte but the opcode a value that tells its position, so an expected CDB shows where
// each byte came from: 0xA3 can only be command byte 3.
std::array<uint8_t, 16> old_cmd(uint8_t opcode) {
  std::array<uint8_t, 16> c{};
  for (size_t i = 0; i < c.size(); ++i) c[i] = uint8_t(0xA0 + i); // byte i reads 0xA0 + i
  c[0] = opcode;
  return c;
}

// The length 0x123 goes in high byte first, as 0x01, 0x23, in the rows that carry it. Row 0x33
// takes CDB bytes 7 and 8 from the command instead (0xA6, 0xA7), yet still reports 0x123 as its
// transfer; row 0x4D has its own length of 16 whatever the caller passes.
TEST(OldCommandForm, EachOpcodeRowBuildsItsCdb) {
  struct Row {
    uint8_t opcode;
    Cdb cdb;
    uint8_t flags;
    uint32_t transfer;
  };
  // Length 0x0123; command byte i is 0xA0 + i.
  const Row rows[] = {
      {0x0C, {0x20, 0, 0x0C, 0xA2, 0xA3, 0xA4, 0, 0x01, 0x23, 0}, 0x91, 0x123},
      {0x08, {0x20, 0, 0x44, 0x08, 0xA7, 0, 0, 0x01, 0x23, 0}, 0x91, 0x123},
      {0x0F, {0x20, 0, 0x44, 0x1B, 0xA7, 0, 0, 0x01, 0x23, 0}, 0x91, 0x123}, // byte 7 has bit 7
      {0x21, {0x20, 0, 0x21, 0xA6, 0xA5, 0xA4, 0x21, 0xA3, 0xA2, 0}, 0x03, 0x123},
      {0x25, {0x20, 0, 0x25, 0xA2, 0, 0, 0, 0x01, 0x23, 0xAC}, 0x91, 0x123},
      {0x33, {0x20, 0, 0x33, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xAC}, 0x91, 0x123},
      {0x72, {0x20, 0, 0x72, 0xA2, 0xA3, 0xA4, 0xA5, 0x01, 0x23, 0}, 0x91, 0x123},
      {0x4D, {0x20, 0, 0x4D, 0xA2, 0, 0, 0, 0, 16, 0}, 0x03, 16},
      {0xD1, {0x20, 0, 0xD1, 0xA2, 0xA3, 0, 0, 0xA4, 0xA7, 0}, 0x91, 0x123},
      {0xD4, {0x20, 0, 0xD4, 0, 0, 0, 0, 0xA4, 0xA7, 0}, 0x91, 0x123},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(int(r.opcode));
    kiv::OldCdb form = kiv::old_command_cdb(old_cmd(r.opcode), 0x123, 0xFF);
    Cdb expect = r.cdb;
    // The rows hold 0 in byte 1, so it is set here for all of them: the 0xFF passed as third
    // argument comes out as 0xFF & 0x1F = 0x1F.
    expect[1] = 0x1F; // byte 1 keeps its bits 0-4
    EXPECT_EQ(form.cdb, expect);
    EXPECT_EQ(form.flags, r.flags);
    EXPECT_EQ(form.transfer_length, r.transfer);
  }
  // The fill pattern makes byte 7 0xA7, with bit 7 set. 0x05 clears that bit, and CDB byte 3 is
  // then the opcode 0x1E itself.
  auto no_bit7 = old_cmd(0x1E);
  no_bit7[7] = 0x05;
  EXPECT_EQ(kiv::old_command_cdb(no_bit7, 8).cdb[3], 0x1E);
}

// CDB byte 0 is 0x21, byte 1 is the inner command's byte 1, byte 2 its opcode and byte 3 the
// second argument, 0x13. What fills bytes 4 to 9 depends on the opcode: 0x3B takes inner bytes 2-4
// and drops byte 5, while 0x3E takes bytes 3-5 and drops byte 2; both then take bytes 7-9.
TEST(ScsiRelayForm, InnerCommandsMoveByOpcode) {
  struct Row {
    std::array<uint8_t, 12> inner;
    Cdb cdb;
  };
  const Row rows[] = {
      // INQUIRY (6-byte): allocation length into byte 8.
      {{0x12, 0x01, 0x02, 0x03, 0x60, 0x05}, {0x21, 0x01, 0x12, 0x13, 0x02, 0x03, 0, 0, 0x60, 0x05}},
      // READ(10): LBA into bytes 4-7.
      {{0x28, 0, 0x11, 0x22, 0x33, 0x44, 0, 0x00, 0x08, 0}, {0x21, 0, 0x28, 0x13, 0x11, 0x22, 0x33, 0x44, 0x08, 0}},
      {{0x3B, 0x02, 0x11, 0x22, 0x33, 0x44, 0, 0x01, 0x02, 0x03}, {0x21, 0x02, 0x3B, 0x13, 0x11, 0x22, 0x33, 0x01, 0x02, 0x03}},
      {{0x3E, 0, 0x11, 0x22, 0x33, 0x44, 0, 0x01, 0x02, 0x03}, {0x21, 0, 0x3E, 0x13, 0x22, 0x33, 0x44, 0x01, 0x02, 0x03}},
      {{0x4D, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01, 0x02, 0x03}, {0x21, 0, 0x4D, 0x13, 0x11, 0x44, 0x55, 0x01, 0x02, 0x03}},
      {{0x5A, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01, 0x02, 0x03}, {0x21, 0, 0x5A, 0x13, 0x11, 0x22, 0, 0x01, 0x02, 0x03}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(int(r.inner[0]));
    EXPECT_EQ(kiv::scsi_relay_cdb(r.inner, 0x13), r.cdb);
  }
}

// The b and p fields are the message bytes of the same number before the call, the e fields those
// after it. Distinct inputs show the moves: for sub-code 44, byte 16 becomes 5 (from byte 23),
// byte 17 becomes 4 (from byte 22) and byte 22 becomes 6 (from byte 24).
TEST(ExternalParameters, SubCodesMoveTheirBytes) {
  struct Row {
    uint8_t sub, b16, b17, b18, p22, p23, p24, p25;
    uint8_t e16, e17, e18, e22;
  };
  // Sub-code 148 moves byte 16 into byte 22 and then goes by its value: 1 shifts bytes 17 and 18
  // down by one, 17 keeps only byte 18, moved to 17, and 5 moves both up behind a zero in byte 16.
  // Sub-codes 1 and 129 mask byte 18, 0x0B & 7 = 3.
  const Row rows[] = {
      {1, 1, 2, 0x0B, 4, 5, 6, 7, /*->*/ 1, 2, 0x03, 4},   // channel cut to 3 bits
      {44, 1, 2, 3, 4, 5, 6, 7, /*->*/ 5, 4, 3, 6},
      {129, 1, 2, 0x0A, 4, 5, 6, 7, /*->*/ 1, 2, 2, 2},
      {144, 1, 2, 3, 4, 5, 6, 7, /*->*/ 1, 2, 3, 7},
      {148, 1, 2, 3, 4, 5, 6, 7, /*->*/ 2, 3, 0, 1},
      {148, 17, 2, 3, 4, 5, 6, 7, /*->*/ 0, 3, 0, 17},
      {148, 5, 2, 3, 4, 5, 6, 7, /*->*/ 0, 2, 3, 5},
  };
  for (const Row &r : rows) {
    // The trace includes byte 16 because sub-code 148 has three rows.
    SCOPED_TRACE(testing::Message() << int(r.sub) << "/" << int(r.b16));
    std::array<uint8_t, 64> m{};
    m[21] = r.sub;
    m[16] = r.b16, m[17] = r.b17, m[18] = r.b18;
    m[22] = r.p22, m[23] = r.p23, m[24] = r.p24, m[25] = r.p25;
    kiv::adjust_external_ncmd(m);
    EXPECT_EQ(m[16], r.e16);
    EXPECT_EQ(m[17], r.e17);
    EXPECT_EQ(m[18], r.e18);
    EXPECT_EQ(m[22], r.e22);
  }
}

TEST(StatusFromSense, KeyNineCarriesTheControllersStatus) {
  uint8_t sense[64] = {0x70, 0, 0x09};
  sense[12] = 0x81;
  sense[13] = 0x05;
  // Sense bytes 12 and 13 form the status, without the top bit of byte 12: 0x81, 0x05 give 0x0105.
  EXPECT_EQ(kiv::status_from_sense(sense, 2), 0x0105);
  EXPECT_EQ(kiv::status_from_sense(sense, 8), 8); // not a check condition
  sense[2] = 0x05;
  // With another sense key the SCSI status passed in comes back unchanged.
  EXPECT_EQ(kiv::status_from_sense(sense, 2), 2);
  uint8_t residue[64] = {0x70, 0, 0, 0x80, 0, 0x01, 0x02};
  // The residue is sense bytes 3 to 6, high byte first.
  EXPECT_EQ(kiv::residue_from_sense(residue), 0x80000102u);
  EXPECT_EQ(kiv::residue_from_sense(std::array<uint8_t, 64>{}.data()), 0u); // no valid sense
}

TEST(ModelNames, KnownTypesFromTheTableOthersFromTheirNibbles) {
  auto text = [](const std::array<char, 16> &a) { return std::string(a.data(), a.size()); };
  // Each nibble is added to '0' with no step to letters, so 0xA gives ':' and 0xB gives ';'. The
  // name is padded with spaces to 16 characters and has no terminator, hence the explicit size in
  // text.
  EXPECT_EQ(text(kiv::ctl_model_name(0xAB)), ":;" + std::string(14, ' '));
  EXPECT_EQ(text(kiv::ctl_model_name(0x02)), "02" + std::string(14, ' '));
  EXPECT_EQ(text(kiv::ctl_model_name(100)), "KIV Ext-4100    ");
  // Each call builds its own name.
  auto a = kiv::ctl_model_name(0xAB), b = kiv::ctl_model_name(0xCD);
  EXPECT_EQ(text(a).substr(0, 2), ":;");
  EXPECT_EQ(text(b).substr(0, 2), "<=");
}

// Dual-controller status of a pair: entries 1 and 2, partners of each other.
struct Pair {
  kiv::CtlEntry a, b;
  // Each entry must name the other's number as its partner, or a status applied to one does not
  // reach the other.
  Pair() {
    a.number = 1, a.partner = 2, a.type_code = 100, a.external = true;
    b.number = 2, b.partner = 1, b.type_code = 100, b.external = true;
  }
  // The pair status sits in bits 8 to 15 of dcs_status, so 1 is stored as 0x100; native is bit
  // 0x1000 of dcs_info.
  static void set(kiv::CtlEntry &e, uint8_t pstat, bool native) {
    e.dcs_status = uint32_t(pstat) << 8;
    e.dcs_info = native ? 0x1000 : 0;
  }
};

// One call on entry a settles both entries, writing b through the pointer.
TEST(DualStatus, OneFailedNativeMakesThisCriticalAndThePartnerOffline) {
  Pair p;
  Pair::set(p.a, 1, true);
  std::vector<kiv::CtlEvent> events;
  kiv::dual_status_apply(p.a, &p.b, events);
  EXPECT_EQ(p.a.state, kiv::kStateCritical);
  EXPECT_EQ(p.b.state, kiv::kStateOffline | kiv::kStatePartnerCritical);
  EXPECT_EQ(p.a.flags, kiv::kCtlDual | kiv::kCtlPairFailed);
  // The changes name the critical and offline events; external controllers
  // report them in their own log, so eventaddctldev adds none of them.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, 399u);
  EXPECT_EQ(events[1].code, 398u);

  // The same status again changes nothing and asks for no event.
  kiv::CtlEntry a0 = p.a, b0 = p.b;
  // Emptied so that anything found below comes from the second call.
  events.clear();
  kiv::dual_status_apply(p.a, &p.b, events);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(p.a.state, a0.state);
  EXPECT_EQ(p.b.state, b0.state);
  EXPECT_EQ(p.a.flags, a0.flags);
}

TEST(DualStatus, StatesByPairStatusAndNative) {
  struct Row {
    uint8_t pstat;
    bool native;
    uint32_t a_state, b_state;
    uint16_t a_flags;
  };
  // Pair status 3 seen from the side that is not native mirrors status 1 on the native one: here a
  // goes offline and b turns critical. Status 0 leaves even the dual flag unset.
  const Row rows[] = {
      {0, true, 0, 0, 0},
      {2, true, 0, 0, kiv::kCtlDual},
      {3, false, kiv::kStateOffline, kiv::kStateCritical | kiv::kStatePartnerCritical, kiv::kCtlDual | kiv::kCtlPairFailed},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(int(r.pstat));
    // A new pair for each row keeps one row's states from turning the next into a transition.
    Pair p;
    Pair::set(p.a, r.pstat, r.native);
    std::vector<kiv::CtlEvent> events;
    kiv::dual_status_apply(p.a, &p.b, events);
    EXPECT_EQ(p.a.state, r.a_state);
    EXPECT_EQ(p.b.state, r.b_state);
    EXPECT_EQ(p.a.flags, r.a_flags);
  }
  // Back to both working: both online again (event 397 each).
  Pair p;
  // The failure is applied first because the online events come from a change of state; its own
  // events are dropped before the recovery.
  Pair::set(p.a, 1, true);
  std::vector<kiv::CtlEvent> events;
  kiv::dual_status_apply(p.a, &p.b, events);
  Pair::set(p.a, 2, true);
  events.clear();
  kiv::dual_status_apply(p.a, &p.b, events);
  EXPECT_EQ(p.a.state, 0u);
  EXPECT_EQ(p.b.state, 0u);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, 397u);
  // A partner that does not name this entry back is left alone.
  Pair q;
  // Entry a is number 1, so 7 breaks the link back. The same status put b offline in the first
  // test; here b stays at 0.
  q.b.partner = 7;
  Pair::set(q.a, 1, true);
  kiv::dual_status_apply(q.a, &q.b, events);
  EXPECT_EQ(q.b.state, 0u);
}

} // namespace
