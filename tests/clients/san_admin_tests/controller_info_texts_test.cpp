// The controller information texts on hand-made records: the port IDs a
// controller without a partner shows, the older dialog's bus texts by
// type and bus flags, the edition's model name, the partner buttons, and
// the help pages of the information and flash windows.
#include <gtest/gtest.h>

#include <filesystem>

#include "clients/san/files/controller_info_texts.h"
#include "launcher/help_topics.h"
#include "protocol/bytes.h"
#include "tests/support/process.h"

namespace {

using san::FieldTexts;

// Feeds hand-made byte records to the functions that turn controller information into dialog
// texts, and looks the texts up by the number of the dialog field. Info builds the newer record,
// the older dialog's three buffers are filled in place, and the last two tests check the partner
// button rules and the help pages. No controller or window is involved, so each expected text
// follows from bytes set here.
std::vector<uint8_t> Info(uint32_t port_word, uint32_t status_word) {
  std::vector<uint8_t> b(600);
  b[1] = 7;
  proto::put_u16le(&b[4], 160);
  b[6] = 16;
  proto::put_u32le(&b[532], status_word);
  proto::put_u32le(&b[536], port_word);
  // The four port IDs, two for each controller; 0xFF stands for no ID and is shown as N/A.
  b[548] = 1, b[549] = 2, b[560] = 3, b[561] = 0xFF;
  // One link speed code for each port; 9 has no text of its own and comes out as Unknown.
  b[564] = 1, b[565] = 9;
  return b;
}

TEST(ControllerInfoTexts, FsiPortsBusAndPartner) {
  // Controller 1 on port 1 without a partner: only its own ports.
  FieldTexts t = san::FsiRecordTexts(Info(1 | 1u << 13 | 0x22u << 16, 0x30B), 'm', false);
  EXPECT_EQ(t[2536], "c1p1");
  EXPECT_EQ((std::vector<std::string>{t[2535], t[2537], t[2538], t[2539]}),
            (std::vector<std::string>{"N/A", "N/A", "3", "N/A"}));
  EXPECT_EQ(t[1947], "Unknown") << "port 1's link speed code 9";
  EXPECT_EQ(t[2511], "N/A");
  EXPECT_EQ(t[1917], "No");
  EXPECT_EQ(t[1950], "Reserved");
  // A partner: all four port IDs, the status text, the bus speed of
  // another type.
  t = san::FsiRecordTexts(Info(0, 0x30B), 'j', true);
  // With a partner the IDs 1, 2 and 3 come from bytes 548, 549 and 560, and the 0xFF in byte 561
  // gives N/A.
  EXPECT_EQ((std::vector<std::string>{t[2535], t[2537], t[2538], t[2539]}),
            (std::vector<std::string>{"1", "2", "3", "N/A"}));
  EXPECT_EQ(t[2511], "MS_INITNEG failed");
  EXPECT_EQ(t[1947], "160 MB/Sec");
  EXPECT_EQ(t[1945], "16 Bits");
  // Byte 565 is the last one Info sets, so a record of 565 bytes ends just before it.
  EXPECT_TRUE(san::FsiRecordTexts(std::vector<uint8_t>(565), 'm', true).empty()) << "a short record shows nothing";
}

TEST(ControllerInfoTexts, OlderDialogBusByTypeAndFlags) {
  std::vector<uint8_t> record(240), dual(20), report(128);
  record[2] = 6;
  record[7] = 0x84;
  proto::put_u32le(&record[44], 64u << 20);
  record[93] = 'h';
  std::memcpy(&record[128], "KIV SAN 20", 10);
  // Two values share this word: the low half, 2, is shown in field 2508 and the high half, 0x45,
  // as 69 in field 2518.
  proto::put_u32le(&dual[16], 2 | 0x45u << 16);
  struct Case {
    int type;
    uint16_t flags;
    const char *width, *speed, *bus;
  } cases[] = {
      {'e', 0x0001, "1", "100 MB/Sec", "FC-AL"},   {'a', 0x0001, "16 Bits(Wide)", "ASYNC", "SCSI"},
      {'a', 0x0010, "8 Bits(Narrow)", "20 MB/Sec", "SCSI"}, {'a', 0x0012, "32 Bits", "20 MB/Sec", "SCSI"},
      {'n', 0x001C, "8 Bits(Narrow)", "160 MB/Sec", "SCSI"}, {'a', 0x0004, "8 Bits(Narrow)", "5 MB/Sec", "SCSI"},
  };
  for (const Case &c : cases) {
    proto::put_u16le(&record[58], c.flags);
    // Built after the flags are written, so it describes the current case. The same flags 0x0001
    // give FC-AL for type 'e' but wide SCSI for type 'a', so the type is decided before the flags
    // are.
    san::ClassicSources s{record, dual, report, c.type, 0, "Zudavidu Manager Client"};
    FieldTexts t = san::ClassicRecordTexts(s);
    EXPECT_EQ(t[1945], c.width) << c.type << " " << c.flags;
    EXPECT_EQ(t[1947], c.speed) << c.type << " " << c.flags;
    EXPECT_EQ(t[1950], c.bus) << c.type << " " << c.flags;
  }
  san::ClassicSources s{record, dual, report, 'h', 0, "Zudavidu Manager Client"};
  FieldTexts t = san::ClassicRecordTexts(s);
  EXPECT_EQ(t[119], "64 MB (ECC/SDRAM)");
  EXPECT_EQ(t[2518], "69");
  EXPECT_EQ(t[2508], "2");
  EXPECT_EQ(t[1715], "KIV SAN 20");
  EXPECT_EQ(t[2511], "N/A") << "no dual-controller feature";
  s.edition = 1;
  EXPECT_EQ(san::ClassicRecordTexts(s)[1715], "Zudavidu") << "edition 1, kind 'h': the title's first 8";
}

// Status 2 offers only kill, 3 and 5 only relinquish, and the other statuses tried neither.
// Without admin both stay off, and marked takes relinquish away at status 5.
TEST(ControllerInfoTexts, PartnerButtons) {
  struct Case {
    int status;
    bool admin, marked, kill, relinquish;
  } cases[] = {
      {2, true, false, true, false},  {3, true, false, false, true}, {5, true, false, false, true},
      {5, true, true, false, false},  {3, false, false, false, false}, {2, false, false, false, false},
      {0, true, false, false, false}, {4, true, false, false, false}, {255, true, false, false, false},
  };
  for (const Case &c : cases) {
    const san::PartnerButtons b = san::PartnerButtonsFor(c.status, c.admin, c.marked);
    EXPECT_EQ(b.kill, c.kill) << c.status << c.admin << c.marked;
    EXPECT_EQ(b.relinquish, c.relinquish) << c.status << c.admin << c.marked;
  }
}

TEST(ControllerInfoTexts, EveryHelpTopicHasAPage) {
  // Four topics from each start, 0x21C00 to 0x21C03 and 0x21D00 to 0x21D03.
  for (uint32_t first : {0x21C00u, 0x21D00u})
    for (uint32_t topic = first; topic < first + 4; ++topic) {
      const char *page = launcher::find_help_page(launcher::rukcl_help_topics(), topic);
      // Stops the test here, since the page is used to build the file name next.
      ASSERT_NE(page, nullptr) << std::hex << topic;
      const std::string file = kivtest::source_dir() + "/launcher/html/ruk/" + launcher::help_page_file(page);
      EXPECT_TRUE(std::filesystem::exists(file)) << page;
    }
}

} // namespace
