// The old-interface frames against the scripted fake: the transfer rules
// per opcode, the copies back, the refusals unsent, the device start and
// the expansion block, the SCSI frame, and the new interface's expansion
// stream.
#include <functional>

#include "clients/san/link/config_stream.h"
#include "clients/san/engine/controller_port.h"
#include "protocol/bytes.h"
#include "tests/clients/san_link_tests/link_fixture.h"
#include "tests/clients/support/fake_server.h"

namespace linktest {
using clienttest::Answer;
using clienttest::Bytes;
using clienttest::FakeServer;
namespace {

using namespace san;

// The fake stands in for the server and link is the client under test, so every frame a test
// inspects has crossed a real connection. fake is declared before link, so it is built first and
// destroyed last, and the link never outlives its peer.
class OldFrames : public LinkTest {
protected:
  // The port has to be in the context before Connect. With 16 targets per channel a flat slot
  // number splits into channel and target: slot 21 is channel 1, target 5.
  OldFrames() {
    context.data_port = fake.port();
    link.m_TargetsPerChannel = 16;
    EXPECT_EQ(link.Connect(context.current_server_address), 0);
  }
  // Old commands are answered with their data (filled with fill) and
  // status; everything else is echoed.
  void AnswerOld(uint16_t status = 0, uint8_t fill = 0xAB) {
    // The request itself tells how long the reply must be. Byte 22 is the direction, and for a
    // read (1) the u32 at 16 gives the data bytes that follow the 32-byte header. A read of 64
    // bytes thus gets a 96-byte reply, a write just the header.
    fake.Respond([status, fill](const Bytes &request) {
      if (request[4] != 21) return FakeServer::Echo(request);
      const uint32_t length = proto::get_u32le(&request[16]);
      Bytes reply = FakeServer::ReplyTo(request, request[22] == 1 ? 32 + length : 32);
      std::fill(reply.begin() + 32, reply.end(), fill);
      proto::put_u16le(&reply[20], status);
      return FakeServer::One(reply);
    });
  }
  // Returned by value, so a test can hold on to one frame while it sends the next. At least one
  // request must have reached the fake.
  Bytes Last() { return fake.Requests().back(); }

  FakeServer fake;
  CServerConnection link{context};
};

// The opcode, and for 104 also p1, decides direction and length. Opcode 5 asks for 96 bytes
// however large the caller's buffer is, 104 reads, writes or moves nothing for p1 of 0, 1 and 2,
// and 192 goes out as 83.
TEST_F(OldFrames, TransferRulesByOpcode) {
  AnswerOld();
  // For a write the request grows by its data, so opcode 60 with 64 bytes sends 32 + 64 = 96. A
  // read announces its length at byte 16 but sends the bare 32-byte header.
  struct Case {
    uint8_t opcode, p1;
    size_t caller;             // the caller's buffer
    uint32_t request_length;   // bytes sent
    uint32_t data_length;      // request's u32 at 16
    uint8_t direction, opcode_sent;
  } cases[] = {
      {61, 0, 64, 32, 64, 1, 61},        {5, 0, 1570, 32, 96, 1, 5},      {104, 0, 20, 32, 20, 1, 104},
      {104, 1, 20, 52, 20, 2, 104},      {104, 2, 20, 32, 0, 0, 104},     {192, 0, 0, 32, 0, 0, 83},
      {60, 0, 64, 96, 64, 2, 60},        {112, 16, 12, 32, 12, 1, 112},   {113, 16, 0, 32, 0, 0, 113},
      {209, 7, 144, 32, 144, 1, 209},    {87, 0, 0, 32, 0, 0, 87},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.opcode));
    std::vector<uint8_t> buffer(c.caller, 0x11);
    EXPECT_EQ(link.SendQrcCmd(c.opcode, 3, c.p1, 2, 0, 9, buffer), 0);
    const Bytes r = Last();
    EXPECT_EQ(r.size(), c.request_length);
    EXPECT_EQ(r[4], 21);
    EXPECT_EQ(r[8], 3);
    EXPECT_EQ(proto::get_u32le(&r[16]), c.data_length);
    EXPECT_EQ(r[22], c.direction);
    EXPECT_EQ(r[24], c.opcode_sent);
    EXPECT_EQ(r[25], c.p1);
    EXPECT_EQ(r[30], 9);
    // p1 travels twice, in the command at byte 25 and in the header at byte 9. Opcode 209 is the
    // exception: its 7 appears at 25 while the header byte stays 0.
    EXPECT_EQ(r[9], c.opcode == 209 ? 0 : c.p1) << "header address";
    if (c.direction == 1 && c.caller) {
      // What arrived is copied, the rest zeroed.
      const size_t arrived = std::min<size_t>(c.data_length, c.caller);
      EXPECT_EQ(buffer[arrived - 1], 0xAB);
      // Opcode 5 is the row that gets here: 96 of 1570 bytes arrive, so buffer[95] holds the fill
      // and buffer[96] must have lost its initial 0x11.
      if (c.caller > arrived) {
        EXPECT_EQ(buffer[arrived], 0);
      }
    }
  }
}

TEST_F(OldFrames, RefusedUnsentAndStatusesReturned) {
  AnswerOld(0x0106);
  // The exchange buffer takes 16384 bytes including the 32-byte header, which leaves 16352 for
  // data. The second size fits exactly and the first is one byte over.
  std::vector<uint8_t> big(16353), fits(16352);
  const size_t sent = fake.RequestCount();
  EXPECT_EQ(link.SendQrcCmd(60, 0, 0, 0, 0, 0, big), -2) << "beyond the buffer";
  EXPECT_EQ(link.SendQrcCmd(99, 0, 0, 0, 0, 0, fits), -2) << "outside the table";
  EXPECT_EQ(fake.RequestCount(), sent);
  // A status from the controller comes back as a positive return value, which keeps it apart from
  // the -2 of a local refusal or a bad reply.
  EXPECT_EQ(link.SendQrcCmd(60, 0, 0, 0, 0, 0, fits), 0x106);
  EXPECT_EQ(Last().size(), 16384u);

  // A reply of the wrong length or code is -2.
  fake.Queue(FakeServer::One(Bytes(16, 0)));
  std::array<uint8_t, 64> page{};
  EXPECT_EQ(link.SendQrcCmd(61, 0, 0, 0, 0, 0, page), -2);
  fake.Respond([](const Bytes &request) { return FakeServer::One(FakeServer::ReplyTo(request, 32)); });
  EXPECT_EQ(link.SendQrcCmd(61, 0, 0, 0, 0, 0, page), -2) << "64 bytes announced, none came";
}

TEST_F(OldFrames, RecordsOfTheFlashAndEnclosureCommands) {
  AnswerOld();
  std::array<uint8_t, 40> data{};
  // The six bytes of the record land at frame bytes 25 to 30 and the value after them at 31, so
  // the fifth byte, 3, shows up at 29. The 40 data bytes make the frame 32 + 40 = 72.
  OldCommandRecord write{33, {40, 0, 1, 2, 3, 4}, 5, data};
  EXPECT_EQ(link.SendQrcCmdRecord(1, write), 0);
  EXPECT_EQ(Last().size(), 72u);
  EXPECT_EQ(Last()[29], 3);
  EXPECT_EQ(Last()[31], 5);
  // For opcode 105 the read length is in the last two record bytes, high byte first: {0, 30} asks
  // for 30 bytes, so data[29] is filled and data[30] is not.
  OldCommandRecord read{105, {0, 0, 0, 0, 0, 30}, 0, data};
  EXPECT_EQ(link.SendQrcCmdRecord(1, read), 0);
  EXPECT_EQ(data[29], 0xAB);
  EXPECT_EQ(data[30], 0);
  // Here the same two bytes are {1, 0}, which is 256. That exceeds the 40-byte buffer, so the
  // record is refused.
  OldCommandRecord too_long{105, {0, 0, 0, 0, 1, 0}, 0, data};
  EXPECT_EQ(link.SendQrcCmdRecord(1, too_long), -2);
  OldCommandRecord unknown{77, {}, 0, data};
  EXPECT_EQ(link.SendQrcCmdRecord(1, unknown), -2);
}

TEST_F(OldFrames, DeviceStartAndTheExpansionBlock) {
  AnswerOld();
  EXPECT_EQ(link.StartDeviceCmd(2, 1, 5, 0x10), 0);
  Bytes r = Last();
  EXPECT_EQ(r.size(), 32u);
  EXPECT_EQ(r[9], 1);
  EXPECT_EQ(r[10], 5);
  // The direction byte says 2 although the frame is header only and carries no data.
  EXPECT_EQ(r[22], 2);
  EXPECT_EQ(r[24], 16);
  EXPECT_EQ(r[25], 1);
  EXPECT_EQ(r[26], 5);
  EXPECT_EQ(r[27], 0x10);

  // Seven drives: six start, then the block of a migration with a new drive.
  WizardState wizard;
  wizard.wizard_mode = kWizardExpand;
  ExpandArrayInfo &x = wizard.expand;
  x.logical_drive = 2;
  x.new_drive_count = 7;
  x.drive_count_after = 10;
  // Slots 16 to 22 are channel 1, targets 0 to 6. The seventh is one more than the block can hold.
  for (int i = 0; i < 7; ++i) x.new_slots[i] = uint16_t(16 + i);
  x.create_new = 1;
  x.new_drive_raid = kRaid5 | kWriteBackBit;
  x.new_drive_second_flag = 1;
  boxes.ExpectBox("Expand Array: Too Many Physical Drives Selected, 6 max.", plat::IDOK);
  const size_t before = fake.RequestCount();
  EXPECT_EQ(link.ExpandArray(wizard, LogicalDriveTable{}, 2), 0);
  // Six device starts and one block make seven requests. The surplus drive is dropped after the
  // box, and the operation still goes on and returns 0.
  EXPECT_EQ(fake.RequestCount() - before, 7u);
  r = Last();
  ASSERT_EQ(r.size(), 64u);
  EXPECT_EQ(r[24], 42);
  const uint8_t *block = &r[32];
  // The block is 32 bytes long and this byte counts what follows its first four, 32 - 4 = 28.
  EXPECT_EQ(block[3], 28);
  EXPECT_EQ(block[4], 2);
  EXPECT_EQ(block[5], 0x02 | 0x04 | 0x08);
  // The write-back bit that the wizard keeps in the same value as the RAID level is taken out
  // here.
  EXPECT_EQ(block[6], kRaid5);
  EXPECT_EQ(block[7], 15);
  EXPECT_EQ(block[12], 1);
  EXPECT_EQ(block[14], 6);
  // Channel and target pairs start at byte 20. The sixth pair sits at 30 and 31, the last two
  // bytes of the block, which is why six drives are the limit. It holds slot 21 as 1 and 5.
  EXPECT_EQ(block[20 + 2 * 5], 1);
  EXPECT_EQ(block[21 + 2 * 5], 5);

  // The wizard still carries create_new and the RAID 5 choice from the run above. In this mode
  // they must not reach the block, so the flags are 0x01 alone and the level is 0.
  wizard.wizard_mode = kWizardCapacityExpansion;
  x.new_drive_count = 1;
  EXPECT_EQ(link.ExpandArray(wizard, LogicalDriveTable{}, 2), 0);
  EXPECT_EQ(Last()[32 + 5], 0x01);
  EXPECT_EQ(Last()[32 + 6], 0);

  // A start that is not answered as command 21 stops before the block.
  fake.Queue(FakeServer::One(Bytes{16, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  boxes.ExpectBox("Expand Array: Physical Drive 1:0 failed to start. Aborting operation.", plat::IDOK);
  EXPECT_EQ(link.ExpandArray(wizard, LogicalDriveTable{}, 2), -2);
  EXPECT_EQ(link.m_LastServerError, 1);
}

TEST_F(OldFrames, ScsiFrameTakesItsTransferFromTheControlByte) {
  // Byte n of the caller's block travels at frame byte 24 + n, in both directions. The command
  // byte block[10] is therefore request[34], the sense data at block[22] is reply[46], and
  // block[86] is reply[110].
  fake.Respond([](const Bytes &request) {
    const uint32_t length = proto::get_u32le(&request[16]);
    Bytes reply = FakeServer::ReplyTo(request, request[22] == 1 ? 112 + length : 112);
    if (request[34] == 0x00) { // TEST UNIT READY: check condition with sense
      proto::put_u16le(&reply[20], 2);
      reply[46 + 2] = 2;
      reply[46 + 15] = 0x80;
      reply[110] = 2;
    } else if (request[22] == 1) {
      std::fill(reply.begin() + 112, reply.end(), 0x5A);
    }
    return FakeServer::One(reply);
  });
  ScsiBlock block{};
  // The control byte sets the direction: 0x21 reads, 0x22 writes, and 0x20 moves no data. It is
  // the caller's job to set it before SendScsiBlock.
  block[1] = 0x21;
  block[10] = 0x12;
  std::vector<uint8_t> data(256);
  EXPECT_EQ(link.SendScsiBlock(1, 2, 3, block, data), 0);
  Bytes r = Last();
  EXPECT_EQ(r.size(), 112u);
  EXPECT_EQ(r[4], 20);
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 8, r.begin() + 12), (std::vector<uint8_t>{1, 2, 3, 0}));
  // The length does not follow the caller's 256-byte buffer. The frame asks for 128, and those
  // bytes fill data[0] to data[127].
  EXPECT_EQ(proto::get_u32le(&r[16]), 128u);
  EXPECT_EQ(r[22], 1);
  EXPECT_EQ(data[127], 0x5A);
  EXPECT_EQ(data[128], 0);

  block.fill(0);
  block[1] = 0x22;
  block[10] = 0x15;
  // Byte 4 of the six-byte SCSI command is its parameter length. Twelve bytes are sent after the
  // 112-byte frame, giving 124, with the last of them at 123.
  block[14] = 12;
  std::fill(data.begin(), data.begin() + 12, 0x77);
  EXPECT_EQ(link.SendScsiBlock(1, 2, 3, block, data), 0);
  EXPECT_EQ(Last().size(), 124u);
  EXPECT_EQ(Last()[22], 2);
  EXPECT_EQ(Last()[123], 0x77);

  block.fill(0);
  block[1] = 0x20;
  // A check condition comes back as the return value 2, and the sense bytes are copied into the
  // caller's own block, where the next lines find them.
  EXPECT_EQ(link.SendScsiBlock(1, 2, 3, block, data), 2);
  EXPECT_EQ(block[86], 2);
  EXPECT_EQ(block[22 + 2], 2);
  EXPECT_EQ(block[22 + 15], 0x80);

  // The short form copies 36 bytes of what came.
  block.fill(0);
  std::array<uint8_t, 36> out{};
  // The control byte is left 0 here, yet data arrives, so the short form sets up the read by
  // itself.
  block[10] = 0x12;
  EXPECT_EQ(link.SendQrcCdb(1, 2, 3, block, out), 0);
  EXPECT_EQ(out[35], 0x5A);
}

// The new interface's expansion of drive 0 (RAID 5 on three drives) by one.
class FsiExpansion : public OldFrames {
protected:
  // The base class has already connected by now. The link gets the new interface and a known drive
  // 0, and the fake's replies switch to Reply, which looks at devconf_length on every call, so a
  // test may change it later.
  FsiExpansion() {
    link.m_NewInterface = 1;
    LogicalDriveRecord &drive = link.m_LogicalDrives[0];
    drive.span_count = 1;
    drive.span_arrays[0] = 0;
    drive.member_count = 3;
    fake.Respond([this](const Bytes &request) { return Reply(request); });
  }
  // The sub-opcode in byte 113 selects the reply. 197 translates the added drive to the id 0xC080,
  // 203 returns the present configuration of the drive, and the data of 198 is kept in zova for
  // the test to read.
  Answer Reply(const Bytes &request) {
    Bytes reply = FakeServer::NcmdReply(request);
    const uint8_t sub = request[113];
    if (sub == 197) proto::put_u16le(&reply[156], 0xC080);
    if (sub == 203) {
      stream::Writer w;
      // RAID 5 on three members leaves two for data, so the drive's size is twice the 1048576 of
      // each member.
      w.Head(kRaid5, 1, 0, 2 * 1048576, 3, 8, 5, 0, 1048576);
      for (uint16_t id : {0xC000, 0xC001, 0xC002}) w.AddMember(1, id, 0);
      std::copy(w.Bytes().begin(), w.Bytes().end(), reply.begin() + 156);
      // This is the part of the 4096 requested bytes that did not come. With a 40-byte record it
      // is 4056, and the link must take 40 bytes as valid.
      proto::put_u32le(&reply[24], uint32_t(4096 - devconf_length));
    }
    if (sub == 198) zova = Bytes(request.begin() + 156, request.end());
    return FakeServer::One(reply);
  }
  WizardState Wizard(int mode) {
    WizardState wizard;
    wizard.wizard_mode = mode;
    wizard.expand.new_drive_count = 1;
    wizard.expand.drive_count_after = 4;
    wizard.expand.new_slots[0] = 16;
    wizard.expand.size_table[0] = 1048576;
    return wizard;
  }

public:
  // A record is a 16-byte head plus 8 bytes per member, 40 for three drives. These fields are
  // public because the spoil functions reach them through an FsiExpansion reference, which
  // protected access would not allow.
  size_t devconf_length = 16 + 3 * 8;
  Bytes zova;
};

TEST_F(FsiExpansion, TheStreamOfTheExpandedDrive) {
  EXPECT_EQ(link.ExpandArray(Wizard(kWizardCapacityExpansion), LogicalDriveTable{}, 0), 0);
  std::optional<stream::Record> r = stream::ReadRecord(zova, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->count, 4);
  // Four members leave three for data, so the size grows from 2 to 3 times 1048576 while the share
  // of each member stays the same.
  EXPECT_EQ(r->size, 3u * 1048576);
  EXPECT_EQ(r->per_member, 1048576u);
  ASSERT_EQ(r->members.size(), 4u);
  EXPECT_EQ(r->members[3].id, 0xC080);
  EXPECT_EQ(zova.size(), 16u + 4 * 8);

  // Migration with a new drive of the added space.
  WizardState wizard = Wizard(kWizardExpand);
  wizard.expand.create_new = 1;
  wizard.expand.new_drive_id = 1;
  wizard.expand.new_drive_raid = kRaid0 | kWriteBackBit;
  wizard.expand.new_drive_size = 1000;
  wizard.expand.size_table[0] = 2000000;
  LogicalDriveTable planned{};
  planned[0].stripe_size_kb = 64;
  planned[0].cache_line_kb = 8;
  EXPECT_EQ(link.ExpandArray(wizard, planned, 0), 0);
  const stream::Walk walk = stream::ReadAll(zova);
  // zova is replaced by each 198 request, so finding two records in it means that both drives went
  // out in one stream.
  ASSERT_EQ(walk.records.size(), 2u);
  // The old drive keeps its size of 2097152, now spread over three data members instead of two:
  // 699050 on each, rounded down.
  EXPECT_EQ(walk.records[0].per_member, 2u * 1048576 / 3);
  const stream::Record &added = walk.records[1];
  EXPECT_EQ(added.id, 1);
  EXPECT_EQ(added.flags, 0x10);
  EXPECT_EQ(added.stripe_code, 8);
  EXPECT_EQ(added.cache_line_code, 5);
  // The new drive gets what the old one leaves free on each member: 2000000 - 699050 = 1300950.
  EXPECT_EQ(added.per_member, 2000000u - 2 * 1048576 / 3);
  EXPECT_EQ(added.members.size(), 4u);
}

// Unsent refers to the new configuration, request 198. Reads may still go out first, as the short
// record can only be noticed after its reply. These refusals return 1, not -2.
TEST_F(FsiExpansion, RefusedUnsent) {
  struct Case {
    const char *name;
    std::function<void(WizardState &, FsiExpansion &)> spoil;
  } cases[] = {
      {"17 drives", [](WizardState &w, FsiExpansion &) { w.expand.new_drive_count = 17; }},
      {"RAID 5 of one drive", [](WizardState &w, FsiExpansion &) { w.expand.drive_count_after = 1; }},
      {"past 32 bits", [](WizardState &w, FsiExpansion &) { w.expand.size_table[0] = 0xF0000000; }},
      {"a short record", [](WizardState &, FsiExpansion &f) { f.devconf_length = 30; }},
  };
  for (const Case &c : cases) {
    WizardState wizard = Wizard(kWizardCapacityExpansion);
    // The wizard is rebuilt for each case, but devconf_length and zova belong to the fixture and
    // would carry over from the case before.
    devconf_length = 16 + 3 * 8;
    zova.clear();
    c.spoil(wizard, *this);
    EXPECT_EQ(link.ExpandArray(wizard, LogicalDriveTable{}, 0), 1) << c.name;
    EXPECT_TRUE(zova.empty()) << c.name;
  }
}

} // namespace
} // namespace linktest
