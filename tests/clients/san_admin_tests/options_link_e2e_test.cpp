// The Controller Options reads and writes through the real kivserv and
// kivdrvd on the simulated host: the SCSI channels' discovery, the
// sheet's Apply (block, channel records, reset, its boxes) and the old
// record's rewrite, each checked against what the controller holds.
#include "clients/san/link/ctrl_opt_channels.h"
#include "clients/san/link/ctrl_opt_fields.h"
#include "clients/san/link/ctrl_opt_old_record.h"
#include "tests/clients/san_admin_tests/options_fixture.h"

namespace optionstest {
namespace {

using namespace san;

// Each test selects a controller, loads the two holders, changes one of them and then applies the
// difference. A journal mark taken just before the write limits Commands to what that write sent,
// so the reads made while preparing are not counted.
class OptionsLink : public OptionsHost {
protected:
  // The sheet's two holders as it builds them.
  void ReadHolders() {
    // Only the edited holder reads from the controller. The reference takes a copy, so both start
    // equal and a later difference can only be an edit. The count and the group flags are cleared
    // at the same moment because they describe that difference.
    ASSERT_EQ(edited.Read(), 0);
    edited.changeCount = 0;
    edited.groupChanged = {};
    reference.block = edited.block;
  }
  ControllerParamBlock edited{admin}, reference{admin};
  // The editor is built from the two holders and changes edited in place, so it has to be declared
  // after them: members are initialised in the order they are declared.
  OptionEditor editor{edited, reference};
  ChannelSettings none;
};

TEST_F(OptionsLink, ChannelsOfASCSIController) {
  Select(kOpt101);
  ChannelDiscovery d;
  ASSERT_EQ(DiscoverChannels(admin, d), 0);
  EXPECT_EQ(d.shown, 4);
  // The array has six places whatever the controller has. Four channels are shown, 0 and 2 are
  // enabled, and absent counts the other two of the four.
  EXPECT_EQ(d.enabled, (std::array<bool, 6>{true, false, true, false, false, false}));
  EXPECT_EQ(d.absent, 2);
  EXPECT_EQ(std::tie(d.settings[0].speed, d.settings[0].width, d.settings[0].target), std::tuple(20, 16, 0));
  // The tape at target 0 is passed over for the disk behind it.
  EXPECT_EQ(std::tie(d.settings[2].speed, d.settings[2].width, d.settings[2].target), std::tuple(40, 8, 1));
  // Channel 1 is shown but absent, so it holds no setting and an apply has no record to write for
  // it.
  EXPECT_FALSE(d.settings[1].Held());
  EXPECT_TRUE(BoxTexts().empty()) << "the queries are quiet";
}

class NineChannels : public OptionsLink {
protected:
  // Assigning the braces replaces the controller's whole info object, which then holds this one
  // key.
  void Edit(nlohmann::json &s) override { s["controllers"][1]["info"] = {{"176", 9}}; }
};

TEST_F(NineChannels, AreCutToTheSixBoxes) {
  Select(kOpt101);
  ChannelDiscovery d;
  ASSERT_EQ(DiscoverChannels(admin, d), 0);
  // The discovery's arrays have six entries, so a count of nine has to be cut before it is used as
  // an index or a loop bound.
  EXPECT_EQ(d.shown, 6);
  EXPECT_EQ(d.enabled, (std::array<bool, 6>{true, false, true, false, false, false}));
  EXPECT_EQ(d.settings[2].target, 1);
}

TEST_F(OptionsLink, ApplyOfOneBoxChangesThatBitAndResets) {
  Select(kOpt109);
  ReadHolders();
  const std::array<uint8_t, 128> before = BlockNow();
  // The box is flipped from whatever the controller holds, so the test does not depend on the
  // stored state. Control 31 on this page is bit 0 of byte 0, which is why the difference below
  // reads 0.0.
  editor.SetCheck(OptPage::Basic, 31, !editor.Checked(OptPage::Basic, 31));
  const size_t mark = JournalMark();
  // The first box belongs to the reset and comes before the saved message. An apply that needs no
  // reset shows the saved message alone, as the group test below expects.
  boxes.ExpectBox(kInitiating, plat::IDOK);
  boxes.ExpectBox(kSaved, plat::IDOK);
  EXPECT_EQ(ApplyControllerOptions(admin, edited, reference, 109, none), 0);
  EXPECT_EQ(Diff(before, BlockNow()), (std::vector<std::string>{"0.0"}));
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 209"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 144"), 1);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

TEST_F(OptionsLink, ApplyOfGroupsNeedsNoReset) {
  Select(kOpt109);
  ReadHolders();
  const std::array<uint8_t, 128> before = BlockNow();
  // Mask 0xFF replaces the whole byte. The two edits fall in different groups, so they count as
  // two changes; two edits within one group would count as one.
  editor.SetGroupBits(kParamBasic, 5, 0xFF, 45);    // rebuild rate
  editor.SetGroupBits(kParamAdvanced, 23, 0xFF, 230); // queue limit
  EXPECT_EQ(edited.changeCount, 2);
  const size_t mark = JournalMark();
  boxes.ExpectBox(kSaved, plat::IDOK);
  EXPECT_EQ(ApplyControllerOptions(admin, edited, reference, 109, none), 0);
  const std::array<uint8_t, 128> after = BlockNow();
  EXPECT_EQ(after[5], 45);
  EXPECT_EQ(after[23], 230);
  // The whole block is compared, so a write that strayed into a byte other than 5 and 23 would
  // fail here too.
  std::array<uint8_t, 128> expected = before;
  expected[5] = 45, expected[23] = 230;
  EXPECT_EQ(after, expected);
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub 144"), 0);
}

TEST_F(OptionsLink, RefusedWritesAreToldAndStop) {
  Select(kOpt101);
  ReadHolders();
  ChannelDiscovery d;
  ASSERT_EQ(DiscoverChannels(admin, d), 0);
  // This bit would need a reset, and the discovered settings would need channel records. With both
  // pending, a journal holding only 209 proves that the apply stopped at the refusal.
  editor.SetCheck(OptPage::Basic, 31, !editor.Checked(OptPage::Basic, 31));
  // The controller refuses the block: no channel record, no reset.
  Inject("opt101", "sub-opcode", 209, 0x8106);
  size_t mark = JournalMark();
  boxes.ExpectBox("Error: Controller Options changes rejected, code 0x8106", plat::IDOK);
  EXPECT_EQ(ApplyControllerOptions(admin, edited, reference, 101, d.settings), -2);
  std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(sent, (std::vector<std::string>{"sub 209"}));

  // A user's Apply is refused by the server itself.
  CServerConnection &user = User();
  user.m_NewInterface = 1;
  ControllerParamBlock theirs(user);
  theirs.block = edited.block;
  mark = JournalMark();
  boxes.ExpectBox("Error: Controller Options changes rejected, code 0xf080", plat::IDOK);
  EXPECT_NE(ApplyControllerOptions(user, theirs, reference, 101, d.settings), 0);
  // An empty journal tells this refusal from the one above: there 209 reached the controller and
  // was refused, here nothing reached it.
  EXPECT_TRUE(Commands(mark).empty());
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
}

TEST_F(OptionsLink, ApplyWritesEveryChannelWithASetting) {
  Select(kOpt101);
  ReadHolders();
  ChannelDiscovery d;
  ASSERT_EQ(DiscoverChannels(admin, d), 0);
  const std::array<uint8_t, 16> ch0 = DeviceRecordNow(kOpt101, 0, 0), ch2 = DeviceRecordNow(kOpt101, 2, 1);
  d.settings[0].speed = 40; // the user's choice on channel 0
  const size_t mark = JournalMark();
  boxes.ExpectBox(kSaved, plat::IDOK);
  EXPECT_EQ(ApplyControllerOptions(admin, edited, reference, 101, d.settings), 0);
  // One pair of 201 and 200 belongs to channel 0 and the other to channel 2, although only channel
  // 0 was edited. No 144 follows, since the block itself is unchanged.
  EXPECT_EQ(Commands(mark), (std::vector<std::string>{"sub 209", "sub 201", "sub 200", "sub 201", "sub 200"}));
  // 20 is 0x14 and 40 is 0x28. They differ by 0x3C, which is bits 2 to 5 of byte 2.
  EXPECT_EQ(Diff(ch0, DeviceRecordNow(kOpt101, 0, 0)), (std::vector<std::string>{"2.2", "2.3", "2.4", "2.5"})) << "20 becomes 40";
  EXPECT_EQ(DeviceRecordNow(kOpt101, 2, 1), ch2);
}

TEST_F(OptionsLink, OldRecordRewriteKeepsWhatOthersWrote) {
  Select(kOld101);
  ASSERT_EQ(admin.m_NewInterface, 0);
  const std::array<uint8_t, 64> before = OldRecordNow(kOld101);
  // The classic dialog read the record; a sub-dialog writes meanwhile.
  OldControllerParams opened{};
  ASSERT_EQ(ReadOldRecord(admin, opened), 0);
  // This write happens after opened was read, so opened is now out of date in bit 55.1.
  ASSERT_EQ(RewriteOldRecord(
                admin, [](OldControllerParams &r) { SetOldBit(r, 55, 1, !OldBit(r, 55, 1)); }, AdvancedResetNeeded),
            0);
  ClassicOptions o = ReadClassic(opened);
  o.rebuild_rate = 30;
  const size_t mark = JournalMark();
  // The rewrite reads the record afresh with 61 before it stores, and StoreClassic puts only the
  // dialog's own fields into it. Writing opened back instead would undo the sub-dialog's bit.
  ASSERT_EQ(RewriteOldRecord(admin, [&](OldControllerParams &r) { StoreClassic(o, r); }, nullptr), 0);
  EXPECT_EQ(Commands(mark), (std::vector<std::string>{"old 61", "old 60", "old 73"}));
  // 20 is 0x14 and 30 is 0x1E, so byte 8 differs by 0x0A, which is bits 1 and 3.
  EXPECT_EQ(Diff(before, OldRecordNow(kOld101)), (std::vector<std::string>{"8.1", "8.3", "55.1"}))
      << "20 becomes 30, the sub-dialog's bit survives, 0.1 and 1.2 stay";
}

} // namespace
} // namespace optionstest
