// Enclosure firmware: the ".efi" file check, and the discovery and download
// through the controller's pass-through against a scripted server whose
// enclosures answer the SCSI commands, with the failures that must stop
// everything after them.
#include <gtest/gtest.h>

#include <fstream>

#include "clients/platform/clock.h"
#include "clients/san/link/ses_firmware.h"
#include "protocol/bytes.h"
#include "tests/clients/san_link_tests/link_fixture.h"
#include "tests/clients/support/fake_server.h"
#include "tests/support/temp_dir.h"

namespace {

using clienttest::Bytes;
using clienttest::FakeServer;

// A file: the header, the locator (offset, length, 1) and image bytes.
Bytes EfiFile(uint32_t image_length, uint32_t offset = 297, uint32_t claimed = 0) {
  // The default offset 297 places the image straight after the 9-byte locator at 288 to 296. An
  // offset or claimed length that disagrees with the bytes present makes a damaged file; claimed 0
  // stands for the real image_length.
  Bytes f(297);
  std::memcpy(f.data(), "XXXX", 4);
  f[4] = 1;
  // The date is packed two decimal digits to a byte, so 19 99 12 31 is reported as 1999-12-31.
  f[12] = 0x19, f[13] = 0x99, f[14] = 0x12, f[15] = 0x31;
  std::memcpy(&f[256], "VENDOR01", 8);
  std::memcpy(&f[264], "ENCLOSURE MODEL ", 16);
  std::memcpy(&f[280], "A1B2", 4);
  f[284] = 1;
  proto::put_u32be(&f[288], offset);
  proto::put_u32be(&f[292], claimed ? claimed : image_length);
  f[296] = 1;
  for (uint32_t i = 0; i < image_length; ++i) f.push_back(uint8_t(i * 7));
  return f;
}

// The checker takes the file's leading bytes and its full size separately. Starting from one good
// file, each case spoils a single property, so the message shows which check refused it.
TEST(SesFirmwareFile, ChecksWhatItWillSend) {
  const san::SesFileCheck good = san::CheckSesFirmwareBytes(EfiFile(100), 397);
  ASSERT_TRUE(good.ok) << good.message;
  EXPECT_EQ(good.message, "Vendor  : VENDOR01\r\nProduct : ENCLOSURE MODEL \r\nVersion : A1B2\r\nDate    : 1999-12-31");
  EXPECT_EQ(good.image_offset, 297u);
  EXPECT_EQ(good.image_length, 100u);
  struct Case {
    const char *what;
    Bytes bytes;
    // The size is passed apart from the bytes, so the 1 MiB cases can claim a large file while
    // holding only its first 297 bytes. In the case of a length past the end, 297 + 11 = 308
    // exceeds the size of 307.
    uint64_t size;
    const char *text;
  } cases[] = {
      {"short header", Bytes(200), 200, "Cannot read firmware image file header."},
      {"bad magic", [] { Bytes b = EfiFile(10); b[0] = 'Y'; return b; }(), 307, "Illegal file header format."},
      {"bad version word", [] { Bytes b = EfiFile(10); b[5] = 1; return b; }(), 307, "Illegal file header format."},
      {"byte 284", [] { Bytes b = EfiFile(10); b[284] = 0; return b; }(), 307, "Illegal file header format."},
      {"short locator", [] { Bytes b = EfiFile(0); b.resize(292); return b; }(), 292, "Cannot read firmware file header."},
      {"locator end", [] { Bytes b = EfiFile(10); b[296] = 2; return b; }(), 307, "Illegal firmware header format."},
      {"offset past the end", EfiFile(10, 400), 307, "Illegal firmware header format."},
      {"length past the end", EfiFile(10, 297, 11), 307, "Illegal firmware header format."},
      {"empty image", EfiFile(0), 297, "Illegal firmware header format."},
      {"1 MiB + 1", EfiFile(0, 297, 1048577), 297 + 1048577, "Illegal firmware header format."},
  };
  for (const Case &c : cases) {
    const san::SesFileCheck check = san::CheckSesFirmwareBytes(c.bytes, c.size);
    EXPECT_FALSE(check.ok) << c.what;
    EXPECT_EQ(check.message, c.text) << c.what;
  }
  // 1048576 is 256 chunks of 4096 bytes, the most that the one-byte chunk number (0 to 255) can
  // count. One byte more is refused in the table above.
  EXPECT_TRUE(san::CheckSesFirmwareBytes(EfiFile(0, 297, 1048576), 297 + 1048576).ok) << "256 chunks fit";

  kivtest::TempDir dir;
  EXPECT_EQ(san::CheckSesFirmwareFile(dir.file("none.efi")).message, "Cannot open file.");
  const Bytes file = EfiFile(10000);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the check opens it.
  std::ofstream(dir.file("a.efi"), std::ios::binary).write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
  EXPECT_TRUE(san::CheckSesFirmwareFile(dir.file("a.efi")).ok);
}

// Enclosures behind a scripted server: page 4 names each one's SES device
// (channel n, target 10 + n) until count; the SES devices answer pages 08h
// and 02h and INQUIRY page 03h, and keep the chunks written to them.
class SesPeer : public linktest::LinkTest {
protected:
  SesPeer() {
    context.data_port = fake.port();
    context.clock = &clock;
    link.m_NewInterface = 1;
    EXPECT_EQ(link.Connect(context.current_server_address), 0);
    // Answer is installed only after Connect, so sent counts none of the requests made while
    // connecting.
    fake.Respond([this](const Bytes &r) { return FakeServer::One(Answer(r)); });
  }

  // A pass-through takes two requests: sub-opcode 173 brings the command block, which is
  // remembered in cdb and device, and the following 174 is answered from that memory. Sub-opcode
  // 216 asks for an enclosure page and needs no such state.
  Bytes Answer(const Bytes &request) {
    Bytes reply = FakeServer::NcmdReply(request);
    const uint8_t sub = request[113];
    // Counting comes before the comparison, so fail_at is 1-based and 0 makes nothing fail. A
    // request chosen to fail returns before the branches below and leaves no trace in commands or
    // chunks.
    ++sent;
    if (sent == fail_at && fail_status == kServerRefusal) {
      // A server refusal is a bare 16-byte reply with its own length in front and the error code
      // at byte 12, unlike a firmware error, which is a full reply carrying a status.
      reply.resize(16);
      proto::put_u32le(reply.data(), 16);
      proto::put_u16le(&reply[12], 0xF1D4);
      return reply;
    }
    if (sent == fail_at) return FakeServer::NcmdReply(request, fail_status);
    if (sub == 216) {
      const uint8_t page = request[114], n = request[115];
      // This status for the first number past count ends the discovery; the caller still gets 0
      // and no box is shown.
      if (n > count) return FakeServer::NcmdReply(request, 0x816C);
      if (page == 4) reply[156 + 10] = n, reply[156 + 11] = uint8_t(10 + n);
      if (page == 2) std::memcpy(&reply[156 + 28], "VENDOR01ENCLOSURE MODEL ", 24);
    } else if (sub == 173) {
      // The block is 32 bytes: 16 that start with channel, target, CDB length and direction, then
      // 16 for the CDB.
      cdb.assign(request.begin() + 156 + 16, request.begin() + 156 + 32);
      device = request[156];
      commands.push_back(Bytes(request.begin() + 156, request.begin() + 188));
    } else if (sub == 174 && cdb[0] == 0x1C && cdb[2] == 0x08) {
      // The identifier is an ASCII digit: device 1 gives 0x31, which discovery lists as "1".
      reply[156 + 1] = uint8_t(0x30 | device);
    } else if (sub == 174 && cdb[0] == 0x1C && cdb[2] == 0x02) {
      // Module A reports on odd enclosures; on even ones it is not installed.
      if (device % 2) reply[156 + 84 + 2] = 1;
      else reply[156 + 84] = 5, reply[156 + 88 + 2] = 1;
    } else if (sub == 174 && cdb[0] == 0x12) {
      std::memcpy(&reply[156 + 12], device % 2 ? "V0A1" : "V0B1", 4);
    } else if (sub == 174 && cdb[0] == 0x3B) {
      // Bytes 6 to 8 of the CDB hold the length, high byte first: the last chunk's 1808 arrives as
      // 00 07 10.
      chunks.push_back({device, cdb[3], uint32_t(cdb[6] << 16 | cdb[7] << 8 | cdb[8]),
                        Bytes(request.begin() + 156, request.end())});
    }
    return reply;
  }

  // A marker for fail_status that selects the short server reply in Answer; it is never sent as a
  // status itself.
  static constexpr uint16_t kServerRefusal = 0xFFFF;
  struct Chunk {
    uint8_t device, number;
    uint32_t length;
    Bytes data;
  };
  FakeServer fake;
  plat::FakeClock clock;
  // Declared after fake and clock, so it is destroyed before them and they outlive the connection.
  san::CServerConnection link{context};
  int count = 3, sent = 0, fail_at = 0;
  uint16_t fail_status = 0;
  Bytes cdb;
  uint8_t device = 0;
  std::vector<Bytes> commands;
  std::vector<Chunk> chunks;
};

TEST_F(SesPeer, DiscoveryListsEachEnclosuresReportingModule) {
  san::SesEnclosures ses(link);
  EXPECT_EQ(ses.DiscoverEnclosures(), 0);
  ASSERT_EQ(ses.entries.size(), 3u);
  const san::SesEnclosureEntry &odd = ses.entries[0], &even = ses.entries[1];
  EXPECT_EQ(odd.channel, 1);
  EXPECT_EQ(odd.target, 11);
  EXPECT_EQ(odd.id, "1");
  EXPECT_EQ(odd.vendor, "VENDOR01");
  EXPECT_EQ(odd.product, "ENCLOSURE MODEL ");
  EXPECT_EQ(san::SesEnclosureRows(odd),
            (std::vector<std::array<std::string, 5>>{{"1", "VENDOR01", "ENCLOSURE MODEL ", "V0A1", ""},
                                                     {"1", "", "", "----", ""}}));
  EXPECT_EQ(san::SesEnclosureRows(even),
            (std::vector<std::array<std::string, 5>>{{"2", "VENDOR01", "ENCLOSURE MODEL ", "----", "empty"},
                                                     {"2", "", "", "V0B1", ""}}));
  // The request blocks: channel, target, CDB length, direction, 1.
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(Bytes(commands[0].begin(), commands[0].begin() + 5), (Bytes{1, 11, 6, 1, 1}));
  EXPECT_EQ(Bytes(commands[0].begin() + 16, commands[0].begin() + 22), (Bytes{0x1C, 0x01, 0x08, 0x00, 0x64, 0x00}));
  EXPECT_TRUE(BoxTexts().empty());

  // The same object discovers again: eight entries rather than eleven show that the list is
  // rebuilt, not appended to.
  count = 9;
  EXPECT_EQ(ses.DiscoverEnclosures(), 0);
  EXPECT_EQ(ses.entries.size(), 8u) << "the table holds eight; a ninth is not asked for";
}

TEST_F(SesPeer, DownloadSendsNumberedChunksToEveryEnclosure) {
  san::SesEnclosures ses(link);
  ASSERT_EQ(ses.DiscoverEnclosures(), 0);
  Bytes image(10000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13);
  EXPECT_EQ(ses.DownloadToAll(image), 0);
  // 10000 bytes make chunks of 4096, 4096 and 1808, three for each of three enclosures, and one
  // enclosure gets all of its chunks before the next begins.
  ASSERT_EQ(chunks.size(), 9u);
  for (size_t e = 0; e < 3; ++e) {
    for (size_t n = 0; n < 3; ++n) {
      const Chunk &c = chunks[e * 3 + n];
      EXPECT_EQ(c.device, e + 1);
      EXPECT_EQ(c.number, n);
      EXPECT_EQ(c.length, n < 2 ? 4096u : 1808u);
      EXPECT_EQ(c.data, Bytes(image.begin() + long(n * 4096), image.begin() + long(n * 4096 + c.length)));
    }
  }
  // Discovery's blocks are in commands too, so the last one is taken: channel 3, target 13, a
  // 10-byte CDB and direction 2, where the reads in discovery have 1.
  EXPECT_EQ(Bytes(commands.back().begin(), commands.back().begin() + 5), (Bytes{3, 13, 10, 2, 1}));
  // One wait of 10000 ms for each enclosure, recorded by the fake clock.
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{10000, 10000, 10000}));
}

TEST_F(SesPeer, AFailedStepStopsTheDownload) {
  struct Case {
    const char *what;
    // Each chunk costs two requests, command then data, so 3 is the second chunk's command and 4
    // its data.
    int fail_offset; // the request after discovery that fails
    uint16_t status;
    std::vector<std::string> boxes;
  } cases[] = {
      {"firmware refusal of chunk 2's command", 3, 0x8106, {"Error returned by firmware. Error code : 0x8106."}},
      {"server refusal of chunk 2's data", 4, 0xFFFF, {"Error returned by the server. Error code : 0xf1d4."}},
  };
  for (const Case &c : cases) {
    chunks.clear();
    // The fixture lives through both cases, so the counters are cleared here; with fail_at at 0
    // the discovery runs undisturbed.
    sent = 0;
    fail_at = 0;
    san::SesEnclosures ses(link);
    ASSERT_EQ(ses.DiscoverEnclosures(), 0);
    for (const std::string &b : c.boxes) boxes.ExpectBox(b, plat::IDOK);
    // Set after discovery, because sent then holds the number of requests it used and the offset
    // counts from the download's first.
    fail_at = sent + c.fail_offset;
    fail_status = c.status;
    const size_t requests = fake.RequestCount();
    EXPECT_NE(ses.DownloadToAll(Bytes(10000, 1)), 0) << c.what;
    EXPECT_EQ(chunks.size(), 1u) << c.what << ": only chunk 0 went out";
    EXPECT_EQ(fake.RequestCount() - requests, size_t(c.fail_offset)) << c.what << ": nothing after the failure";
    EXPECT_TRUE(boxes.AllExpectedShown()) << c.what;
    EXPECT_TRUE(clock.Sleeps().empty()) << c.what << ": no enclosure finished";
  }
}

} // namespace
