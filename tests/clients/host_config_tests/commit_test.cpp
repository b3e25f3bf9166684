// The commit's confirmations and its single-purpose writes, on the
// scripted old-interface controller: no write after a failed read, the
// typed word, the I/O warning on the fake clock, the initialisation
// question, the background-initialisation probe, the geometry, the stripe
// synchronisation and the rescan.
#include <algorithm>
#include <set>

#include "clients/host/engine/config_commit.h"
#include "clients/host/engine/wizard_record.h"
#include "protocol/bytes.h"
#include "tests/clients/host_config_tests/peer_fixture.h"

// Last: its keywords must not meet the engine's names.
#include <QObject>

namespace hostconfig {
namespace {

// Plays the user for the commit's dialogs: a test sets the word and the answers beforehand, then
// reads back the recorded questions and the dialog count.
class ScriptedPrompts : public CommitPrompts {
public:
  // The word is handed over even when ok is false, so the caller has to judge a cancel by the
  // return value and not by an empty word.
  bool RunWarning(int, std::string &word) override {
    word = typed;
    return ok;
  }
  // Answers are used up from the front, one per question. Once they run out the reply is Cancel,
  // so a question the test did not expect stops the operation instead of approving it.
  int AskQuestion(const std::string &caption, const std::string &question) override {
    questions.push_back(caption + "|" + question);
    if (answers.empty()) return kAnswerCancel;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void RunInitLogDrv() override { ++init_dialogs; }
  std::string typed;
  bool ok = true;
  std::vector<int> answers;
  std::vector<std::string> questions;
  int init_dialogs = 0;
};

class Commit : public PeerTest {
protected:
  // The surroundings hold plain pointers to the fixture's own members. The controller window and
  // the editor are left for the tests that need them to set.
  Commit() {
    s.connection = &connection;
    s.engine = engine.get();
    s.wizard = &wizard;
    s.app = &app;
    s.prompts = &prompts;
    s.clock = &clock;
  }
  // Looks for opcodes 79 and 73 only, from the given log position on; a write sent under another
  // opcode would need adding here.
  bool Wrote(size_t from) const {
    const auto log = LogFrom(from);
    return std::count(log.begin(), log.end(), "op79") || std::count(log.begin(), log.end(), "op73");
  }
  WizardRecord wizard;
  ScriptedPrompts prompts;
  CommitSurroundings s;
  // A bare object is enough, because the probe test needs only that some controller window is set.
  QObject window;
};

TEST_F(Commit, MakeHotSpareWritesOnlyAfterAGoodRead) {
  DescribeOld();
  FillRaid5(*controller.config);
  Disks(0, 5, 200000);
  ConfigCommit commit(s);
  size_t before = controller.Log().size();
  // Opcode 78 now answers with status 5, and both operations below must pass that status on as
  // their own result.
  controller.Refuse(78, 5);
  EXPECT_EQ(commit.MakeHotSpare(0, 4, 200000), 5);
  EXPECT_FALSE(Wrote(before)) << "no write follows a failed read";
  EXPECT_EQ(commit.SetWriteCachePolicy(0, true, 0, true), 5);
  // The log mark has not moved, so this covers both calls.
  EXPECT_FALSE(Wrote(before));
}

TEST_F(Commit, ConfirmDataDestructiveWantsTheWord) {
  ConfigCommit commit(s);
  for (const char *word : {"yes", "YES", "Yes"}) {
    prompts.typed = word;
    EXPECT_TRUE(commit.ConfirmDataDestructive()) << word;
  }
  // Only the letter case is forgiven: a shortened word, a trailing space or an empty entry counts
  // as a refusal.
  for (const char *word : {"ye", "yes ", "no", ""}) {
    prompts.typed = word;
    EXPECT_FALSE(commit.ConfirmDataDestructive()) << word;
  }
  // The right word is still delivered here, so only the cancelled dialog can cause the refusal.
  prompts.typed = "yes";
  prompts.ok = false;
  EXPECT_FALSE(commit.ConfirmDataDestructive()) << "Cancel";
}

TEST_F(Commit, NeedsNoInitializationAndTheEditWarning) {
  // 1029 is 4 x 256 + 5, the 4.05 of the message below; 1030 is one step later, where RAID 1 loses
  // its exemption.
  DescribeOld(1029);
  ConfigCommit commit(s);
  EXPECT_TRUE(commit.NeedsNoInitialization(0));
  // Bit 7 is ignored, so 0x87 is judged as level 7.
  EXPECT_TRUE(commit.NeedsNoInitialization(0x87));
  EXPECT_TRUE(commit.NeedsNoInitialization(1)) << "only at 4.05";
  EXPECT_FALSE(commit.NeedsNoInitialization(5));
  DescribeOld(1030);
  EXPECT_FALSE(ConfigCommit(s).NeedsNoInitialization(1));

  // Reports a deletion only in the second of two configurations, so a check that stopped at the
  // first would miss it.
  struct Editor : CommitEditorView {
    int GetConfigCount() const override { return 2; }
    uint32_t DeletedCountAt(int i) const override { return i == 1 ? 1 : 0; }
    EngineSnapshot *CurrentSnapshot() override { return nullptr; }
  } editor;
  s.editor = &editor;
  // The editor already reports a deletion, yet no box is expected: outside Edit mode the answer is
  // true without asking.
  wizard.mode = kWizardAddLogicalDrives;
  EXPECT_TRUE(ConfigCommit(s).ConfirmEditChanges()) << "only in Edit mode";
  wizard.mode = kWizardEdit;
  boxes.ExpectBox(std::string("WARNING:\nDuring Edit Configuration, your actions have resulted in changes to one or "
                              "more existing logical drive(s). If you proceed, all data on the affected logical "
                              "drive(s) and your existing configuration will be lost.\n\nDo you want to proceed?"),
                  plat::IDNO);
  EXPECT_FALSE(ConfigCommit(s).ConfirmEditChanges());
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// Firmware 3.50 asks for the counters twice a second apart; while they
// move, Retry asks again and Cancel gives up.
TEST_F(Commit, WarnIfIoActiveOnTheFakeClock) {
  DescribeOld(350);
  uint32_t counter = 0;
  int requests = 0;
  // Takes over opcode 35 alone, found at byte 4 of the request, and passes the rest to the
  // scripted controller.
  fake.Respond([&](const Bytes &request) {
    if (request[4] != 35) return controller(request);
    ++requests;
    Bytes r = FakeServer::ReplyTo(request, 88);
    // Successive replies carry 0, 1, 2, 2. The first pair differs and raises the warning; after
    // Retry the second pair is equal, which counts as no activity.
    proto::put_u32le(&r[24], counter < 2 ? counter++ : counter);
    return FakeServer::One(r);
  });
  const std::string warning =
      "WARNING: I/O activity has been detected on this controller. Adding or changing configuration is not "
      "allowed while I/O activity is present.\n\nBefore continuing ensure that I/O activity has ceased and click "
      "Retry, or click Cancel to leave the current configuration unchanged.\n\nContact Technical Support for "
      "additional assistance.";
  boxes.ExpectBox(warning, plat::IDRETRY);
  ConfigCommit commit(s);
  const uint64_t start = clock.TickMs();
  EXPECT_FALSE(commit.WarnIfIoActive()) << "activity ceased after a retry";
  EXPECT_EQ(clock.TickMs() - start, 2000u) << "two one-second looks";
  // Starting again from 0 makes the next pair differ, so the warning returns. Cancel then gives
  // true, meaning the caller must not go on.
  counter = 0;
  boxes.ExpectBox(warning, plat::IDCANCEL);
  EXPECT_TRUE(commit.WarnIfIoActive());
  EXPECT_TRUE(boxes.AllExpectedShown());

  DescribeOld(351);
  requests = 0;
  EXPECT_FALSE(ConfigCommit(s).WarnIfIoActive());
  EXPECT_EQ(requests, 0) << "3.51 never asks";
}

// The enquiry's bit 3 leads to command 43 35: a refusal answers yes;
// without a controller view, no.
TEST_F(Commit, TheBackgroundInitialisationProbe) {
  DescribeOld(1024);
  EXPECT_FALSE(ConfigCommit(s).ProbeBackgroundInitSupport()) << "no controller view";
  // The window is the only thing changed since the previous probe, so it alone turns the answer
  // around.
  s.controller_window = &window;
  size_t before = controller.Log().size();
  EXPECT_TRUE(ConfigCommit(s).ProbeBackgroundInitSupport()) << "43 refused";
  // The order matters: the enquiry goes first, and 43 follows only because of what it reported.
  EXPECT_EQ(LogFrom(before), (std::vector<std::string>{"op28", "op43"}));
  // With the enquiry refused, the probe falls back on the firmware number. The refusal stays in
  // force for both versions below: 1029 passes and 1028 does not.
  controller.Refuse(28, 1);
  DescribeOld(1029);
  EXPECT_TRUE(ConfigCommit(s).ProbeBackgroundInitSupport()) << "no enquiry: 4.05 or later";
  DescribeOld(1028);
  EXPECT_FALSE(ConfigCommit(s).ProbeBackgroundInitSupport());
}

// Drives 0-2 of the plan are RAID 5 with initialisation; No to All clears
// them from the first answer on, Cancel stops, Yes to All keeps them.
TEST_F(Commit, TheInitialisationQuestion) {
  DescribeOld(1030);
  // Presets the result of the probe, so that the questions are asked.
  s.background_init_found = true;
  // Answering No clears the initialise flags, so the plan has to be rebuilt before a pass that
  // needs them set.
  auto plan = [&] {
    for (int e = 0; e < 3; ++e) {
      LogicalDriveEntry &entry = engine->ld_plan[size_t(e)];
      entry = LogicalDriveEntry{};
      entry.number = uint32_t(e);
      entry.raid = 5;
      entry.initialise = 1;
      entry.logical_size = 1000;
    }
    engine->ld_plan[1].raid = 0; // RAID 0 initialises in the foreground only
  };
  plan();
  // Two answers serve three drives: drive 0 gets No, drive 1 is passed over because it is RAID 0,
  // and drive 2 gets No to All.
  prompts.answers = {kAnswerNo, kAnswerNoToAll};
  // The answer is passed in and out; it comes back holding the last reply, here No to All.
  int answer = kAnswerYes;
  ASSERT_TRUE(ConfigCommit(s).ChooseInitializationMode(3, answer));
  EXPECT_EQ(answer, kAnswerNoToAll);
  EXPECT_EQ(prompts.questions.size(), 2u);
  EXPECT_EQ(prompts.questions[0], "Init drive(s) in background or foreground?|Logical drive 0 can be initialized in "
                                  "the background.\nForeground-Init has been selected.\n\nAre you sure you want "
                                  "to initialize the drive in the foreground?");
  EXPECT_EQ(engine->ld_plan[0].initialise, 0u);
  // No to All does not reach a drive that could not be asked about, so RAID 0 keeps its foreground
  // initialisation.
  EXPECT_EQ(engine->ld_plan[1].initialise, 1u);
  EXPECT_EQ(engine->ld_plan[2].initialise, 0u);
  EXPECT_EQ(engine->ld_plan[0].bios_geometry, 2) << "old interface: 2 GB";

  plan();
  // A single answer must settle all the drives. A second question would find the list empty, get
  // Cancel and fail the assertion below.
  prompts.answers = {kAnswerYesToAll};
  answer = kAnswerYes;
  ASSERT_TRUE(ConfigCommit(s).ChooseInitializationMode(3, answer));
  EXPECT_EQ(engine->ld_plan[2].initialise, 1u);

  // No rebuild is needed, as Yes to All left the flags set.
  prompts.answers = {kAnswerCancel};
  answer = kAnswerYes;
  EXPECT_FALSE(ConfigCommit(s).ChooseInitializationMode(3, answer));
  // The list of answers is empty again, so any question would be cancelled and turn the result
  // false.
  s.smart_background_init = 1;
  prompts.questions.clear();
  answer = kAnswerYes;
  EXPECT_TRUE(ConfigCommit(s).ChooseInitializationMode(3, answer));
  EXPECT_TRUE(prompts.questions.empty()) << "the setting answers for the user";
}

// Slot 0:1 answers though the engine has none there and 0:3 is missing:
// one scan; slots whose request fails never cause one.
TEST_F(Commit, OneRescanHoweverManySlotsDiffer) {
  DescribeOld();
  Disks(0, 3, 200000);
  // Both kinds of difference are set up: slot 1 answers but is unknown to the engine, while slot
  // 20, which is 1 x 16 + 4, is known but does not answer.
  engine->Devices()[1].present = 0;
  engine->Devices()[20].present = 1;
  int scans = 0;
  std::set<int> failing;
  fake.Respond([&](const Bytes &request) {
    // Opcode 12 is counted as the scan and still goes on to the controller for its reply.
    if (request[4] == 12) ++scans;
    if (request[4] != 3) return controller(request);
    const int slot = request[9] * 16 + request[10];
    // A failing slot gets a reply of only 16 bytes, with no room for the status byte at 16; the
    // size check below keeps the write inside the buffer.
    Bytes r = FakeServer::ReplyTo(request, failing.count(slot) ? 16 : 112);
    if (r.size() > 16) r[16] = slot < 3 ? 0 : 1; // a device answers at 0:0-0:2
    return FakeServer::One(r);
  });
  ConfigCommit(s).RescanChangedDevices();
  EXPECT_EQ(scans, 1);
  // The failing slots are exactly the two that differ, so a failed request must not be read as a
  // missing device.
  failing = {1, 20};
  scans = 0;
  ConfigCommit(s).RescanChangedDevices();
  EXPECT_EQ(scans, 0);
}

// The chosen sizes reach the old controller parameters: as multiples of
// the cache line from firmware number 572, as the stripe in 8 KB units
// below; an unchanged block is not written; a refused read writes nothing.
TEST_F(Commit, SyncControllerStripeSizeOnThePeer) {
  engine->pages.first_new_drive = 0;
  engine->ld_plan[0].raw_size = 1000;
  s.stripe_kb = 64;
  s.cache_line_kb = 16;
  DescribeOld(1024);
  size_t before = controller.Log().size();
  ConfigCommit(s).SyncControllerStripeSize();
  EXPECT_EQ(LogFrom(before), (std::vector<std::string>{"op61", "op60"}));
  // 16 KB / 8 = 2. That unit of 2 is the divisor for the next two values: 64 x 2 / 2 = 64 and 16 x
  // 2 / 2 = 16.
  EXPECT_EQ(controller.parameters[6], 2) << "the cache line in 8 KB units";
  EXPECT_EQ(controller.parameters[11], 64) << "stripe x 2 / unit";
  EXPECT_EQ(controller.parameters[10], 16) << "cache line x 2 / unit";
  before = controller.Log().size();
  // The block read back already holds the wanted values, so the read is not followed by opcode 60.
  ConfigCommit(s).SyncControllerStripeSize();
  EXPECT_EQ(LogFrom(before), (std::vector<std::string>{"op61"})) << "nothing changed";

  // One below the limit of 572, byte 6 holds the stripe instead, 64 / 8 = 8, and bytes 10 and 11
  // are cleared.
  DescribeOld(571);
  ConfigCommit(s).SyncControllerStripeSize();
  EXPECT_EQ(controller.parameters[6], 8);
  EXPECT_EQ(controller.parameters[10], 0);
  EXPECT_EQ(controller.parameters[11], 0);

  controller.Refuse(61, 1);
  // A new stripe size makes a write due, 32 / 8 = 4, so the 8 that remains below shows that the
  // refused read prevented it.
  s.stripe_kb = 32;
  boxes.ExpectBox("Error in connecting selected server.", plat::IDOK);
  before = controller.Log().size();
  ConfigCommit(s).SyncControllerStripeSize();
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(LogFrom(before), (std::vector<std::string>{"op61"}));
  EXPECT_EQ(controller.parameters[6], 8);
}

// Older firmware expands by starting each added drive and sending the
// expansion block; a drive that does not start sends no block.
TEST_F(Commit, TheOldExpansionFrames) {
  DescribeOld(1024);
  ExpandArrayInfo info;
  info.added_count = 2;
  info.added_slots[0] = 3;  // 0:3
  info.added_slots[1] = 17; // 1:1
  info.resulting_count = 5;
  info.target_array = 1;
  info.raid = 0x85;
  info.expansion_row_added = 1;
  info.initialise = 1;
  ConfigWriteContext context;
  // Slot numbers are split by this count: 17 is channel 1, target 1, since 17 = 1 x 16 + 1.
  context.targets_per_channel = 16;
  size_t before = controller.Log().size();
  ASSERT_EQ(connection.WriteNewConfigurationCmd(0, info, context), 0);
  // Each added drive is started by its own opcode 16, and the expansion block goes out only after
  // both have succeeded.
  EXPECT_EQ(LogFrom(before), (std::vector<std::string>{"op16", "op16", "op42"}));
  const Bytes &sent = controller.expansion; // from byte 24 of the record
  ASSERT_EQ(sent.size(), 8u + 22u);
  EXPECT_EQ(sent[1], 1) << "array";
  EXPECT_EQ(sent[2], 5) << "RAID code";
  // The block carries the level without bit 7, so 0x85 is sent as 5.
  EXPECT_EQ(sent[8], 2) << "added drives";
  EXPECT_EQ(sent[9], 3) << "a drive added and initialised";
  // The added drives are listed as channel and target pairs in the order of added_slots: 0:3, then
  // 1:1.
  EXPECT_EQ(Bytes(sent.begin() + 16, sent.begin() + 20), (Bytes{0, 3, 1, 1}));

  // The first start fails, so the second drive is not tried, opcode 42 is not sent, and the call
  // returns -2 instead of the controller's status 2.
  controller.Refuse(16, 2);
  before = controller.Log().size();
  EXPECT_EQ(connection.WriteNewConfigurationCmd(0, info, context), -2);
  EXPECT_EQ(LogFrom(before), (std::vector<std::string>{"op16"}));
}

} // namespace
} // namespace hostconfig
