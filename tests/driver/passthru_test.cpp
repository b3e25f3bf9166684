// The pass-through requests on the simulated host: what reaches the
// controllers (the journal), what comes back, and what is refused before
// anything is sent.
#include "protocol/passthru_records.h"
#include "protocol/status.h"
#include "sim_daemon.h"
#include "tests/support/ipc_client.h"
#include "tests/support/ports.h"

using namespace drvsim;

namespace {

namespace st = proto::status;

// Controllers: 0 internal (pci0), 1 and 2 the external pair.
class PassThrough : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(d.start()) << d.describe();
    fd = d.open();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(buscan(fd), 0u);
  }

  // QRCIOC_USER_NCMD with sub-opcode `sub`; the record comes back in `r`.
  uint32_t ncmd(Bytes &r, uint8_t ctl, uint8_t sub, uint8_t dir, Bytes *data) {
    r = record(proto::QRCIOC_USER_NCMD);
    r[8] = ctl;
    r[13] = dir;
    r[36 + 2] = 0x20;
    r[36 + 21] = sub;
    proto::put_u32le(&r[4], data ? uint32_t(data->size()) : 0);
    return vxl::vxl_ioctl(fd, proto::QRCIOC_USER_NCMD, r.data(), data ? data->data() : nullptr,
                          data ? data->size() : 0);
  }

  // A request whose record names `length` bytes with a pointer field of 0
  // (no data behind it), sent as it stands; the reply's status.
  uint32_t without_data(uint32_t code, Bytes r) {
    int raw = kivtest::connect_loopback(d.daemon().port());
    auto got = kivtest::exchange(raw, code, r);
    ::close(raw);
    return got ? got->reply.header.status : 0xFFFFFFFFu;
  }

  size_t journal_size() { return d.journal().size(); }

  SimDaemon d{scenario({internal_controller("pci0")})};
  int fd = -1;
};

TEST_F(PassThrough, NewInterfaceCommandReturnsDataAndTheCommandsOwnStatus) {
  // Direction 1, 512 bytes of the controller information.
  Bytes r, data(512, 0xEE);
  ASSERT_EQ(ncmd(r, 0, 1, proto::kDirFromDevice, &data), 0u);
  EXPECT_EQ(proto::get_u16le(&r[14]), 0);
  EXPECT_EQ(data[2], 20);                        // type code
  EXPECT_EQ(proto::get_u32le(&r[16]), 0x80000200u); // 512 more bytes than asked for were there
  auto j = d.journal(1);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].where, "/dev/rd/c0d0 #0");
  EXPECT_EQ(proto::get_u32le(&j[0].bytes[4]), 512u);
  EXPECT_EQ(j[0].bytes[3], 0x10);

  // A sub-opcode the controller does not know: result 0, its status 0x8104.
  data.assign(512, 0);
  EXPECT_EQ(ncmd(r, 0, 99, proto::kDirFromDevice, &data), 0u);
  EXPECT_EQ(proto::get_u16le(&r[14]), 0x8104);

  // Asking for more than there is: the residue says how much was missing.
  data.assign(2048, 0);
  ASSERT_EQ(ncmd(r, 1, 1, proto::kDirFromDevice, &data), 0u);
  EXPECT_EQ(proto::get_u32le(&r[16]), 1024u);
  EXPECT_EQ(data[2], 100);
  EXPECT_EQ(data[1500], 0);
}

TEST_F(PassThrough, NewInterfaceRefusalsOnBothPathsKeepBit15AndPlatformErrorsMapToD000) {
  for (auto [ctl, id] : {std::pair<uint8_t, const char *>{0, "pci0"}, {1, "san0a"}}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(d.control({{"cmd", "inject"}, {"controller", id}, {"sub_opcode", 1}, {"status", 0x8105}})["ok"]);
    Bytes r, data(64);
    EXPECT_EQ(ncmd(r, ctl, 1, proto::kDirFromDevice, &data), 0u);
    EXPECT_EQ(proto::get_u16le(&r[14]), 0x8105);
  }
  // The kernel driver failing the request: a platform status 0xFF000000.
  ASSERT_TRUE(d.control({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", 1}, {"mode", "transport"}})["ok"]);
  Bytes r, data(64);
  EXPECT_EQ(ncmd(r, 0, 1, proto::kDirFromDevice, &data), 0xD000u);
}

// A failed command whose packed status carries no status of its own (a
// sense key other than 9 with ASC/ASCQ 0, a kernel result with a low byte
// of 0 and no sense) answers 0x8105, never 0; a NOT READY keeps its ASC/ASCQ.
TEST_F(PassThrough, FailuresWithoutAStatusOfTheirOwnNeverReadAsSuccess) {
  struct Case {
    uint8_t ctl;
    json inject;
    uint16_t status;
  };
  const Case cases[] = {
      {0, {{"mode", "sense"}, {"sense_key", 0x0B}}, 0x8105},
      {1, {{"mode", "sense"}, {"sense_key", 0x0B}}, 0x8105},
      {0, {{"mode", "kernel_result"}, {"result", 0x100}}, 0x8105},
      {0, {{"mode", "no_sense"}}, 0x8105},
      {1, {{"mode", "sense"}, {"sense_key", 2}, {"asc", 4}, {"ascq", 1}}, 0x0401},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.inject.dump() + " on controller " + std::to_string(c.ctl));
    json inject = c.inject;
    inject.update({{"cmd", "inject"}, {"controller", c.ctl == 0 ? "pci0" : "san0a"}, {"sub_opcode", 1}});
    ASSERT_TRUE(d.control(inject)["ok"]) << d.control(inject).dump();
    Bytes r, data(64, 0);
    EXPECT_EQ(ncmd(r, c.ctl, 1, proto::kDirFromDevice, &data), 0u);
    EXPECT_EQ(proto::get_u16le(&r[14]), c.status);
    EXPECT_EQ(data, Bytes(64, 0));
  }
  // The kernel's own result is refused on a path that has none.
  EXPECT_FALSE(d.control({{"cmd", "inject"}, {"controller", "san0a"}, {"sub_opcode", 1}, {"mode", "kernel_result"},
                          {"result", 0x100}})["ok"]);
}

// Sub-opcodes 146, 147 and 224 carry no parameters in the external
// controllers' 10-byte form: bytes 3-6 stay 0 whatever the block holds.
TEST_F(PassThrough, PauseAndBadDataTableCommandsSendNoParametersInTheScsiForm) {
  for (uint8_t sub : {146, 147, 224}) {
    SCOPED_TRACE(int(sub));
    Bytes r = record(proto::QRCIOC_USER_NCMD);
    r[8] = 1;
    r[13] = 0;
    r[36 + 2] = 0x20;
    r[36 + 16] = 3;
    r[36 + 17] = 4;
    r[36 + 18] = 1;
    r[36 + 21] = sub;
    ASSERT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_NCMD, r.data()), 0u);
    auto j = d.journal(1);
    ASSERT_EQ(j.size(), 1u);
    ASSERT_EQ(j[0].kind, "cdb");
    EXPECT_EQ(j[0].bytes[2], sub);
    EXPECT_EQ(Bytes(j[0].bytes.begin() + 3, j[0].bytes.begin() + 7), Bytes(4, 0));
  }
}

TEST_F(PassThrough, NewInterfaceSizesAtAndBeyondEachDataArea) {
  struct Case {
    uint8_t ctl;
    uint32_t size;
    uint32_t status;
  };
  // 12288 bytes for internal controllers, 15096 for external ones.
  for (Case c : {Case{0, 12288, 0}, Case{0, 12289, st::kNcmdTooBig}, Case{1, 15096, 0}, Case{1, 15097, st::kNcmdTooBig}}) {
    SCOPED_TRACE(testing::Message() << int(c.ctl) << "/" << c.size);
    size_t before = journal_size();
    Bytes r, data(c.size);
    EXPECT_EQ(ncmd(r, c.ctl, 1, proto::kDirFromDevice, &data), c.status);
    EXPECT_EQ(journal_size(), before + (c.status ? 0 : 1)); // a refusal sends nothing
    if (!c.status) {
      EXPECT_EQ(data[2], c.ctl ? 100 : 20);
    }
  }
  // Beyond what one message carries: the numeric limits, seen without data.
  for (Case c : {Case{0, 32769, st::kNcmdTooBigInternal}, Case{1, 32769, st::kNcmdTooBig}, Case{1, 40961, st::kNcmdTooBig}}) {
    Bytes r = record(proto::QRCIOC_USER_NCMD);
    r[8] = c.ctl;
    r[13] = proto::kDirFromDevice;
    proto::put_u32le(&r[4], c.size);
    EXPECT_EQ(without_data(proto::QRCIOC_USER_NCMD, r), c.status) << c.size;
  }
}

TEST_F(PassThrough, ALengthWithoutDataIsACopyFailureAndSendsNothing) {
  struct Case {
    uint32_t code;
    size_t length_at, ctl_at, dir_at;
    uint8_t ctl, dir;
    uint32_t status;
  };
  const Case cases[] = {
      {proto::QRCIOC_USER_NCMD, 4, 8, 13, 0, proto::kDirFromDevice, st::kNcmdCopyOut},
      {proto::QRCIOC_USER_NCMD, 4, 8, 13, 1, proto::kDirToDevice, st::kNcmdCopyIn},
      {proto::QRCIOC_USER_CMD, 4, 12, 13, 1, proto::kDirFromDevice, st::kUserCmdCopyOut},
      {proto::QRCIOC_USER_CMD, 4, 12, 13, 1, proto::kDirToDevice, st::kUserCmdCopyIn},
      {proto::QRCIOC_USER_CDB, 4, 12, 16, 1, proto::kDirFromDevice, st::kUserCdbCopyOut},
      {proto::QRCIOC_USER_CDB, 4, 12, 16, 1, proto::kDirToDevice, st::kUserCdbCopyIn},
      {proto::QRCIOC_OSI_CDB, 4, 12, 16, 1, proto::kDirFromDevice, st::kOsiCdbCopyOut},
      {proto::QRCIOC_OSI_CDB, 4, 12, 16, 1, proto::kDirToDevice, st::kOsiCdbCopyIn},
  };
  size_t before = journal_size();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " dir " << int(c.dir));
    Bytes r = record(c.code);
    proto::put_u32le(&r[c.length_at], 512);
    r[c.ctl_at] = c.ctl;
    r[c.dir_at] = c.dir;
    if (c.code == proto::QRCIOC_USER_NCMD) r[36 + 21] = 1;
    if (c.code == proto::QRCIOC_USER_CMD) r[16] = 0x0C;
    if (c.code == proto::QRCIOC_USER_CDB || c.code == proto::QRCIOC_OSI_CDB) r[28] = 6, r[30] = 0x12;
    EXPECT_EQ(without_data(c.code, r), c.status);
  }
  EXPECT_EQ(journal_size(), before);
}

TEST_F(PassThrough, OldInterfaceCommands) {
  // To an external controller: the 0x20 form on its SCSI generic path.
  Bytes r = record(proto::QRCIOC_USER_CMD), data(12, 0xEE);
  r[12] = 1;
  r[13] = proto::kDirFromDevice;
  r[16] = 0x0C; // long operation status
  proto::put_u32le(&r[4], 12);
  ASSERT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_CMD, r.data(), data.data(), data.size()), 0u);
  EXPECT_EQ(proto::get_u16le(&r[14]), 0);
  EXPECT_EQ(data, Bytes(12, 0)); // no long operation
  auto j = d.journal(1);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].where, "/dev/sg0");
  EXPECT_EQ(j[0].bytes, (Bytes{0x20, 0, 0x0C, 0, 0, 0, 0, 0, 12, 0}));

  // Refused with sense key 9 and 0x81 0x05: the controller's status, bit 15 clear.
  ASSERT_TRUE(d.control({{"cmd", "inject"}, {"controller", "san0a"}, {"opcode", 0x0C}, {"status", 0x8105}})["ok"]);
  ASSERT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_CMD, r.data(), data.data(), data.size()), 0u);
  EXPECT_EQ(proto::get_u16le(&r[14]), 0x0105);

  // Internal controllers take none; lengths past 35840 and past the area are refused.
  size_t before = journal_size();
  r[12] = 0;
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_CMD, r.data(), data.data(), data.size()), st::kOldCmdToNewInterface);
  r[12] = 1;
  Bytes big(6905);
  proto::put_u32le(&r[4], uint32_t(big.size()));
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_CMD, r.data(), big.data(), big.size()), st::kUserCmdTooBig);
  proto::put_u32le(&r[4], 40000);
  EXPECT_EQ(without_data(proto::QRCIOC_USER_CMD, r), st::kUserCmdTooBig);
  r[12] = 9;
  proto::put_u32le(&r[4], 0);
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_CMD, r.data()), st::kUserCmdNoController);
  r[12] = 1;
  r[16] = 0x10;
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_CMD, r.data()), st::kOldOpcodeRefused);
  EXPECT_EQ(journal_size(), before);
}

// INQUIRY of the device at channel 0, target 0 behind a controller.
Bytes inquiry_record(uint8_t ctl, uint8_t channel, uint8_t target, uint8_t lun) {
  Bytes r = record(proto::QRCIOC_USER_CDB);
  r[12] = ctl, r[13] = channel, r[14] = target, r[15] = lun;
  r[16] = proto::kDirFromDevice;
  proto::put_u32le(&r[4], 96);
  r[20 + 1] = 0x01;  // data from the device
  r[20 + 8] = 6;     // CDB length
  r[20 + 9] = 64;    // sense length
  r[30] = 0x12;
  r[34] = 96;
  return r;
}

TEST_F(PassThrough, ScsiCommandsThroughTheController) {
  Bytes r = inquiry_record(1, 0, 0, 0), data(96);
  ASSERT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_CDB, r.data(), data.data(), data.size()), 0u);
  EXPECT_EQ(proto::get_u16le(&r[18]), 0);
  EXPECT_EQ(proto::get_u16le(&r[22]), 96);
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 14), "KIVSIM");
  auto j = d.journal(1);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].bytes, (Bytes{0x21, 0, 0x12, 0x00, 0, 0, 0, 0, 96, 0}));

  // The controller refuses with key 9, 0x81 0x05: status 0x0105, the sense copied.
  ASSERT_TRUE(d.control({{"cmd", "inject"}, {"controller", "san0a"}, {"cdb", 0x21}, {"status", 0x8105}})["ok"]);
  r = inquiry_record(1, 1, 3, 0);
  ASSERT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_CDB, r.data(), data.data(), data.size()), 0u);
  EXPECT_EQ(proto::get_u16le(&r[18]), 0x0105);
  EXPECT_EQ(r[106], 2); // check condition
  EXPECT_EQ(r[42 + 2], 9);
  EXPECT_EQ(r[42 + 12], 0x81);
  EXPECT_EQ(r[42 + 13], 0x05);

  size_t before = journal_size();
  struct Case {
    uint8_t ctl, channel, target, lun;
    uint32_t status;
  };
  for (Case c : {Case{1, 0, 0, 1, st::kCdbBadLun}, Case{1, 2, 0, 0, st::kCdbBadChannel}, Case{1, 0, 16, 0, st::kCdbBadTarget},
                 Case{7, 0, 0, 0, st::kCdbNoController}}) {
    r = inquiry_record(c.ctl, c.channel, c.target, c.lun);
    EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_CDB, r.data(), data.data(), data.size()), c.status);
  }
  Bytes big(4097);
  r = inquiry_record(1, 0, 0, 0);
  proto::put_u32le(&r[4], uint32_t(big.size()));
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_CDB, r.data(), big.data(), big.size()), st::kUserCdbTooBig);
  // Internal controllers have no SCSI command slot.
  r = inquiry_record(0, 0, 0, 0);
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_USER_CDB, r.data(), data.data(), data.size()), st::kQrcScsiNotSupported);
  EXPECT_EQ(journal_size(), before);
}

TEST_F(PassThrough, ScsiCommandsOnTheOsPath) {
  Bytes r = inquiry_record(1, 0, 0, 0), data(96);
  ASSERT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_OSI_CDB, r.data(), data.data(), data.size()), 0u);
  EXPECT_EQ(proto::get_u16le(&r[18]), 0);
  EXPECT_EQ(std::string(data.begin() + 16, data.begin() + 27), "KIV SAN 100"); // the controller's own inquiry
  auto j = d.journal(1);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].where, "/dev/sg0");
  EXPECT_EQ(j[0].bytes, (Bytes{0x12, 0, 0, 0, 96, 0}));

  size_t before = journal_size();
  r = inquiry_record(7, 0, 0, 0);
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_OSI_CDB, r.data(), data.data(), data.size()), st::kOsiBadController);
  r = inquiry_record(1, 1, 0, 0);
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_OSI_CDB, r.data(), data.data(), data.size()), st::kOsiCdbSendFailed);
  EXPECT_TRUE(d.daemon().wait_for_log("kiv_osi_scdb: bad controller #: 1, chn# 1"));
  r = inquiry_record(0, 0, 0, 0); // an internal controller has no SCSI generic path
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_OSI_CDB, r.data(), data.data(), data.size()), st::kOsiCdbSendFailed);
  Bytes big(4097);
  r = inquiry_record(1, 0, 0, 0);
  proto::put_u32le(&r[4], uint32_t(big.size()));
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_OSI_CDB, r.data(), big.data(), big.size()), st::kOsiCdbTooBig);
  EXPECT_EQ(journal_size(), before);
}

} // namespace
