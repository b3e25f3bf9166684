// The pass-through commands' checks as pure functions, the trace summary
// against a table of frames, and the records the handlers fill (scripted
// driver). The rights as a client meets them are the program tests'.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_status.h"
#include "protocol/qrc_codes.h"
#include "server/handlers.h"
#include "server/passthru_checks.h"
#include "server/passthru_trace.h"
#include "tests/server/scripted_driver.h"
#include "tests/support/temp_dir.h"
#include "vxllib/vxl_debug.h"

namespace kivserv::test {
namespace {

using namespace proto;
namespace st = proto::status;

TEST(PassThroughChecks, FrameLengthsAndDirections) {
  // The first two numbers are sizes: 156 request bytes before any data, and a 100-byte driver
  // record. The data limit follows from the record: 16364 - 100 = 16264, so 16264 bytes pass below
  // and 16265 do not.
  const FrameRule rule{156, 100, st::kNcmdDataLengthWrong, st::kNcmdLengthWrong};
  struct Case {
    bool admin;
    uint8_t direction;
    uint32_t request, data;
    uint16_t want;
  };
  // Directions 0 and 1 need a request of exactly 156 bytes; direction 2 needs 156 plus the data,
  // and the administrator right. The length is compared before the size limit: in the last row 156
  // + 0xFFFFFFC8 wraps to 100 in 32 bits, which equals the request length, yet the row must get
  // the data-length status and not kRequestTooBig.
  const Case cases[] = {
      {true, 0, 156, 0, 0},
      {true, 1, 156, 4096, 0},
      {true, 1, 157, 4096, st::kNcmdLengthWrong},
      {true, 0, 160, 4, st::kNcmdLengthWrong},
      {true, 2, 156 + 64, 64, 0},
      {true, 2, 156, 64, st::kNcmdDataLengthWrong},
      {false, 2, 156 + 64, 64, st::kNotSuperUser},
      {true, 3, 156, 0, st::kNcmdLengthWrong},
      {true, 0xFF, 156, 0, st::kNcmdLengthWrong},
      // One exchange holds 16364 bytes, the record included.
      {true, 1, 156, 16264, 0},
      {true, 1, 156, 16265, st::kRequestTooBig},
      {true, 1, 156, 0xFFFFFFFF, st::kRequestTooBig},
      {true, 2, 156 + 16265, 16265, st::kRequestTooBig},
      // A length that wraps 32 bits is no match.
      {true, 2, 100, 0xFFFFFFFF - 55, st::kNcmdDataLengthWrong},
  };
  // The casts to int make a failure print numbers; a bare uint8_t would stream as a character.
  for (const Case &c : cases)
    EXPECT_EQ(check_frame(rule, c.admin, c.direction, c.request, c.data), c.want)
        << int(c.direction) << " " << c.request << " " << c.data;
}

// A kivs_remoteioctl_s request: code, offset, data size, then the record
// with its length field (for data-carrying codes) set to record_length.
Bytes remote(uint32_t code, uint16_t offset, uint32_t data_size, size_t length, uint32_t record_length = 0) {
  Bytes b = make_request(KIVS_REMOTEIOCTL, length);
  // The buffer grows to 16928 bytes whatever length says, so the writes below stay inside it even
  // for a 24-byte request. Callers therefore pass the length to the plan separately, or cut the
  // buffer back to it before running a handler.
  b.resize(32 + 512 + 16384, 0);
  put_u32le(&b[kRioCode], code);
  put_u16le(&b[kRioDataAddrOffset], offset);
  put_u32le(&b[kRioDataSize], data_size);
  // Where the length field sits in the record depends on the code. For a code without such a field
  // record_length is ignored.
  if (auto f = qrc_data_field(code)) put_u32le(&b[32 + f->length_at], record_length);
  return b;
}

TEST(PassThroughChecks, RemoteRequestPlans) {
  constexpr uint32_t kPerf = QRCIOC_GETPERFTRACEDATA; // 52-byte record, pointer at 8
  constexpr uint32_t kUnserved52 = 0x60344431;         // 52 bytes, not data-carrying
  struct Case {
    const char *what;
    Bytes request;
    uint32_t length;
    bool admin;
    uint16_t want;
    // Refused rows leave these two at zero, because the loop below compares them only for accepted
    // plans.
    uint32_t reply = 0;
    uint32_t data_size = 0;
  };
  // A request is 32 bytes, the record, then the data if the client sends it. With the 52-byte
  // record, 84 bytes means the data comes back and the reply is 84 + 4096 = 4180 bytes. With the
  // 100-byte record, 132 + 512 means the data goes out and the reply is 132; 140 fits neither
  // reading. A pointer takes 4 bytes, so offset 48 ends at 52 and fits, while 49 ends at 53. A
  // data-carrying code also takes its pointer at one place only, 8 for kPerf.
  const Case cases[] = {
      {"trace page back", remote(kPerf, 8, 4096, 84, 4096), 84, true, 0, 84 + 4096, 4096},
      {"trace page, offset 49", remote(kUnserved52, 49, 4, 84), 84, true, st::kRemoteOffsetBeyond},
      {"offset 48 of 52", remote(kUnserved52, 48, 4, 84), 84, true, 0, 88, 4},
      {"data-carrying, pointer elsewhere", remote(kPerf, 12, 4096, 84), 84, true, st::kRemoteOffsetBeyond},
      {"length field above the data", remote(kPerf, 8, 100, 84, 4096), 84, true, st::kRemoteDataLengthWrong},
      {"length field without a pointer", remote(kPerf, 0, 0, 84, 4), 84, true, st::kRemoteDataLengthWrong},
      {"data beyond one exchange", remote(kPerf, 8, 16364 - 52 + 1, 84), 84, true, st::kRemoteDataLengthWrong},
      {"data sent", remote(QRCIOC_USER_NCMD, 20, 512, 132 + 512, 512), 132 + 512, true, 0, 132, 512},
      {"length neither", remote(QRCIOC_USER_NCMD, 20, 512, 140, 512), 140, true, st::kRemoteDataLengthWrong},
      {"no pointer, wrong length", remote(QRCIOC_GETEVENT, 0, 0, 65), 65, true, st::kRemoteNoDataLengthWrong},
      {"no pointer", remote(QRCIOC_GETEVENT, 0, 0, 64), 64, false, 0, 64},
      {"no pointer, data size ignored", remote(QRCIOC_GETEVENT, 0, 100, 64), 64, false, 0, 64, 0},
      {"size limit by a user", remote(QRCIOC_SETSIZELIMIT, 0, 0, 80), 80, false, st::kNotSuperUser},
      {"shorter than the header part", remote(QRCIOC_GETEVENT, 0, 0, 24), 24, true, st::kRemoteTooShort},
      {"shorter than the record", remote(QRCIOC_GETEVENT, 0, 0, 63), 63, true, st::kRemoteTooShort},
      {"no status word", remote(0x20004401, 0, 0, 32), 32, true, st::kRemoteTooShort},
      {"pointer in a 4-byte record", remote(QRCIOC_BUSCAN, 4, 0, 36), 36, true, st::kRemoteOffsetBeyond},
      {"adapter request", remote(QRCIOC_HBAIOCTL, 24, 64, 64, 64), 64, true, 0, 128, 64},
  };
  for (const Case &c : cases) {
    // The length is given apart from the request because the buffer is padded far beyond it;
    // request.size() would hide the short-request cases.
    RemotePlan p = plan_remote_ioctl(c.request, c.length, c.admin);
    EXPECT_EQ(p.status, c.want) << c.what;
    if (p.status) continue;
    EXPECT_EQ(p.reply_length, c.reply) << c.what;
    EXPECT_EQ(p.data_size, c.data_size) << c.what;
  }
}

TEST(PassThroughChecks, ReadingTables) {
  EXPECT_TRUE(proto::qrc_code_only_reads(QRCIOC_GETEVENT));
  EXPECT_TRUE(proto::qrc_code_only_reads(0x61F84D20));
  EXPECT_FALSE(proto::qrc_code_only_reads(QRCIOC_SETSIZELIMIT));
  EXPECT_FALSE(proto::qrc_code_only_reads(QRCIOC_USER_NCMD));
  for (uint8_t sub : {1, 3, 5, 129, 148, 197, 201, 203, 204, 206, 208, 215}) EXPECT_TRUE(ncmd_sub_opcode_reads(sub));
  for (uint8_t sub : {0, 2, 4, 130, 134, 136, 140, 192, 202, 209}) EXPECT_FALSE(ncmd_sub_opcode_reads(sub)) << int(sub);
  for (uint8_t op : {0x10, 0x16, 0x1E, 0x1F, 0x57, 0x06, 0x21, 0x2B, 0x4D, 0x68, 0x71})
    EXPECT_FALSE(old_opcode_reads(op)) << int(op);
  for (uint8_t op : {0x05, 0x07, 0x1C, 0x3D, 0x55, 0x67, 0x70, 0xD1, 0xD3, 0xD4}) EXPECT_TRUE(old_opcode_reads(op));
  // The same number can fall on different sides in the old-command and SCSI tables: 0x4D reads
  // here but not above, and 0x55 reads above but not here. The two lists cannot be merged.
  for (uint8_t op : {0x00, 0x03, 0x12, 0x1A, 0x1C, 0x25, 0x37, 0x3C, 0x4D, 0x5A, 0xA0})
    EXPECT_TRUE(scsi_opcode_reads(op));
  for (uint8_t op : {0x04, 0x0A, 0x15, 0x2A, 0x3B, 0x55, 0xB5}) EXPECT_FALSE(scsi_opcode_reads(op)) << int(op);
}

TEST(PassThroughTrace, SummaryOfFrames) {
  // Old commands: opcode, command bytes 2-7, byte 12, data length.
  struct OldCase {
    uint8_t opcode;
    std::array<uint8_t, 6> bytes;
    uint8_t byte12;
    uint32_t length;
    TraceSummary want;
  };
  // Each byte holds its own position in the command, so an expected summary shows at once which
  // command byte was picked for which place.
  const std::array<uint8_t, 6> b27 = {2, 3, 4, 5, 6, 7};
  // The data length usually lands in summary bytes 7 and 8, high byte first: 0x1234 becomes 0x12,
  // 0x34. Exceptions have their own rows: 0x21 carries command bytes there, and 0x4E shows 16
  // although the length is 0x999. The two 0x1E rows differ only in the top bit of byte 7: with it
  // set (0x85) the summary shows 0x1B, without it (0x05) 0x1E.
  const OldCase olds[] = {
      {0x28, b27, 12, 0x1234, {0x20, 0, 0x44, 0x28, 7, 0, 0, 0x12, 0x34, 0}},
      {0x1E, {2, 3, 4, 5, 6, 0x85}, 12, 0, {0x20, 0, 0x44, 0x1B, 0x85, 0, 0, 0, 0, 0}},
      {0x1E, {2, 3, 4, 5, 6, 0x05}, 12, 0, {0x20, 0, 0x44, 0x1E, 0x05, 0, 0, 0, 0, 0}},
      {0x21, b27, 12, 0x1234, {0x20, 0, 0x21, 6, 5, 4, 0, 3, 2, 0}},
      {0x25, b27, 12, 0x10, {0x20, 0, 0x25, 2, 0, 0, 0, 0, 0x10, 12}},
      {0x69, b27, 12, 0x10, {0x20, 0, 0x69, 0, 0, 0, 0, 6, 7, 12}},
      {0x4E, b27, 12, 0x999, {0x20, 0, 0x4E, 2, 0, 0, 0, 0, 16, 0}},
      {0x72, b27, 12, 0x10, {0x20, 0, 0x72, 2, 3, 4, 5, 0, 0x10, 0}},
      {0xD1, b27, 12, 0x10, {0x20, 0, 0xD1, 2, 3, 0, 0, 4, 7, 0}},
      {0xD4, b27, 12, 0x10, {0x20, 0, 0xD4, 0, 0, 0, 0, 4, 7, 0}},
      {0x10, b27, 12, 0x10, {0x20, 0, 0x10, 2, 3, 4, 0, 0, 0x10, 0}},
  };
  for (const OldCase &c : olds)
    EXPECT_EQ(old_command_summary(c.opcode, c.bytes, c.byte12, c.length), c.want) << std::hex << int(c.opcode);

  // New commands: block byte k = k + 100, the sub-opcode in byte 21.
  auto block = [](uint8_t sub) {
    std::array<uint8_t, 32> b{};
    // An expected value minus 100 is the block byte it came from, as 117 is byte 17. The
    // sub-opcode is stored after the fill, which would otherwise leave 121 in byte 21.
    for (size_t k = 0; k < b.size(); ++k) b[k] = uint8_t(k + 100);
    b[21] = sub;
    return b;
  };
  struct NewCase {
    uint8_t sub;
    TraceSummary want;
  };
  // Block bytes appear high byte first, so 117, 116 is the pair at 16 and 17. The length 256 shows
  // as 0x01, 0x00 except for sub-opcode 12, where block bytes 25 to 30 fill those places too.
  const NewCase news[] = {
      {3, {0x22, 0, 3, 117, 116, 0, 0, 0x01, 0x00, 0}},
      {140, {0x22, 0, 140, 117, 116, 0, 0, 0x01, 0x00, 0}},
      {197, {0x22, 0, 197, 118, 117, 0, 0, 0x01, 0x00, 0}},
      {12, {0x22, 0, 12, 125, 126, 127, 128, 129, 130, 0}},
      {148, {0x22, 0, 148, 118, 117, 116, 0, 0x01, 0x00, 0}},
      {211, {0x22, 0, 211, 0, 122, 123, 0, 0x01, 0x00, 0}},
      {21, {0x22, 0, 21, 117, 116, 123, 122, 0x01, 0x00, 0}},
      {113, {0x22, 0, 113, 122, 123, 124, 0, 0x01, 0x00, 0}},
      {129, {0x22, 0, 129, 122, 0, 0, 0, 0x01, 0x00, 0}},
      {130, {0x22, 0, 130, 117, 116, 122, 0, 0x01, 0x00, 0}},
      {173, {0x22, 0, 173, 122, 123, 124, 125, 0x01, 0x00, 0}},
      {216, {0x22, 0, 216, 122, 123, 0, 0, 0x01, 0x00, 0}},
      {1, {0x22, 0, 1, 0, 0, 0, 0, 0x01, 0x00, 0}},
  };
  for (const NewCase &c : news) {
    auto b = block(c.sub);
    EXPECT_EQ(new_command_summary(b, 256), c.want) << int(c.sub);
  }
}

// Builds a new-interface frame with a different marker in each region, so that the test can tell
// which bytes reach the driver, which are replaced and which come back untouched.
Bytes ncmd_frame(uint8_t sub, uint8_t direction, uint32_t length) {
  Bytes f = make_ncmd_request(1, sub, direction, length, kKivsFlagNewInterface);
  f[kNcmdRecordByte12] = 0x5C;
  for (size_t k = 0; k < 32; ++k) f[kNcmdBlock + k] = uint8_t(0x80 + k);
  f[kNcmdOpcode] = kNcmdControllerRequest;
  // Written after the fill, which has just put 0x95 into this byte of the block.
  f[kNcmdSubOpcode] = sub;
  for (size_t k = 124; k < 156; ++k) f[k] = 0xC4; // travel unchanged
  for (size_t k = 28; k < 92; ++k) f[k] = 0xC2;
  return f;
}

TEST(PassThroughHandlers, ControllerCommandFrame) {
  HandlerBench b;
  // The script plays the driver: it fills the record and the data buffer and returns the driver
  // status. The controller's own status and the residue go into the record, apart from that return
  // value.
  b.driver.on(QRCIOC_USER_NCMD, [](std::span<uint8_t> rec, std::span<uint8_t> data) {
    put_u16le(&rec[14], 0x8106);
    put_u32le(&rec[16], 0x80000010);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    return 0u;
  });
  Bytes req = ncmd_frame(1, 1, 1024);
  Bytes r = b.run(kiv_qrc_ncmd, req);
  ASSERT_EQ(r.size(), 156u + 1024);
  // A controller status of 0x8106 does not make the request fail: kh_Status reports only the
  // driver's answer, and the data still follows.
  EXPECT_EQ(get_u16le(&r[kKhStatus]), 0);
  EXPECT_EQ(get_u16le(&r[kNcmdCmdStatus]), 0x8106) << "the controller's status as it came";
  EXPECT_EQ(get_u32le(&r[kNcmdResidue]), 0x80000010u);
  EXPECT_EQ(r[156 + 300], uint8_t(300));
  EXPECT_EQ(Bytes(r.begin() + 124, r.begin() + 156), Bytes(32, 0xC4));
  EXPECT_EQ(Bytes(r.begin() + 28, r.begin() + 92), Bytes(64, 0xC2));

  auto sent = b.driver.of(QRCIOC_USER_NCMD).at(0);
  // The command block starts at byte 36 of the driver record. The client filled its block with
  // 0x80 + k, so 0x83 in byte 3 was copied, while 32 in byte 2 (not 0x82) and 0 in byte 20 (not
  // 0x94) were set by the handler.
  const uint8_t *blk = &sent.record[36];
  EXPECT_EQ(get_u32le(&sent.record[4]), 1024u);
  EXPECT_EQ(sent.record[8], 1);
  EXPECT_EQ(sent.record[12], 0x5C);
  EXPECT_EQ(sent.record[13], 1);
  EXPECT_EQ(blk[2], 32);
  EXPECT_EQ(blk[3], 0x83);
  EXPECT_EQ(get_u32le(blk + 4), 1024u);
  EXPECT_EQ(Bytes(blk + 8, blk + 16), Bytes(8, 0)) << "block bytes 8-15 are not taken";
  EXPECT_EQ(Bytes(blk + 16, blk + 20), (Bytes{0x90, 0x91, 0x92, 0x93}));
  EXPECT_EQ(blk[20], 0) << "sense length";
  EXPECT_EQ(blk[21], 1);
  EXPECT_EQ(blk[22], 0x96);
  EXPECT_EQ(blk[31], 0x9F);

  // Direction 2: the data goes out, the reply is the frame alone.
  Bytes out = ncmd_frame(209, 2, 64);
  for (size_t i = 0; i < 64; ++i) out[156 + i] = uint8_t(0xA0 + i);
  r = b.run(kiv_qrc_ncmd, out);
  EXPECT_EQ(r.size(), 156u);
  EXPECT_EQ(b.driver.of(QRCIOC_USER_NCMD).at(1).data, Bytes(out.begin() + 156, out.end()));

  // A driver status: kh_Status, bare reply.
  b.driver.on(QRCIOC_USER_NCMD, answer_with({}, 0xF12A));
  r = b.run(kiv_qrc_ncmd, req);
  ASSERT_EQ(r.size(), 16u);
  EXPECT_EQ(get_u16le(&r[kKhStatus]), 0xF12A);
}

TEST(PassThroughHandlers, OldCommandFrame) {
  auto frame = [](uint8_t opcode, uint8_t direction, uint32_t length, uint8_t flags = 0) {
    // Only direction 2 carries data in the request; for direction 1 the length field alone says
    // how much is to come back.
    Bytes f = make_request(KIVS_QRC_CMD, 32 + (direction == 2 ? length : 0));
    f[kKhFlags] = flags;
    f[kKhCtl] = 2;
    put_u32le(&f[kQrcCmdDataLength], length);
    f[kQrcCmdDirection] = direction;
    f[kQrcCmdOpcode] = opcode;
    for (size_t k = 0; k < 6; ++k) f[kQrcCmdBytes2to7 + k] = uint8_t(0x32 + k);
    f[kQrcCmdByte12] = 0x3C;
    return f;
  };
  // Byte 74 of the controller information tells the two kinds apart here: 100 stands for an
  // external controller and 20 for an internal one.
  Bytes external(260), internal(260);
  external[74] = 100, internal[74] = 20;
  {
    HandlerBench b;
    b.driver.on(QRCIOC_GET_CONTROLLER_INFO, answer_with(external));
    b.driver.on(QRCIOC_USER_CMD, [](std::span<uint8_t> rec, std::span<uint8_t> data) {
      put_u16le(&rec[14], 0x0105);
      std::fill(data.begin(), data.end(), 0x77);
      return 0u;
    });
    Bytes r = b.run(kiv_ioctl, frame(0xD4, 1, 512));
    ASSERT_EQ(r.size(), 32u + 512);
    EXPECT_EQ(get_u16le(&r[kQrcCmdCmdStatus]), 0x0105);
    EXPECT_EQ(r[32 + 511], 0x77);
    // The command starts at record byte 16, so command byte n is found at 16 + n: the opcode at
    // 16, bytes 2 to 7 at 18 to 23, byte 12 at 28.
    auto sent = b.driver.of(QRCIOC_USER_CMD).at(0);
    EXPECT_EQ(get_u32le(&sent.record[4]), 512u);
    EXPECT_EQ(sent.record[12], 2);
    EXPECT_EQ(sent.record[13], 1);
    EXPECT_EQ(sent.record[16], 0xD4);
    EXPECT_EQ(sent.record[17], 0) << "command identifier";
    EXPECT_EQ(Bytes(sent.record.begin() + 18, sent.record.begin() + 24), (Bytes{0x32, 0x33, 0x34, 0x35, 0x36, 0x37}));
    EXPECT_EQ(sent.record[28], 0x3C);
  }
  struct Case {
    const char *what;
    Bytes info;
    uint32_t info_status;
    Bytes request;
    uint16_t want;
  };
  // An internal controller is refused in two ways: with the new-interface flag by
  // kOldCmdToNewController, without it by the driver's 0xF20F, which is passed on. The lambda
  // drops one data byte and rewrites the total length to 47, so the header agrees with the bytes
  // sent and only the data length (16) is wrong.
  const Case cases[] = {
      {"information unreadable", external, 0xF11C, frame(0xD4, 1, 16), st::kCtlInfoUnreadable},
      {"new interface, internal", internal, 0, frame(0xD4, 1, 16, 1), st::kOldCmdToNewController},
      {"new interface, external passes", external, 0, frame(0xD4, 1, 16, 1), 0},
      {"old interface, internal: the daemon refuses", internal, 0, frame(0xD4, 1, 16), 0xF20F},
      {"length with data", external, 0, [&] { Bytes f = frame(0x3C, 2, 16); f.pop_back(); put_u32le(f.data(), uint32_t(f.size())); return f; }(), st::kQrcCmdDataLengthWrong},
      {"bad direction", external, 0, frame(0xD4, 7, 0), st::kQrcCmdLengthWrong},
  };
  for (const Case &c : cases) {
    HandlerBench b;
    b.driver.on(QRCIOC_GET_CONTROLLER_INFO, answer_with(c.info, c.info_status));
    const bool external_type = c.info[74] == 100;
    b.driver.on(QRCIOC_USER_CMD, answer_with(Bytes(32), external_type ? 0 : 0xF20F));
    Bytes r = b.run(kiv_ioctl, c.request);
    EXPECT_EQ(get_u16le(&r[kKhStatus]), c.want) << c.what;
  }
}

TEST(PassThroughHandlers, ScsiCommandFrame) {
  auto frame = [](uint8_t direction, uint32_t length) {
    Bytes f = make_request(KIVS_QRC_CDB, 112 + (direction == 2 ? length : 0));
    f[kKhCtl] = 1, f[kKhChn] = 2, f[kKhTgt] = 3, f[kKhLun] = 0;
    put_u32le(&f[kQrcCdbDataLength], length);
    f[kQrcCdbDirection] = direction;
    for (size_t k = 0; k < 88; ++k) f[kQrcCdbBlock + k] = uint8_t(k);
    // Overwrites byte 10 of the block, so it has to follow the fill.
    f[kQrcCdbOpcode] = 0x12;
    return f;
  };
  struct Case {
    const char *what;
    uint16_t transferred, status;
    uint32_t want_length;
  };
  // The reply is 112 bytes plus what was transferred, capped at the 96 asked for: 36 gives 148,
  // and a reported 900 gives 208 rather than reading past the data buffer.
  const Case cases[] = {
      {"good, short", 36, 0, 112 + 36},
      {"more than asked", 900, 0, 112 + 96},
      {"check condition", 0, 2, 112},
  };
  for (const Case &c : cases) {
    HandlerBench b;
    b.driver.on(QRCIOC_USER_CDB, [c](std::span<uint8_t> rec, std::span<uint8_t> data) {
      put_u16le(&rec[22], c.transferred);
      put_u16le(&rec[18], c.status);
      // Sense bytes are written in every case, also with status 0, so the checks below can show
      // that the handler passes them on only when the SCSI status is not zero.
      for (size_t i = 0; i < 64; ++i) rec[42 + i] = uint8_t(0xB0 + i);
      rec[106] = 0x02;
      std::fill(data.begin(), data.end(), 0x55);
      return 0u;
    });
    const Bytes request = frame(1, 96);
    Bytes r = b.run(kiv_qrc_cdb, request);
    ASSERT_EQ(r.size(), c.want_length) << c.what;
    EXPECT_EQ(get_u32le(&r[kQrcCdbDataLength]), std::min<uint32_t>(c.transferred, 96)) << c.what;
    EXPECT_EQ(get_u16le(&r[kQrcCdbScsiStatus]), c.status) << c.what;
    if (c.status) {
      // The block moves from record byte 20 to frame byte 24, so sense written at record byte 42
      // appears at 46, and record byte 106 at 110.
      EXPECT_EQ(r[46], 0xB0) << c.what;
      EXPECT_EQ(r[109], 0xB0 + 63) << c.what;
      EXPECT_EQ(r[110], 0x02) << c.what;
    } else {
      // Byte 46 is block byte 22, which the request filled with 22; 0xB0 here would mean that
      // stale sense data had replaced it.
      EXPECT_EQ(r[46], 22) << "the block as sent";
    }
    auto sent = b.driver.of(QRCIOC_USER_CDB).at(0);
    EXPECT_EQ(Bytes(sent.record.begin() + 12, sent.record.begin() + 16), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(sent.record[16], 1);
    EXPECT_EQ(sent.record[17], 0);
    EXPECT_EQ(Bytes(sent.record.begin() + 20, sent.record.begin() + 108),
              Bytes(request.begin() + 24, request.begin() + 112));
    EXPECT_EQ(sent.record[20 + 10], 0x12);
  }
}

TEST(PassThroughHandlers, AdapterFrame) {
  HandlerBench b;
  // The driver fails first: the client gets the bare 16-byte header, yet the record it was sent
  // can still be inspected.
  b.driver.on(QRCIOC_HBAIOCTL, answer_with({}, 0xF22B));
  Bytes f = make_request(KIVS_HBA_CMD, 32);
  f[8] = 1, f[9] = 2, f[10] = 3, f[11] = 4;
  f[kHbaDirection] = 1;
  f[kHbaByte18] = 0x18, f[kHbaByte19] = 0x19;
  put_u32le(&f[kHbaWord20], 0x20202020), put_u32le(&f[kHbaWord24], 0x24242424);
  put_u32le(&f[kHbaDataLength], 1024);
  Bytes r = b.run(kiv_hba_cmd, f);
  ASSERT_EQ(r.size(), 16u);
  EXPECT_EQ(get_u16le(&r[kKhStatus]), 0xF22B);
  auto sent = b.driver.of(QRCIOC_HBAIOCTL).at(0);
  // The order differs from the client's frame: bytes 18 and 19 come before the direction. The last
  // byte goes out as zero and is where the driver leaves its result, as the second exchange shows.
  EXPECT_EQ(Bytes(sent.record.begin() + 4, sent.record.begin() + 12), (Bytes{1, 2, 3, 4, 0x18, 0x19, 1, 0}));
  EXPECT_EQ(get_u32le(&sent.record[12]), 0x20202020u);
  EXPECT_EQ(get_u32le(&sent.record[16]), 0x24242424u);
  EXPECT_EQ(get_u32le(&sent.record[20]), 1024u);

  b.driver.on(QRCIOC_HBAIOCTL, [](std::span<uint8_t> rec, std::span<uint8_t>) {
    rec[11] = 0x5A;
    return 0u;
  });
  r = b.run(kiv_hba_cmd, f);
  ASSERT_EQ(r.size(), 32u + 1024);
  EXPECT_EQ(r[kHbaResult], 0x5A);
}

TEST(PassThroughHandlers, RemoteRequest) {
  HandlerBench b;
  // A trace page: the record comes back with its length and the page.
  b.driver.on(QRCIOC_GETPERFTRACEDATA, [](std::span<uint8_t> rec, std::span<uint8_t> data) {
    put_u32le(&rec[8], 0); // the daemon's own pointer value
    put_u32le(&rec[28], 41);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 3);
    return 0u;
  });
  Bytes req = remote(QRCIOC_GETPERFTRACEDATA, 8, 4096, 84, 4096);
  // Cuts the padding off, so the handler gets just the 84 bytes a client would send: 32 and the
  // 52-byte record.
  req.resize(84);
  // The driver overwrites this field with 0, but the client must get its own pointer back, since
  // only the client can use it.
  put_u32le(&req[32 + 8], 0xCAFEF00D); // the client's pointer
  // Nonzero values in these header bytes make it visible that the reply clears them.
  put_u16le(&req[22], 0x2222), put_u32le(&req[28], 0x28282828);
  put_u16le(&req[kKhStatus], 0x1234);
  Bytes r = b.run(remoteioctl, req);
  ASSERT_EQ(r.size(), 84u + 4096);
  EXPECT_EQ(get_u16le(&r[kKhStatus]), 0x1234) << "left as the client sent it";
  EXPECT_EQ(get_u32le(&r[32 + 8]), 0xCAFEF00Du);
  EXPECT_EQ(get_u32le(&r[32 + 28]), 41u);
  // Data byte 100 is 100 * 3 = 300, which is 44 in eight bits.
  EXPECT_EQ(r[84 + 100], uint8_t(300));
  EXPECT_EQ(get_u16le(&r[22]), 0);
  EXPECT_EQ(get_u32le(&r[28]), 0u);
  auto sent = b.driver.of(QRCIOC_GETPERFTRACEDATA).at(0);
  // The client sent no data, but the driver still has to be offered a buffer of the full page to
  // fill.
  EXPECT_EQ(sent.data.size(), 4096u);

  // The daemon's status stays in the record.
  b.driver.on(QRCIOC_GETEVENT, answer_with({}, 0xF082));
  req = remote(QRCIOC_GETEVENT, 0, 0, 64);
  req.resize(64);
  r = b.run(remoteioctl, req);
  ASSERT_EQ(r.size(), 64u);
  EXPECT_EQ(get_u16le(&r[kKhStatus]), 0);
  // A status from the daemon is a result, not a failure: the whole 64-byte frame returns with it
  // in the first word of the record, where the client looks for it.
  EXPECT_EQ(get_u32le(&r[32]), 0xF082u);

  // A failed exchange: 0xF1E1.
  b.driver.on(QRCIOC_GETEVENT, [](std::span<uint8_t>, std::span<uint8_t>) { return uint32_t(st::kReconnectFailed); });
  // This status means that the driver was not reached, so there is no record to return and the
  // reply shrinks to the header.
  r = b.run(remoteioctl, req);
  ASSERT_EQ(r.size(), 16u);
  EXPECT_EQ(get_u16le(&r[kKhStatus]), st::kRemoteExchangeFailed);
}

TEST(PassThroughHandlers, TraceWritesTheSummaryAndData) {
  kivtest::TempDir dir("kivserv-trace-");
  const std::string path = dir.file("trace.dbg");
  FILE *log = std::fopen(path.c_str(), "w+");
  ASSERT_NE(log, nullptr);
  vxl::dbg_setstream(log);
  HandlerBench b;
  b.config.trace = true;
  b.driver.on(QRCIOC_USER_NCMD, answer_with({}));
  Bytes out = ncmd_frame(130, 2, 16);
  for (size_t i = 0; i < 16; ++i) out[156 + i] = uint8_t(0xA0 + i);
  b.run(kiv_qrc_ncmd, out);
  // The debug stream is shared by the process, so it is detached before the file is closed; later
  // output would otherwise go to a closed FILE. Closing also flushes the text that is read next.
  vxl::dbg_setstream(nullptr);
  std::fclose(log);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // This is the table's row for sub-opcode 130 (0x82) with this frame's markers: 91 90 are block
  // bytes 17 and 16, 96 is block byte 22, and 00 10 is the length 16.
  EXPECT_NE(text.str().find("CDB = 22 00 82 91 90 96 00 00 10 00   ctl =  1"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("a0 a1 a2"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("Status = 0"), std::string::npos) << text.str();
}

} // namespace
} // namespace kivserv::test
