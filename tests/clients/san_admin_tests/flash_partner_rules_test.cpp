// Controller firmware images and the partner controls: the image checks on
// files, the download's busy retries and the old command's record, and the
// Kill and Relinquish sequences on fake time against a scripted server.
#include <gtest/gtest.h>

#include <fstream>

#include "clients/platform/clock.h"
#include "clients/san/link/flash_image.h"
#include "clients/san/link/partner_control.h"
#include "protocol/bytes.h"
#include "tests/clients/san_link_tests/link_fixture.h"
#include "tests/clients/support/fake_server.h"
#include "tests/support/temp_dir.h"

namespace {

using clienttest::Bytes;
using clienttest::FakeServer;

// Fills the fields the image check reads, at fixed offsets: type letter 2, product 4, version 21,
// build 29, date 34, time 41, and two little-endian numbers at 56 and 60. The length limits keep a
// field from running into the next one. The product is copied without its terminator, which the
// zeroed header supplies for names shorter than 17 characters.
san::ImaFirmwareHeader Header(const char *product, const char *version = "12.34", const char *build = "07") {
  san::ImaFirmwareHeader h{};
  h[2] = 'R';
  std::memcpy(&h[4], product, std::min<size_t>(std::strlen(product), 17));
  std::memcpy(&h[21], version, std::min<size_t>(std::strlen(version) + 1, 6));
  std::memcpy(&h[29], build, std::min<size_t>(std::strlen(build) + 1, 3));
  std::memcpy(&h[34], "Dec 15", 7);
  std::memcpy(&h[41], "20:00", 6);
  proto::put_u32le(&h[56], 0x1234);
  proto::put_u32le(&h[60], 0xBEEF);
  return h;
}

// The end of the product name ties an image to a controller type: the SJ name passes for 'j' and
// fails for 'k'. Version and build are checked for their form, so "1.234" and the one-digit "7"
// are refused. Failures add up in one message, in the order version, build, product, after a
// shared beginning.
TEST(FlashImage, HeaderChecksByControllerType) {
  struct Case {
    san::ImaFirmwareHeader header;
    int type;
    bool ok;
    const char *message; // the failure's text
  } cases[] = {
      {Header("KIVEXTERNALSJ"), 'j', true, ""},
      {Header("KIVEXTERNSJ"), 'j', true, ""},
      {Header("KIVEXTERNALJK"), 'k', true, ""},
      {Header("KIVEXTERNALFX"), 'h', true, ""},
      {Header("KIVEXTERNALSJ"), 'k', false, "Illegal firmware image for controller type. Illegal for controller type.\n"},
      {Header("KIVEXTERNALFX"), 'j', false, "Illegal firmware image for controller type. Illegal for controller type.\n"},
      {Header("KIVEXTERNALSJ", "1.234"), 'j', false, "Illegal firmware image for controller type. Illegal firmware version."},
      {Header("KIVEXTERNALSJ", "12.34", "7"), 'j', false, "Illegal firmware image for controller type. Illegal build number."},
      {Header("OTHERFAMILYSJ", "x", "y"), 'j', false,
       "Illegal firmware image for controller type. Illegal firmware version.Illegal build number.Illegal product ID."},
  };
  // The loop variable is not const because the check may write into the header it is given, as the
  // part after the loop shows.
  for (Case &c : cases) {
    san::ImageCheck check;
    EXPECT_EQ(san::FirmwareImageCheck(c.header, c.type, check), c.ok) << &c.header[4];
    if (!c.ok) {
      EXPECT_EQ(check.message, c.message) << &c.header[4];
    }
  }
  san::ImaFirmwareHeader bad = Header("OTHERFAMILYSJ", "1.234", "7");
  san::ImageCheck check;
  // The result is not needed here. The call is made for its effect on the header, where fields
  // that fail are overwritten with question marks.
  san::FirmwareImageCheck(bad, 'j', check);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&bad[21])), "??.??");
  // The length is given explicitly, so the comparison covers the two build characters and nothing
  // after them.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&bad[29]), 2), "??");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&bad[4])), "????");
}

class ImageFiles : public ::testing::Test {
protected:
  // Writes a zero-filled file of the given size with the parts copied in at their offsets and
  // returns its path. A part must fit inside the size, because the copy does not grow the buffer,
  // and a later part overwrites an earlier one. The stream is a temporary, so the file is closed
  // before the path is returned.
  std::string Write(const std::string &name, size_t size, const std::vector<std::pair<size_t, Bytes>> &parts) {
    Bytes file(size);
    for (const auto &[at, bytes] : parts) std::copy(bytes.begin(), bytes.end(), file.begin() + long(at));
    std::ofstream(dir.file(name), std::ios::binary).write(reinterpret_cast<const char *>(file.data()), long(file.size()));
    return dir.file(name);
  }
  static Bytes Of(const san::ImaFirmwareHeader &h) { return Bytes(h.begin(), h.end()); }
  kivtest::TempDir dir;
};

TEST_F(ImageFiles, SizeSecondHeaderAndIdentification) {
  EXPECT_EQ(san::CheckImageFile(dir.file("none.ima"), 'b').message, "Cannot open file.\nNo such file or directory.");
  // 1048576 bytes is a size that type 'k' accepts below, while the type 'b' image that passes has
  // 524288. The size is judged against the controller type.
  EXPECT_EQ(san::CheckImageFile(Write("big.ima", 1048576, {}), 'b').message,
            "Image file is wrong size for target controller.");

  // Type 'k': the first header sends the check to the second, which names
  // an identification string inside the file; each part holds firmware.
  san::ImaFirmwareHeader first = Header("KIVEXTERNALSK");
  // This bit in the header at 2048 is what sends the check on to the one at 133120. The two carry
  // different versions, so the text shows which was used.
  proto::put_u32le(&first[76], 1u << 30);
  san::ImaFirmwareHeader second = Header("KIVEXTERNALSK", "02.05", "11");
  // Offset 48 of the deciding header holds a position counted from the start of the file, and the
  // identification string is written at that same 4000.
  proto::put_u32le(&second[48], 4000);
  Bytes id(33);
  // The identification is what stands between the at sign and the percent sign, so "rest" must not
  // appear in the message.
  std::memcpy(id.data(), "@KIVEXT Model SK%rest", 21);
  const std::string path =
      Write("k.ima", 1048576, {{2048, Of(first)}, {133120, Of(second)}, {4000, id}, {140000, Bytes{1, 2, 3}}});
  san::ImageCheck check = san::CheckImageFile(path, 'k');
  ASSERT_TRUE(check.ok) << check.message;
  // Version and build come from the second header, not the 12.34 and 07 of the first. The leading
  // zero of the major number is dropped, so 02.05 reads 2.05, and the two numbers are shown as
  // eight hex digits.
  EXPECT_EQ(check.message, "Firmware Image Information:\n Target Controller: " + check.target_name +
                               "\n ID: KIVEXT Model SK\n Type: R   Version: 2.05   Build: 11\n"
                               " Misc: 0x00001234  Debug: 0x0000beef\n Date: Dec 15   Time: 20:00\n");
  EXPECT_EQ(check.image_name, "KIVEXTERNALSK");
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(check.image, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()))
      << "the bytes checked are kept";

  // The second header decides: a bad one refuses the file.
  san::ImaFirmwareHeader bad = Header("KIVEXTERNALSB");
  EXPECT_FALSE(san::CheckImageFile(Write("k2.ima", 1048576, {{2048, Of(first)}, {133120, Of(bad)}}), 'k').ok);
  // An identification offset outside the file: the image name stands in.
  san::ImaFirmwareHeader far = Header("KIVEXTERNALSB");
  // The offset lies near the top of the 32-bit range. Adding the 33 bytes of an identification in
  // 32 bits would wrap to 17 and look like a place inside the file.
  proto::put_u32le(&far[48], 0xFFFFFFF0);
  check = san::CheckImageFile(Write("b.ima", 524288, {{0, Of(far)}, {4096, Bytes{0x4B, 0x49, 0x56}}}), 'b');
  ASSERT_TRUE(check.ok) << check.message;
  EXPECT_NE(check.message.find("\n ID: KIVEXTERNALSB\n"), std::string::npos) << check.message;
  EXPECT_EQ(san::ImageIdentification(Bytes(33, 'x')), "") << "no at sign, no identification";
}

class ScriptedPeer : public linktest::LinkTest {
protected:
  // The port and the clock are set before Connect, which needs the port to reach the fake server.
  // The connection is checked with EXPECT because the ASSERT macros cannot be used in a
  // constructor.
  ScriptedPeer() {
    context.data_port = fake.port();
    context.clock = &clock;
    context.current_controller = 1;
    EXPECT_EQ(link.Connect(context.current_server_address), 0);
  }
  FakeServer fake;
  plat::FakeClock clock;
  // Declared after the server and the clock, so it is destroyed before them and does not outlive
  // what it uses.
  san::CServerConnection link{context};
  kivtest::TempDir dir;
  size_t sleeps_before = 0; // of the clock, when the step under test began
};

TEST_F(ScriptedPeer, OldCommandPiecesRetryBusyTwiceThenGoOn) {
  std::vector<Bytes> requests;
  int busy_left = 2;
  fake.Respond([&](const Bytes &r) {
    requests.push_back(r);
    Bytes reply = FakeServer::ReplyTo(r, 32);
    // Only the piece at offset 4096, the second, is answered busy, and only while the counter
    // lasts. The first and third pieces go through at once.
    if (r[24] == 33 && busy_left > 0 && proto::get_u32le(&r[27]) == 4096) {
      --busy_left;
      proto::put_u16le(&reply[20], 0x0106);
    }
    return FakeServer::One(reply);
  });
  Bytes image(3 * 4096);
  // Fills the pieces with 1, 2 and 3, so the first data byte of a request tells which piece it
  // carries.
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i / 4096 + 1);
  san::ImageFlasher flasher(link, false);
  ASSERT_TRUE(flasher.DownloadImage(image)) << flasher.result;
  ASSERT_TRUE(flasher.FlashImage());
  ASSERT_EQ(requests.size(), 6u) << "3 pieces, the second three times, then the flash";
  // The first five requests carry offsets 0, 4096, 4096, 4096 and 8192, and so data bytes 1, 2, 2,
  // 2 and 3. A retry has to send the same piece again in full.
  for (size_t i = 0; i < 5; ++i) {
    const Bytes &r = requests[i];
    const uint32_t offset = proto::get_u32le(&r[27]);
    EXPECT_EQ(r[24], 33);
    EXPECT_EQ(proto::get_u16le(&r[25]), 4096);
    EXPECT_EQ(r.size(), 32u + 4096u) << "the piece travels with the request, no buffer address";
    EXPECT_EQ(r[31], 0);
    EXPECT_EQ(r[32], uint8_t(offset / 4096 + 1));
  }
  EXPECT_EQ(requests[5][24], 34);
  // One second of fake time passes before each of the two retries, and none after a piece that
  // succeeded.
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{1000, 1000}));

  // Busy three times: the piece fails with the controller's code.
  busy_left = 3;
  requests.clear();
  san::ImageFlasher again(link, false);
  EXPECT_FALSE(again.DownloadImage(image));
  // The result keeps the code of the last try, which is where the message text is looked up from.
  EXPECT_EQ(again.result, 0x0106);
  EXPECT_STREQ(san::FlashResultText(again.result), "Controller busy");
  EXPECT_EQ(requests.size(), 4u) << "piece 1, then three tries of piece 2, nothing after";
  // One byte over a whole piece is refused with the flasher's own code and not with one from the
  // controller.
  EXPECT_FALSE(again.DownloadImage(Bytes(4096 + 1)));
  EXPECT_EQ(again.result, san::kFlashReadFailed) << "no whole number of pieces";
  EXPECT_STREQ(san::FlashResultText(0x0141), "Attempt to write flash failed.");
  EXPECT_STREQ(san::FlashResultText(-2), "Unknown error");
}

// The state is in the high byte of the code and a detail in the low one: 257 is 0x101, 513 is
// 0x201 and 779 is 0x30B. An unknown code is printed in hex, so 1536 reads 600.
TEST(PartnerTexts, StatusWordsAndPorts) {
  EXPECT_EQ(san::PartnerStatusText(0), "N/A");
  EXPECT_EQ(san::PartnerStatusText(257), "Booting");
  EXPECT_EQ(san::PartnerStatusText(513), "Ok");
  EXPECT_EQ(san::PartnerStatusText(779), "MS_INITNEG failed");
  EXPECT_EQ(san::PartnerStatusText(1280), "partner inserted");
  EXPECT_EQ(san::PartnerStatusText(1536), "Unknown Status = 600");
  EXPECT_EQ(san::PortIdText(0xFF), "N/A");
  EXPECT_EQ(san::PortIdText(7), "7");
  EXPECT_EQ(san::LinkSpeedText(3), "4 Gb/sec");
  EXPECT_EQ(san::LinkSpeedText(5), "Unknown");
  EXPECT_EQ(san::LinkSpeedText(0), "Unknown");
}

// A new-interface controller whose information record carries the dual
// status the script gives for each read (255: the read is refused).
class Partner : public ScriptedPeer {
protected:
  // The base constructor has already connected when this runs, so the new interface is switched on
  // for the requests that follow. The responder plays the controller: it notes requests 168 and
  // 169 in order, answers request 1 with the scripted record and answers others with a plain
  // success.
  Partner() {
    link.m_NewInterface = 1;
    fake.Respond([this](const Bytes &r) {
      const uint8_t sub = r[113];
      Bytes reply = FakeServer::NcmdReply(r);
      if (sub == 168 || sub == 169) sent.push_back(sub);
      if (sub != 1) return FakeServer::One(reply);
      // Once the script is used up, the last status that was read successfully repeats, so a test
      // lists only the changes it cares about.
      int status = statuses.empty() ? last : statuses.front();
      if (!statuses.empty()) statuses.erase(statuses.begin());
      // A refused read leaves the remembered status alone. Reads after the script then give the
      // last good value, not another refusal.
      if (status == 255) return FakeServer::One(FakeServer::NcmdReply(r, 0x8106));
      last = status;
      // The scripted state goes into the high byte of the status code, so 3 is sent as 0x300. The
      // record starts at 156 in the reply.
      proto::put_u32le(&reply[156 + 532], uint32_t(status) << 8);
      proto::put_u16le(&reply[156 + 408], busy);
      return FakeServer::One(reply);
    });
  }
  // Adds up the sleeps since the stored position, so a test that runs several sequences can check
  // each on its own.
  uint32_t Waited() const {
    uint32_t ms = 0;
    const auto sleeps = clock.Sleeps();
    for (size_t i = sleeps_before; i < sleeps.size(); ++i) ms += sleeps[i];
    return ms;
  }
  std::vector<int> statuses;
  int last = 2;
  uint16_t busy = 0;
  std::vector<uint8_t> sent;
};

TEST_F(Partner, KillReachesTheFailedStatus) {
  // The first status is used up before the polling starts. The three polls then read 2, 2 and 3,
  // and the last one ends the wait.
  statuses = {2, 2, 2, 3};
  const san::PartnerOutcome out = san::PartnerControl(link, true).Kill();
  EXPECT_EQ(sent, (std::vector<uint8_t>{168}));
  EXPECT_TRUE(out.box_text.empty()) << out.box_text;
  EXPECT_EQ(out.status_text, "Ping Timeout");
  EXPECT_FALSE(out.kill_enabled);
  EXPECT_TRUE(out.relinquish_enabled);
  // 30 s after the request, three polls of 2 s and thirty busy tests of 1 s make 66 s of fake
  // time.
  EXPECT_EQ(Waited(), 30000u + 3 * 2000u + 30 * 1000u) << "three polls, then thirty busy tests";
}

TEST_F(Partner, AFrozenOrUnreadableStatusIsNoKill) {
  for (int during : {2, 255}) {
    statuses.assign(1, 2);
    // One status for the read before the polls and 90 for the polls themselves, so the script
    // covers the sequence up to its limit.
    statuses.insert(statuses.end(), 90, during);
    last = 2;
    sent.clear();
    // The clock is shared by both rounds of the loop, so the second has to start counting after
    // the sleeps of the first.
    sleeps_before = clock.Sleeps().size();
    const san::PartnerOutcome out = san::PartnerControl(link, true).Kill();
    EXPECT_EQ(out.box_text, "Kill failed to reach partner. Controllers still in nexus.") << during;
    EXPECT_EQ(out.box_caption, "Error");
    EXPECT_EQ(Waited(), 30000u + 90 * 2000u) << during;
    EXPECT_EQ(out.status_text, "Ok");
    // The text stays "Ok" in both rounds, but a refused last read leaves Kill disabled, while a
    // status of 2 enables it again.
    EXPECT_EQ(out.kill_enabled, during == 2) << "enabled by the last status read: " << during;
    EXPECT_TRUE(BoxTexts().empty()) << "the polls are quiet";
  }
}

TEST_F(Partner, BusyAfterTheKill) {
  // The first poll already finds the partner out of nexus, so the kill itself worked. The busy
  // count in the record is what brings up the notice and keeps Relinquish off, unlike the first
  // Kill test.
  statuses = {2, 5};
  busy = 1;
  const san::PartnerOutcome out = san::PartnerControl(link, true).Kill();
  EXPECT_EQ(out.box_text, "Controller is busy with background operation, Rebuild, Check or Expand.");
  EXPECT_EQ(out.box_caption, "Notice");
  EXPECT_FALSE(out.relinquish_enabled);
}

// State 3 is the one in this table that is not refused for itself. Its case fails because of the
// mark passed in, and the last part shows the same state going through without it.
TEST_F(Partner, RelinquishRefusalsAndSuccess) {
  struct Case {
    int status;
    bool marked;
    const char *box;
  } refused[] = {
      {0, false, "Controller is operating in simplex mode. Cannot relinquish. "},
      {1, false, "Partner Controller is booting. Cannot relinquish."},
      {2, false, "Controllers in nexus. Cannot relinquish."},
      {4, false, "Partner Controller is removed. Cannot relinquish."},
      {3, true, "Controller is busy with background operation, Rebuild, Check or Expand."},
  };
  for (const Case &c : refused) {
    statuses = {c.status};
    EXPECT_EQ(san::PartnerControl(link, true).Relinquish(c.marked).box_text, c.box) << c.status;
  }
  EXPECT_TRUE(sent.empty()) << "nothing sent for a refusal";

  // A failed status read lets the request go; the pair then reaches nexus.
  statuses = {255, 3, 2};
  // Here a refused read does show its error, while the refused polls after a Kill stay quiet. The
  // box comes from the read before the request.
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8106.", plat::IDOK);
  sleeps_before = clock.Sleeps().size();
  const san::PartnerOutcome out = san::PartnerControl(link, true).Relinquish(false);
  EXPECT_EQ(sent, (std::vector<uint8_t>{169}));
  EXPECT_TRUE(out.box_text.empty()) << out.box_text;
  EXPECT_TRUE(out.kill_enabled);
  EXPECT_FALSE(out.relinquish_enabled);
  EXPECT_EQ(out.status_text, "Ok");
  // Two polls, 3 and then 2, follow the 30 s wait, 34 s in total. Reaching 2 ends the sequence,
  // and the buttons swap: Kill on, Relinquish off.
  EXPECT_EQ(Waited(), 30000u + 2 * 2000u);
}

} // namespace
