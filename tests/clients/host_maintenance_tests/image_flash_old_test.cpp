// The old-interface flash over a scripted peer (kivdrvd's controllers all
// take the new interface): the regions of a Bios+Fw image with and without
// the BIOS signature, the commit's order, and the failures' results.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "clients/host/files/image_flash_old.h"
#include "clients/host/link/flash_descriptor.h"
#include "clients/platform/clock.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "tests/clients/host_link_tests/host_fixture.h"
#include "tests/clients/support/fake_server.h"
#include "tests/support/temp_dir.h"

namespace hostmaintenance {
namespace {

using namespace host;
using clienttest::Bytes;
using clienttest::FakeServer;

// A scripted controller for the old flash interface: it keeps a descriptor block and a
// byte-addressed flash in memory, and logs the commands it receives so that tests can compare
// their order.
class OldFlashPeer : public hostlink::HostLinkTest {
protected:
  void SetUp() override {
    app.m_DataPort = fake.port();
    descriptor[10] = 5;
    // Entry i starts at byte 32 + 64 * i and holds address, size and record type. Type i + 1 sits
    // at 0x100000 * (i + 1), so the BIOS entry, type 3, is at 0x300000 and an address shifted
    // right by 20 gives the type back.
    for (uint8_t i = 0; i < 5; ++i) {
      proto::put_u32le(&descriptor[32 + 64 * i], 0x100000u * (i + 1));
      proto::put_u32le(&descriptor[36 + 64 * i], 0x1000);
      descriptor[40 + 64 * i] = uint8_t(i + 1);
    }
    fake.Respond([this](const Bytes &r) { return Reply(r); });
    ASSERT_EQ(link.Connect(app.GetCurrentServerAddress()), 0);
  }
  void TearDown() override { link.Disconnect(); }

  // Opcode 43 works on the descriptor: sub 2 reads it, sub 3 replaces it, sub 1 comes last as the
  // commit. Opcode 33 writes flash bytes. Other requests are echoed, which lets Connect through.
  clienttest::Answer Reply(const Bytes &r) {
    if (r[4] != proto::KIVS_QRC_CMD) return FakeServer::Echo(r);
    const uint8_t op = r[proto::kQrcCmdOpcode], sub = r[proto::kQrcCmdBytes2to7];
    const uint32_t length = proto::get_u32le(&r[proto::kQrcCmdDataLength]);
    const bool from_controller = r[proto::kQrcCmdDirection] == 1;
    Bytes reply = FakeServer::ReplyTo(r, from_controller ? 32 + length : 32);
    if (op == 43) {
      log.push_back("43/" + std::to_string(sub));
      if (sub == 2) std::copy(descriptor.begin(), descriptor.end(), reply.begin() + 32);
      if (sub == 3) std::copy(r.begin() + 32, r.begin() + 32 + 352, descriptor.begin());
      // Only the status marks the refusal; a refused sub 3 has already replaced the descriptor
      // here.
      if (sub == refuse) proto::put_u16le(&reply[proto::kQrcCmdCmdStatus], 0x0105);
    } else if (op == 33) {
      const uint32_t address = proto::get_u32le(&r[proto::kQrcCmdBytes2to7 + 2]);
      // A run of consecutive writes becomes one log entry, named after the address of its first
      // piece, so the expected logs don't depend on the piece size.
      if (log.empty() || log.back().rfind("33 ", 0) != 0) log.push_back("33 " + std::to_string(address >> 20));
      for (uint32_t i = 0; i < length; ++i) flash[address + i] = r[32 + i];
    }
    return FakeServer::One(reply);
  }
  // The file's bytes as the dialog reads them from disk.
  std::vector<uint8_t> Image(const std::vector<uint8_t> &bytes) {
    const std::string path = dir.file("old.img");
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // LoadImageFile reads them.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    std::vector<uint8_t> read;
    EXPECT_EQ(LoadImageFile(path, read), 0);
    return read;
  }
  // A 512-byte header, then 0x8000 bytes for the BIOS part and 0x1000 for the firmware.
  static std::vector<uint8_t> BiosFw(bool signature) {
    std::vector<uint8_t> f(512 + 0x9000, 0);
    std::memcpy(f.data(), "VIMGVEXL", 8);
    proto::put_u32le(&f[8], uint32_t(f.size()));
    f[13] = 6;
    // The pattern repeats every 253 bytes, so the two possible firmware starts differ: byte 512 is
    // 7 and byte 512 + 0x8000 is 138.
    for (size_t i = 512; i < f.size(); ++i) f[i] = uint8_t(i % 253 + 1);
    if (signature) {
      f[512] = 0x55;
      f[513] = 0xAA;
    }
    return f;
  }

  kivtest::TempDir dir{"old-flash-"};
  FakeServer fake;
  CServerConnection &link = app.Link();
  plat::FakeClock clock{1781000000};
  std::array<uint8_t, 352> descriptor{};
  // Keyed by address, so its size counts the distinct bytes written.
  std::map<uint32_t, uint8_t> flash;
  std::vector<std::string> log;
  // The sub-opcode of opcode 43 to refuse; -1 matches none.
  int refuse = -1;
};

TEST_F(OldFlashPeer, BiosAndFirmwareThenTheCommit) {
  const auto file = BiosFw(true);
  EXPECT_EQ(FlashImageFileOld(link, 0, Image(file), clock), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"43/2", "33 3", "43/3", "43/2", "33 2", "43/3", "43/2", "43/3", "43/1"}))
      << "BIOS region, firmware region, then the commit";
  EXPECT_EQ(flash[0x300000], 0x55) << "the BIOS at its entry's address";
  EXPECT_EQ(flash[0x200000], file[512 + 0x8000]) << "the firmware part after the BIOS part";
  // Together 256 KB, although the file has only 0x1000 bytes of firmware: the write covers more
  // than the file supplies.
  EXPECT_EQ(flash.size(), 0x8000u + 0x38000u);
  // The count starts at 0 and rises once for the whole flash, not once per region.
  EXPECT_EQ(proto::get_u16le(&descriptor[8]), 1) << "flash count + 1";
  EXPECT_EQ(proto::get_u16le(&descriptor[32 + 64 * 1 + 22]), 2026) << "the firmware entry's flash year";
}

TEST_F(OldFlashPeer, WithoutTheSignatureOnlyTheFirmware) {
  const auto file = BiosFw(false);
  EXPECT_EQ(FlashImageFileOld(link, 0, Image(file), clock), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"43/2", "33 2", "43/3", "43/2", "43/3", "43/1"}));
  // Without 0x55 0xAA at the start of the data, the firmware is taken from right behind the
  // header.
  EXPECT_EQ(flash[0x200000], file[512]);
}

TEST_F(OldFlashPeer, FailuresAndTheirResults) {

  // One data byte more than 256 KB; the empty log shows that not even the descriptor was read.
  std::vector<uint8_t> big(512 + 256 * 1024 + 1, 0);
  std::memcpy(big.data(), "VIMGVEXL", 8);
  proto::put_u32le(&big[8], uint32_t(big.size()));
  big[13] = 2;
  EXPECT_EQ(FlashOldImages(link, 0, Image(big), clock), kOldFlashBadSize) << "beyond the 256 KB buffer";
  EXPECT_TRUE(log.empty());

  refuse = 1;
  EXPECT_EQ(FlashImageFileOld(link, 0, Image(BiosFw(false)), clock), kOldFlashCommitFailed);
  log.clear();
  // The descriptor write after the region's data is refused, so the failure belongs to the image
  // and not to the commit.
  refuse = 3;
  EXPECT_EQ(FlashImageFileOld(link, 0, Image(BiosFw(false)), clock), kOldFlashImageFailed);
}

} // namespace
} // namespace hostmaintenance
