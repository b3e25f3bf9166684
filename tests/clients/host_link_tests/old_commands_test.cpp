// Old-interface commands, the checked pass-through and the SCSI
// pass-through against the scripted fake: what each opcode sends, what
// comes back into the caller's area, and the replies they refuse.
#include <functional>

#include "clients/host/link/link_texts.h"
#include "protocol/bytes.h"
#include "tests/clients/host_link_tests/fake_fixture.h"

namespace hostlink {
namespace {

using host::kDirFromController;
using host::kDirNone;
using host::kDirToController;

// Drives the old-interface commands against a scripted fake and checks both ends: the bytes of the
// request that went out, and what the caller gets back in its return value and data area. Requests
// here are a head, 32 bytes for the command records, followed by data only when data go to the
// controller. A test first installs a reply with AnswerRecords or Reply, then makes the call, then
// reads the request back through Last. Calls that must be refused before sending are proved by a
// request count that does not move.
class OldCommands : public FakeLink {
protected:
  // The fake answers a command record as a controller would: 32 bytes plus
  // the data asked for (patterned), with the given command status.
  void AnswerRecords(uint16_t status = 0) {
    // Byte 22 of the request is the direction, and only 1 (from the controller) earns data beyond
    // the 32-byte head. Each data byte holds its own offset in the reply, so the first one is 32,
    // the value the tests look for in data[0].
    Reply([status](const Bytes &request) {
      const uint32_t length = proto::get_u32le(&request[16]);
      Bytes r = FakeServer::ReplyTo(request, 32 + (request[22] == 1 ? length : 0));
      for (size_t i = 32; i < r.size(); ++i) r[i] = uint8_t(i);
      proto::put_u16le(&r[20], status);
      return r;
    });
  }
};

TEST_F(OldCommands, TheOpcodeFixesWhatMoves) {
  AnswerRecords();
  struct Case {
    uint8_t opcode, p1;
    size_t caller; // the caller's data area
    uint8_t sent_opcode, direction;
    uint32_t length;
    bool address_cleared = false;
  };
  // The caller's area does not decide the length alone: 15 offers 20 bytes and 104 with p1 2
  // offers 250, yet both send length 0. For 104, p1 picks the direction: 0 reads, 1 writes, 2
  // moves nothing. 192 goes out as opcode 83 without data.
  const Case cases[] = {
      {5, 0, 96, 5, 1, 96},         {6, 0, 50, 6, 2, 50},       {42, 0, 22, 42, 2, 22},
      {7, 0, 3784, 7, 1, 3784},     {15, 0, 20, 15, 0, 0},      {30, 0, 0, 30, 0, 0},
      {43, 35, 0, 43, 0, 0},        {61, 0, 64, 61, 1, 64},     {77, 0, 3108, 77, 1, 3108},
      {83, 0, 192, 83, 1, 192},     {192, 0, 0, 83, 0, 0},      {28, 0, 100, 28, 1, 100},
      {104, 0, 250, 104, 1, 250},   {104, 1, 250, 104, 2, 250}, {104, 2, 250, 104, 0, 0},
      {112, 16, 12, 112, 1, 12},    {113, 16, 0, 113, 0, 0},    {209, 5, 40, 209, 1, 40, true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "opcode " << int(k.opcode) << " p1 " << int(k.p1));
    Bytes data(k.caller, 0xEE);
    // The arguments 2, p1, 6, 7, 3 land in two places: bytes 8 to 11 become 2, p1, 6, 3 and bytes
    // 25 to 31 become p1, 6, 7, 0, 0, 3, 0. For 209 only the 2 survives in the first group, while
    // the second stays complete.
    EXPECT_EQ(c.SendQrcCmd(k.opcode, 2, k.p1, 6, 7, 3, data), 0);
    const Bytes r = Last();
    EXPECT_EQ(r.size(), 32 + (k.direction == kDirToController ? k.length : 0));
    EXPECT_EQ(r[4], 21);
    EXPECT_EQ(r[24], k.sent_opcode);
    EXPECT_EQ(r[22], k.direction);
    EXPECT_EQ(proto::get_u32le(&r[16]), k.length);
    EXPECT_EQ(Bytes(r.begin() + 25, r.begin() + 32), (Bytes{k.p1, 6, 7, 0, 0, 3, 0}));
    EXPECT_EQ(Bytes(r.begin() + 8, r.begin() + 12),
              k.address_cleared ? (Bytes{2, 0, 0, 0}) : (Bytes{2, k.p1, 6, 3}));
    if (k.direction == kDirFromController) {
      EXPECT_EQ(data[0], 32) << "the data came back";
    }
    if (k.direction == kDirToController) {
      EXPECT_EQ(r[32], 0xEE) << "the data went out";
    }
    if (k.opcode == 15) {
      // The area was filled with 0xEE, so a zero here proves that the call cleared it although no
      // data were due.
      EXPECT_EQ(data[0], 0) << "nothing came back: nothing stale stays";
    }
  }
  const size_t before = fake.RequestCount();
  EXPECT_EQ(c.SendQrcCmd(99, 0, 0, 0, 0, 0, {}), -2) << "not in the table";
  // One byte too many: 8192 less the 32-byte head leaves 8160, and this is 8161. The limit holds
  // for reads as well as writes, since the reply has to fit too.
  Bytes big(8192 - 32 + 1);
  EXPECT_EQ(c.SendQrcCmd(6, 0, 0, 0, 0, 0, big), -2) << "does not fit";
  EXPECT_EQ(c.SendQrcCmd(28, 0, 0, 0, 0, 0, big), -2);
  EXPECT_EQ(fake.RequestCount(), before);
}

TEST_F(OldCommands, ResultsAndRefusedReplies) {
  // One nonzero command status for all the calls below shows which of them hand it on and which
  // return 0 regardless.
  AnswerRecords(0x0105);
  Bytes data(64);
  EXPECT_EQ(c.SendQrcCmd(61, 0, 0, 0, 0, 0, data), 0x0105) << "the command status";
  EXPECT_EQ(c.ReadControllerParameterBlock(0), 0) << "judged by code and length";
  EXPECT_EQ(c.m_Buffer[32], 32);
  EXPECT_EQ(c.WriteControllerParameterBlock(0), 0);
  // 32 bytes of head plus a 64-byte parameter block.
  EXPECT_EQ(Last().size(), 96u);
  EXPECT_EQ(c.WriteConfigurationCmd(0, Bytes(3108, 1)), 0x0105);
  EXPECT_EQ(Last()[24], 6) << "configuration kind 0";
  // The configuration kind alone changes the opcode from 6 to 79; the arguments stay the same.
  c.m_ConfigKind = host::kConfigOld;
  EXPECT_EQ(c.WriteConfigurationCmd(0, Bytes(3108, 1)), 0x0105);
  EXPECT_EQ(Last()[24], 79);
  // The image is larger than what is asked for: 3784 bytes against 3108. The 0xEE fill makes the
  // tail from 3108 on show whether it was cleared, which must happen even when the command status
  // fails the read.
  Bytes image(3784, 0xEE);
  EXPECT_EQ(c.ReadOldConfiguration(0, image), 0x0105) << "the command's status fails the read";
  EXPECT_EQ(proto::get_u32le(&Last()[16]), 3108u);
  EXPECT_EQ(image[3108], 0) << "what did not come is cleared";

  struct Case {
    const char *name;
    size_t length;
    uint8_t code;
  };
  // Each case breaks one check only. The short reply has the right code, 149, but 40 bytes instead
  // of 32 + 64 = 96; the other has all 96 bytes and the wrong code.
  for (const Case k : {Case{"short", 40, 149}, Case{"wrong code", 96, 150}}) {
    Reply([&](const Bytes &request) {
      Bytes r = FakeServer::ReplyTo(request, k.length);
      r[4] = k.code;
      return r;
    });
    EXPECT_EQ(c.SendQrcCmd(61, 0, 0, 0, 0, 0, data), -2) << k.name;
    EXPECT_EQ(c.ReadControllerParameterBlock(0), -2) << k.name;
  }
}

TEST_F(OldCommands, StartDeviceTellsWhyItFailed) {
  Reply([](const Bytes &request) { return FakeServer::ReplyTo(request, 32); });
  EXPECT_EQ(c.StartDeviceCmd(1, 2, 3, 255), 0);
  const Bytes r = Last();
  EXPECT_EQ(r[24], 16);
  EXPECT_EQ(r[22], kDirToController);
  // The direction says to the controller, yet the start carries no data: its three arguments
  // travel in the record bytes themselves.
  EXPECT_EQ(Bytes(r.begin() + 25, r.begin() + 32), (Bytes{2, 3, 255, 0, 0, 0, 0}));
  Reply([](const Bytes &request) {
    Bytes reply = FakeServer::ReplyTo(request, 32);
    proto::put_u16le(&reply[20], 0x0105);
    return reply;
  });
  EXPECT_EQ(c.StartDeviceCmd(1, 2, 3, 255), 0x0105) << "a refused start is no start";
  // The reply must be exactly the 32-byte head; eight extra bytes count as a communication
  // failure, not as a start.
  Reply([](const Bytes &request) { return FakeServer::ReplyTo(request, 40); });
  EXPECT_EQ(c.StartDeviceCmd(1, 2, 3, 255), -2);
  EXPECT_EQ(c.m_LastTransportFailure, host::kTransportCommunication);
  Reply([](const Bytes &request) { return FakeServer::ReplyTo(request, 16); });
  // An answer without bytes stands for a reply that never came. The call still returns -2, and the
  // server error is then 1.
  fake.Queue(Answer{{}, true, false});
  EXPECT_EQ(c.StartDeviceCmd(1, 2, 3, 255), -2);
  EXPECT_EQ(c.m_LastServerError, 1u);
}

// A command record's data go beside it: 33 writes, 32 reads, 43 with sub
// code 2 reads the flash descriptor and 3 writes it, 105 reads the length
// in record bytes 6 and 7.
TEST_F(OldCommands, RecordDirections) {
  AnswerRecords();
  struct Case {
    Bytes record;
    uint8_t direction;
    uint32_t length;
  };
  // The length sits in different bytes and byte orders. For 32 and 33 it is bytes 2 and 3, low
  // byte first: 0x00, 0x01 gives 256. For 105 it is bytes 6 and 7, high byte first: 0x01, 0x02
  // gives 258, where the other order would give 513.
  const Case cases[] = {
      {{32, 0, 0x10, 0x00, 1, 2, 3, 4, 0xDE, 0xAD, 0xBE, 0xEF, 9, 0, 0, 0}, kDirFromController, 16},
      {{33, 1, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kDirToController, 256},
      {{34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kDirToController, 0},
      {{43, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kDirToController, 0},
      {{43, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kDirFromController, 352},
      {{43, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kDirToController, 352},
      {{105, 0, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, kDirFromController, 258},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.record[0]) << "/" << int(k.record[2]));
    // Larger than the longest transfer, 352, so that data[k.length] is always inside the area and
    // can show the clearing.
    Bytes data(512, 0xEE);
    EXPECT_EQ(c.SendQrcCmdRecord(1, std::span<const uint8_t, 16>(k.record.data(), 16), data), 0);
    const Bytes r = Last();
    EXPECT_EQ(r[24], k.record[0]);
    EXPECT_EQ(r[22], k.direction);
    EXPECT_EQ(proto::get_u32le(&r[16]), k.length);
    EXPECT_EQ(r.size(), 32 + (k.direction == kDirToController ? k.length : 0));
    // Record bytes 2 to 7 are carried in order and byte 12 follows them directly. The first case
    // fills bytes 8 to 11 with other values, so picking the wrong byte would show.
    EXPECT_EQ(Bytes(r.begin() + 25, r.begin() + 32),
              (Bytes{k.record[2], k.record[3], k.record[4], k.record[5], k.record[6], k.record[7], k.record[12]}));
    EXPECT_EQ(Bytes(r.begin() + 8, r.begin() + 12), (Bytes{1, 0, 0, 0}));
    if (k.direction == kDirFromController) {
      EXPECT_EQ(data[0], 32);
      EXPECT_EQ(data[k.length], 0) << "the rest of the area cleared";
    }
  }
  const Bytes other{44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const size_t before = fake.RequestCount();
  Bytes data(512);
  EXPECT_EQ(c.SendQrcCmdRecord(1, std::span<const uint8_t, 16>(other.data(), 16), data), -2);
  Bytes short_data(10);
  // Bytes 2 and 3 announce 256 bytes while the caller holds 10, so sending would have to read past
  // the area.
  const Bytes write{33, 0, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(c.SendQrcCmdRecord(1, std::span<const uint8_t, 16>(write.data(), 16), short_data), -2)
      << "a write needs all its data";
  EXPECT_EQ(fake.RequestCount(), before);
}

TEST_F(OldCommands, TheCheckedPassThrough) {
  const uint8_t parameters[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Bytes data(64, 0xEE);
  Reply([](const Bytes &request) { return FakeServer::NcmdReply(request, 0x0105); });
  c.m_NewInterface = 1;
  app.m_CurrentController = 1;
  // A quiet caller tells the refusal itself; the flag holds for one command.
  c.m_Quiet = 1;
  EXPECT_EQ(c.SendQrcCmdChecked(32, 16, 64, 0, 1, 2, 0x11, 46, parameters, data), 0x105);
  EXPECT_EQ(c.m_Quiet, 0u);
  EXPECT_TRUE(boxes.Boxes().empty());
  boxes.ExpectBox("Error returned by firmware. Error code : 0x105.", plat::IDOK);
  EXPECT_EQ(c.SendQrcCmdChecked(32, 16, 64, 0, 1, 2, 0x11, 46, parameters, data), 0x105);
  // The 156 bytes are the head of a new-interface request; a read adds nothing to it. The first
  // three arguments start at 94, the next four at 108, the opcode is at 113 and the ten parameters
  // fill 114 to 123.
  const Bytes r = Last();
  EXPECT_EQ(r.size(), 156u);
  EXPECT_EQ(Bytes(r.begin() + 94, r.begin() + 97), (Bytes{32, 16, 64}));
  EXPECT_EQ(Bytes(r.begin() + 108, r.begin() + 112), (Bytes{0, 1, 2, 0x11}));
  EXPECT_EQ(r[113], 46);
  EXPECT_EQ(r[114], 1);
  EXPECT_EQ(r[123], 10);
  EXPECT_EQ(r[8], 1);
  EXPECT_EQ(r[20], kDirFromController);
  // A firmware refusal leaves the caller's area untouched, unlike the record commands, which clear
  // it.
  EXPECT_EQ(data[0], 0xEE);

  Reply([](const Bytes &request) {
    Bytes r = FakeServer::NcmdReply(request);
    std::fill(r.begin() + 156, r.end(), 0x42);
    return r;
  });
  EXPECT_EQ(c.SendQrcCmdChecked(32, 16, 64, 0, 1, 2, 0, 46, parameters, data), 0);
  EXPECT_EQ(data[63], 0x42);
  EXPECT_EQ(c.SendQrcCmdChecked(32, 0, 64, 0, 1, 2, 0, 44, parameters, data), 0);
  EXPECT_EQ(Last().size(), 156u + 64u) << "transfer code 0 writes";
  EXPECT_EQ(Last()[20], kDirToController);

  // A reply without the data it owes: nothing stale is copied.
  Reply([](const Bytes &request) { return FakeServer::ReplyTo(request, 156); });
  // The successful read above left 0x42 here, so the area is filled again before checking that a
  // failed one writes nothing.
  std::fill(data.begin(), data.end(), 0xEE);
  boxes.ExpectBox(host::texts::kCommunicationError, plat::IDOK);
  EXPECT_EQ(c.SendQrcCmdChecked(32, 16, 64, 0, 1, 2, 0, 46, parameters, data), -2);
  EXPECT_EQ(data[0], 0xEE);
  EXPECT_EQ(c.m_LastTransportFailure, host::kTransportCommunication);
}

TEST_F(OldCommands, TheScsiPassThrough) {
  std::array<uint8_t, 88> block{};
  block[10] = 0x12; // INQUIRY
  std::array<uint8_t, 36> result{};
  struct Case {
    size_t length;
    uint16_t status;
    uint8_t error, code;
    uint16_t command_status;
    int expected;
    size_t arrived;
  };
  // Data start at offset 112: 148 bytes bring all 36, 120 bring 8, 112 bring none, and all three
  // succeed. A reply shorter than that returns its own length, 100. Otherwise the result is the
  // status, the error byte or the command status, whichever is set, and 1 for a wrong reply code.
  const Case cases[] = {
      {148, 0, 0, 148, 0, 0, 36}, {120, 0, 0, 148, 0, 0, 8},     {112, 0, 0, 148, 0, 0, 0},
      {100, 0, 0, 148, 0, 100, 0}, {148, 0xF215, 0, 148, 0, 0xF215, 0}, {148, 0, 7, 148, 0, 7, 0},
      {148, 0, 0, 148, 2, 2, 0},   {148, 0, 0, 149, 0, 1, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.length);
    Reply([&](const Bytes &request) {
      Bytes r = FakeServer::ReplyTo(request, k.length);
      r[4] = k.code;
      r[7] = k.error;
      proto::put_u16le(&r[12], k.status);
      if (r.size() >= 22) proto::put_u16le(&r[20], k.command_status);
      for (size_t i = 112; i < r.size(); ++i) r[i] = 0x42;
      return r;
    });
    // Refilled for each case, so that zeros after a short reply come from this call and not from
    // an earlier one.
    result.fill(0xEE);
    EXPECT_EQ(c.SendQrcCdb(1, 2, 3, block, result), k.expected);
    if (k.expected == 0) {
      EXPECT_EQ(result[0], k.arrived ? 0x42 : 0);
      EXPECT_EQ(result[35], k.arrived == 36 ? 0x42 : 0) << "what did not come is cleared";
    }
  }
  const Bytes r = Last();
  EXPECT_EQ(r.size(), 112u);
  EXPECT_EQ(Bytes(r.begin() + 8, r.begin() + 12), (Bytes{1, 2, 3, 0}));
  // The request asks for 256 bytes whatever the caller's area holds, here 36.
  EXPECT_EQ(proto::get_u32le(&r[16]), 256u);
  EXPECT_EQ(r[22], kDirFromController);
  // The 88-byte block is copied in at offset 24, so its byte 10 is found at 34 and the request
  // ends at 112.
  EXPECT_EQ(r[34], 0x12);
}

} // namespace
} // namespace hostlink
