// The SCSI texts and the request-sense decoder that kivevlog carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "events/sense_decode.h"
#include "tests/support/stream_capture.h"

namespace {

// The return value and the printed text are kept together because the table checks both.
struct Decoded {
  int result;
  std::string text;
};

// length is what the request claims to have received and is independent of the bytes in sense, so
// a case can claim fewer or more than are there. The fresh capture keeps the text of one case out
// of the next.
Decoded decode(unsigned length, uint8_t opcode, std::vector<uint8_t> sense) {
  kivtest::StreamCapture out;
  int rc = kivev::decode_sense(out.file(), {length, opcode, sense});
  return Decoded{rc, out.text()};
}

TEST(SenseDecode, Table) {
  // Fixed-format sense: valid, current, key 3 with ILI and EOM, information
  // 0x00012345, ASC/ASCQ 0x11/0x00.
  const std::vector<uint8_t> medium = {0xF0, 0, 0x63, 0x00, 0x01, 0x23, 0x45, 10, 0, 0, 0, 0, 0x11, 0x00, 0, 0, 0, 0};
  // Clearing the top bit of byte 0 turns 0xF0 into 0x70, which makes the information field not
  // valid. In byte 2 the top bit is the file mark and the low four bits are the key, so 0x85 is
  // key 5.
  std::vector<uint8_t> not_valid = medium;
  not_valid[0] = 0x70;
  not_valid[2] = 0x85; // file mark, key 5
  std::vector<uint8_t> odd_code = medium;
  // Only the response code changes, so the remaining bytes show that they are dumped and not
  // interpreted.
  odd_code[0] = 0x05;
  struct Case {
    const char *what;
    unsigned length;
    uint8_t opcode;
    std::vector<uint8_t> sense;
    int result;
    const char *text;
  };
  // The result is -1 with too little data, 1 for an unknown response code and 0 after decoding.
  // The claimed length limits a dump: 8 bytes in one case, 14 in another. The key is printed as
  // the whole byte, 63, but named by its low four bits, 3. In the last case 5 bytes are held, so
  // the information field 01 02 00 00 gives 01020000.
  const Case cases[] = {
      {"length 0", 0, 0x28, medium, -1, "SCSICMD=EXTENDED READ, REQUEST SENSE did not get data\n"},
      {"length 3", 3, 0x28, medium, -1, "SCSICMD=EXTENDED READ, not enough sense information\n"},
      {"response code outside 0x70-0x7F", 8, 0x00, odd_code, 1,
       "SCSICMD=TEST UNIT READY, 05 00 63 00 01 23 45 0A \n"},
      {"valid sense with ILI and end of medium", 18, 0x2A, medium, 0,
       "SCSICMD=EXTENDED WRITE, secno=00012345\nSense key(63):drive media failed, ASC=11 ASCQ=00 unrecovered read "
       "error\nILI: Incorrect length indicator\nEOM: end of medium detected\n"},
      {"not-valid bit", 14, 0xC0, not_valid, 0,
       "SCSICMD=EJECT, non standard sense data\n70 00 85 00 01 23 45 0A 00 00 00 00 11 00 \nsecno=00012345\n"
       "Sense key(85):illegal request, ASC=11 ASCQ=00 unrecovered read error\nEOM: file mark detected\n"},
      {"bytes beyond what is held read as 0", 18, 0x99, {0xF0, 0, 0x06, 1, 2}, 0,
       "SCSICMD=99, secno=01020000\nSense key(06):target device has been reset, ASC=00 ASCQ=00 no addtional sense "
       "information\n"},
  };
  for (const auto &c : cases) {
    auto d = decode(c.length, c.opcode, c.sense);
    EXPECT_EQ(d.result, c.result) << c.what;
    EXPECT_EQ(d.text, c.text) << c.what;
  }
}

// The ASC lookup takes both codes in one number, ASC in the high byte, so 0x2900 is 29/00. A
// command or ASC without a name comes back as hexadecimal digits, two for a command and four for
// an ASC: 0x800C has a name and 0x800D does not.
TEST(SenseDecode, Names) {
  EXPECT_EQ(kivev::scsi_cmdname(0x12), "INQUIRY");
  EXPECT_EQ(kivev::scsi_cmdname(0x3F), "WRITE LONG(DATA+ECC)");
  EXPECT_EQ(kivev::scsi_cmdname(0x06), "06");
  EXPECT_EQ(kivev::scsi_sensekeyname(0x09), "code is vendor unique");
  EXPECT_EQ(kivev::scsi_sensekeyname(0xFF), "reserved");
  EXPECT_EQ(kivev::scsi_ascname(0x0001), "file mark detected");
  EXPECT_EQ(kivev::scsi_ascname(0x2900), "power on, reset, or bus device reset occurred");
  EXPECT_EQ(kivev::scsi_ascname(0x8001), "drive killed - scsi bus reset failed");
  EXPECT_EQ(kivev::scsi_ascname(0x800C), "drive killed - unknown status");
  EXPECT_EQ(kivev::scsi_ascname(0x800D), "800D");
}

} // namespace
