// The Controller Options decisions without widgets or servers: the
// parameter block's field table and change counting, the reset rule, the
// reboot byte, the pages by type, and the old record's editors.
#include <gtest/gtest.h>

#include <set>

#include "clients/san/link/ctrl_opt_channels.h"
#include "clients/san/link/ctrl_opt_fields.h"
#include "clients/san/link/ctrl_opt_old_record.h"
#include "clients/san/link/server_connection.h"

namespace {

using namespace san;

// Two equal holders and an editor over them. The link is there because a holder needs a connection
// to be constructed; these tests neither read nor write through it.
class Holders : public ::testing::Test {
protected:
  Holders() {
    // 37 is odd, so the 128 values are all different modulo 256 and a change to the wrong byte
    // shows up. Byte 5, for example, is 196 and byte 9 is 88.
    for (size_t i = 0; i < 128; ++i) edited.block[i] = uint8_t(i * 37 + 11);
    reference.block = edited.block;
  }
  CServerConnection link;
  ControllerParamBlock edited{link}, reference{link};
  OptionEditor editor{edited, reference};
};

TEST(OptionTable, NoBitBelongsToTwoFieldsAndTopologyToNone) {
  std::set<std::pair<int, int>> bits;
  for (const OptionField &f : OptionFields())
    for (int b = 0; b < f.count; ++b)
      for (int bit = 0; bit < 8; ++bit)
        if (f.mask >> bit & 1) {
          // A field covers count bytes with the same mask. The insert fails when another field has
          // already claimed the bit, and the message names it as byte.bit.
          EXPECT_TRUE(bits.insert({f.byte + b, bit}).second) << int(f.byte + b) << "." << bit;
        }
  for (int bit = 4; bit <= 6; ++bit) EXPECT_FALSE(bits.count({13, bit})) << "topology belongs to the configuration write";
  // Bit 0 speaks for each listed byte: a field with mask 0xFF over one of them would have claimed
  // it.
  for (int byte : {6, 7, 17, 18, 28, 44, 45, 61, 62, 63, 67, 98, 127}) EXPECT_FALSE(bits.count({byte, 0})) << byte;
}

TEST_F(Holders, TogglingCountsAndTogglingBackUncounts) {
  // A box of each kind: plain, inverted, in the word's second byte.
  for (auto [page, control] : {std::pair{OptPage::Basic, 31}, {OptPage::Advanced, 618}, {OptPage::Basic, 2150}}) {
    // Starting from the state as read works for plain and inverted boxes alike, because the test
    // never needs to know which bit value means checked.
    const bool was = editor.Checked(page, control);
    editor.SetCheck(page, control, !was);
    EXPECT_EQ(edited.changeCount, 1) << control;
    EXPECT_TRUE(editor.Modified());
    editor.SetCheck(page, control, was);
    EXPECT_EQ(edited.changeCount, 0) << control;
    EXPECT_EQ(edited.block, reference.block);
  }
  // Super read ahead is bit 7 of byte 1, coalesce bit 0 of byte 2.
  edited.block[1] = 0;
  // Both blocks are cleared together, so the byte still counts as unchanged and the value checked
  // next is the new bit alone.
  reference.block[1] = 0;
  editor.SetCheck(OptPage::Basic, 2150, true);
  EXPECT_EQ(edited.block[1], 0x80);
  edited.block[2] = reference.block[2] = 0;
  editor.SetCheck(OptPage::Advanced, 634, true);
  EXPECT_EQ(edited.block[2], 0x01);
  EXPECT_EQ(edited.changeCount, 2);
}

TEST_F(Holders, RadiosCountOnlyWhenTheDifferenceTurns) {
  edited.block[15] = reference.block[15] = 3;
  // The first call takes the byte from 3 to 1 and counts. The next two find it already different
  // from the reference, so the count stays at 1 until the 3 comes back.
  for (int i = 0; i < 3; ++i) editor.SetSingleValue(OptPage::Expert, 818, 1); // "Debug" three times
  EXPECT_EQ(edited.changeCount, 1);
  editor.SetSingleValue(OptPage::Expert, 818, 3); // "SLP / VT100"
  EXPECT_EQ(edited.changeCount, 0);
  EXPECT_FALSE(editor.Modified());
}

TEST_F(Holders, GroupsCountOnceWhateverChangesInThem) {
  // Adding one always gives a value other than the reference's; the cast lets 255 wrap to 0. Here
  // byte 5 goes from 196 to 197 and byte 9 from 88 to 89.
  editor.SetGroupBits(kParamBasic, 5, 0xFF, uint8_t(reference.block[5] + 1));
  editor.SetGroupBits(kParamBasic, 9, 0xFF, uint8_t(reference.block[9] + 1));
  EXPECT_EQ(edited.changeCount, 1);
  EXPECT_EQ(edited.groupChanged[kParamBasic], 1);
  editor.SetGroupBits(kParamBasic, 5, 0xFF, reference.block[5]);
  EXPECT_EQ(edited.changeCount, 1) << "byte 9 still differs";
  editor.SetGroupBits(kParamBasic, 9, 0xFF, reference.block[9]);
  EXPECT_EQ(edited.changeCount, 0);
  EXPECT_EQ(edited.groupChanged[kParamBasic], 0);
  // A nibble of the Expert group leaves the rest of its byte.
  const uint8_t low = reference.block[21] & 0x0F;
  // The value is given unshifted and the mask places it. Byte 21 is 0x14 in the fixture's pattern,
  // so 15 under mask 0xF0 makes it 0xF4. The Basic group is back to equal by now, so the count of
  // 1 is this group's alone.
  editor.SetGroupBits(kParamExpert, 21, 0xF0, 15);
  EXPECT_EQ(edited.block[21], 0xF0 | low);
  EXPECT_EQ(edited.changeCount, 1);
}

TEST_F(Holders, ResetFollowsTheTable) {
  struct Case {
    int byte;
    uint8_t mask;
    bool reset;
  };
  // The rule works on bits, not on whole bytes: in byte 19 mask 0x0C resets and 0x01 does not, and
  // in byte 21 0x80 resets and 0x02 does not.
  for (const Case &c : {Case{0, 0x01, true}, {0, 0x40, false}, {5, 0xFF, false}, {23, 0xFF, false}, {66, 0xFF, false},
                        {15, 0xFF, true}, {16, 0xFF, true}, {19, 0x0C, true}, {19, 0x01, false}, {21, 0x02, false},
                        {21, 0x80, true}, {26, 0x01, true}, {74, 0xFF, false}, {13, 0x10, false}, {40, 0xFF, false}}) {
    edited.block = reference.block;
    // The exclusive or flips exactly the masked bits whatever the reference holds, so a case can
    // never pass by comparing equal blocks.
    edited.block[size_t(c.byte)] ^= c.mask;
    EXPECT_EQ(ResetNeeded(edited.block, reference.block), c.reset) << c.byte << "/" << int(c.mask);
  }
}

TEST(RebootByte, ReadAndComposed) {
  bool adjusted = false;
  RebootSetting off = ReadReboot(0x00, &adjusted);
  EXPECT_FALSE(off.enabled);
  EXPECT_TRUE(adjusted) << "interval 0 without a limit becomes 1";
  EXPECT_EQ(off.interval_index, 1);
  // The high nibble is the interval and the low nibble the limit plus one, with 0 for off. 0x3A
  // therefore gives interval 3 and limit index 10 - 1 = 9.
  RebootSetting on = ReadReboot(0x3A, &adjusted);
  EXPECT_FALSE(adjusted);
  EXPECT_TRUE(on.enabled);
  EXPECT_EQ(on.limit_index, 9);
  EXPECT_EQ(on.interval_index, 3);
  EXPECT_EQ(ComposeReboot(false, 9, 15, 3), 0x30);
  EXPECT_EQ(ComposeReboot(true, 9, 15, 3), 0x3A);
  // Interval 0 is raised to 1 when composing as well, which gives 0x10 even with no limit chosen.
  EXPECT_EQ(ComposeReboot(false, -1, 15, 0), 0x10);
  // Index 20 would give 21, which does not fit the nibble. It is held to the 15 items, so both
  // nibbles are 15.
  EXPECT_EQ(ComposeReboot(true, 20, 15, 15), 0xFF) << "limit at most the items";
}

TEST(SheetPages, ByTypeCode) {
  struct Case {
    int type;
    bool fibre, scsi, speeds;
  };
  for (const Case &c : {Case{100, false, false, false}, {99, true, false, false}, {101, true, true, false},
                        {102, false, true, false}, {105, true, true, false}, {107, true, false, false},
                        {109, true, false, true}, {110, false, false, false}}) {
    const SheetPages p = PagesForType(c.type);
    EXPECT_EQ(std::tie(p.fibre, p.scsi, p.speeds), std::tie(c.fibre, c.scsi, c.speeds)) << c.type;
  }
  // A stored code below the first one listed has no entry in the combo; the sheet tests show a
  // stored 3 becoming 4 on type 107.
  EXPECT_EQ(FirstBaudCodeFor(107), 4);
  EXPECT_EQ(FirstBaudCodeFor(102), 3);
}

TEST(HostPorts, ChosenByPortsAndPartner) {
  // Joins a port's name with its byte in the block. The expected values follow 74 + 2 * controller
  // + port, so port 1 of controller 1 is 77.
  auto names = [](const std::vector<HostPort> &ports) {
    std::vector<std::string> out;
    for (const HostPort &p : ports) out.push_back(p.name + "@" + std::to_string(p.SpeedByte()));
    return out;
  };
  const std::vector<HostPort> previous = FirstOpeningPorts(1);
  EXPECT_EQ(names(previous), (std::vector<std::string>{"Controller 1 Port 0@76"}));
  EXPECT_EQ(names(ChooseHostPorts(2, 0, 1, previous)),
            (std::vector<std::string>{"Controller 1 Port 0@76", "Controller 1 Port 1@77"}));
  // A nonzero second argument brings in the partner, so one port per controller gives two entries,
  // controller 0 first. With two ports per controller it gives the four below.
  EXPECT_EQ(names(ChooseHostPorts(1, 0x300, 0, previous)),
            (std::vector<std::string>{"Controller 0 Port 0@74", "Controller 1 Port 0@76"}));
  EXPECT_EQ(ChooseHostPorts(2, 1, 0, previous).size(), 4u);
  EXPECT_EQ(names(ChooseHostPorts(7, 0, 0, previous)), names(previous)) << "another byte 8 keeps the choice";
}

TEST(ChannelText, AsyncOrMegabytes) {
  // The rate is the speed times the width in bytes: 20 * 16 / 8 = 40. Speed 0 is shown as ASYNC
  // and not as a rate of 0.
  EXPECT_EQ(TransferText({20, 16, 0}), "40 MB/Sec");
  EXPECT_EQ(TransferText({20, 8, 0}), "20 MB/Sec");
  EXPECT_EQ(TransferText({0, 8, 0}), "ASYNC");
}

TEST(ClassicRecord, ChannelBytesAndRates) {
  // Bit 2 of the channel byte is the width and the remaining bits choose the speed. 0x14 is thus
  // 0x10 with the wide bit, and radio 4 gives 8 narrow or 12 wide.
  EXPECT_EQ(SpeedRadioOf(0x14), 5);
  EXPECT_EQ(TransferRateOf(5, true, 101), 40);
  EXPECT_EQ(SpeedRadioOf(0x03), 3);
  EXPECT_EQ(TransferRateOf(3, false, 101), 20);
  EXPECT_EQ(ChannelByteOf(4, false), 8);
  EXPECT_EQ(ChannelByteOf(4, true), 12);
  EXPECT_EQ(TransferRateOf(0, true, 101), 5) << "asynchronous counts as 5";
  EXPECT_EQ(TransferRateOf(2, false, 107), 100);
  // No radio stands for this value, so the result is -1 and not a nearby speed.
  EXPECT_EQ(SpeedRadioOf(0x09), -1);
}

TEST(ClassicRecord, StoreKeepsWhatTheDialogDoesNotOwn) {
  OldControllerParams r{};
  for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(0xA5 ^ i);
  r[0] = 0x02; // active negation on
  r[1] = 0x00; // disconnect on first command enabled (bit 1.2 clear)
  const OldControllerParams read = r;
  StoreClassic(ReadClassic(read), r);
  EXPECT_EQ(r, read) << "an unchanged dialog writes the record as read, bits 0.1 and 1.2 included";
  ClassicOptions o = ReadClassic(read);
  o.auto_rebuild = true;
  o.read_ahead = !o.read_ahead;
  StoreClassic(o, r);
  // Byte 1 started at 0, so 0x21 means that automatic rebuild set bits 0 and 5 and that bit 1.2 is
  // still clear.
  EXPECT_EQ(r[1], 0x21);
  EXPECT_EQ(r[7] ^ read[7], 0x01);
}

TEST(ClassicRecord, SubDialogsOwnTheirFieldsAndResetRules) {
  OldControllerParams read{};
  for (size_t i = 0; i < read.size(); ++i) read[i] = uint8_t(i * 29 + 3);
  // These four values lie outside what the editors offer. Bytes 18 and 38 get replaced on storing,
  // while bytes 40 and 41 must survive as long as the user chooses nothing.
  read[18] = 0;
  read[38] = 250;
  read[40] = 0;
  read[41] = 9;
  // Unchanged editors keep every byte but the replaced limits.
  OldControllerParams r = read;
  StoreAdvanced(ReadAdvanced(read), r);
  EXPECT_EQ(r[18], 32);
  EXPECT_EQ(r[38], 244);
  // With the two replaced limits put back, the whole record can be compared at once.
  r[18] = read[18];
  r[38] = read[38];
  EXPECT_EQ(r, read);
  r = read;
  StoreExpert(ReadExpert(read), r);
  EXPECT_EQ(r, read) << "byte 40 of 0 and the unlisted speed stay";
  r = read;
  StoreFibre(ReadFibre(read), r);
  EXPECT_EQ(r, read);

  // Conservative cache needs no reset; write-through verify does.
  AdvancedOld a = ReadAdvanced(read);
  a.conservative_cache = !a.conservative_cache;
  r = read;
  StoreAdvanced(a, r);
  // The limits are put back so that the reset rule sees only the conservative cache bit.
  r[18] = read[18], r[38] = read[38];
  EXPECT_FALSE(AdvancedResetNeeded(read, r));
  a.write_through_verify = !a.write_through_verify;
  StoreAdvanced(a, r);
  EXPECT_TRUE(AdvancedResetNeeded(read, r));

  // Expert: the chosen serial speed and usage are written and reset.
  ExpertOld e = ReadExpert(read);
  e.usage = 1;
  // The flag marks a real choice. Without it the store leaves byte 40 as read, which is how the 0
  // survived in the unchanged case above.
  e.usage_chosen = true;
  r = read;
  StoreExpert(e, r);
  EXPECT_EQ(r[40], 1);
  EXPECT_TRUE(ExpertResetNeeded(read, r));
  // Clearing 781 clears 55.2 and leaves 55.3.
  e = ReadExpert(read);
  // Byte 55 is 0x3E in this pattern, with bits 2 and 3 both set, so clearing the one and keeping
  // the other can both be seen.
  e.fault_signals = false;
  r = read;
  StoreExpert(e, r);
  EXPECT_EQ(r[55] & 0x04, 0);
  EXPECT_EQ(r[55] & 0x08, read[55] & 0x08);

  FibreOld f = ReadFibre(read);
  f.enabled[2] = !f.enabled[2];
  r = read;
  StoreFibre(f, r);
  // The third enable flag is bit 7 of byte 60. The exclusive or shows that no other bit of that
  // byte moved.
  EXPECT_EQ(r[60] ^ read[60], 0x80);
  EXPECT_TRUE(FibreResetNeeded(read, r));
}

} // namespace

#include <filesystem>

#include "launcher/help_topics.h"
#include "tests/support/process.h"

namespace {

// Every help context of the options windows has its page.
TEST(OptionsHelp, EveryTopicHasAPage) {
  // Both ends are included, which makes 112 topics. A topic without a page stops the test at once,
  // because the null pointer must not reach the file name below.
  for (uint32_t topic = 0x21800; topic <= 0x2186F; ++topic) {
    const char *page = launcher::find_help_page(launcher::rukcl_help_topics(), topic);
    ASSERT_NE(page, nullptr) << std::hex << topic;
    const std::string file = kivtest::source_dir() + "/launcher/html/ruk/" + launcher::help_page_file(page);
    EXPECT_TRUE(std::filesystem::exists(file)) << page;
  }
}

} // namespace
