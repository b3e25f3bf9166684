// The configuration report's decoders on byte fixtures: the parameter
// blocks' lines, the small name tables, the old controllers' transfer
// rate, and the LUN map's older form.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "clients/san/files/config_report.h"
#include "clients/san/files/device_info_texts.h"
#include "clients/san/engine/device_kinds.h"
#include "clients/san/engine/lun_map_image.h"
#include "clients/san/files/param_report.h"

namespace filestest {
namespace {

// The line of the parameter report that starts with byte's offset.
std::string LineOf(const std::vector<std::string> &lines, int byte) {
  // The offset is padded to six columns and two spaces follow, so a search for byte 6 cannot stop
  // at the line of byte 62. A missing line gives "", which fails the caller's comparison.
  const std::string prefix = std::to_string(byte) + std::string(6 - std::to_string(byte).size(), ' ') + "  ";
  for (const std::string &line : lines)
    if (line.rfind(prefix, 0) == 0) return line;
  return "";
}

TEST(ParamReport, NewInterfaceBlock) {
  std::array<uint8_t, 128> block{};
  // Each of these bytes holds its own offset, so a line that shows a neighbour's byte is caught
  // below.
  for (size_t i = 98; i < 128; ++i) block[i] = uint8_t(i);
  struct Case {
    int byte;
    uint8_t value;
    const char *line;
  } cases[] = {
      {6, 7, "6       Cache Line Size            0x07        32KB"},
      {6, 9, "6       Cache Line Size            0x09        Unknown"},
      {13, 0x80, "13      FTPOControl                0x80        DisableUPS,Inactive Port Topology"},
      {13, 0x24, "13      FTPOControl                0x24        NodeNameRetention,Unknown"},
      {14, 0x06, "14      UlmarControl1              0x06        ResetPropagate,MultiPortReset"},
      {17, 0x34, "17      Serial Control             0x34        8Bits,1.5 Stop Bits,Parity Enabled,Even Parity"},
      {19, 0x2C, "19      Fibre Control              0x2c        Unknown,Long Latency"},
      {21, 0xFF, "21      Master Slave Control 2     0xff        "
                 "ForceSimplex,ConservativeCache,AAFaultSignals,AAC4Signals,15 Host Reset Delay"},
  };
  for (const Case &k : cases) {
    // Every case changes a fresh copy, so one row's value cannot reach the next row or the checks
    // after the loop.
    std::array<uint8_t, 128> b = block;
    b[size_t(k.byte)] = k.value;
    EXPECT_EQ(LineOf(san::ControllerParamLines(b), k.byte), k.line);
  }
  // The firmware control word is little-endian: bit 15 lies in byte 1, bit 16 in byte 2.
  block[1] = 0x80;
  block[2] = 0x01;
  // 0x80 << 8 is 0x8000 and 0x01 << 16 is 0x10000; together they make the 0x00018000 expected in
  // the first line.
  const std::vector<std::string> lines = san::ControllerParamLines(block);
  EXPECT_EQ(lines[0], "0       Firmware Control           0x00018000  SuperReadAhead,Combing");
  // Bytes 98 to 127: thirty lines, each with its own byte.
  for (int byte = 98; byte < 128; ++byte) {
    char want[64];
    // The format pads the offset as LineOf does, and the value repeats it in hex: byte 98 must
    // show 0x62.
    std::snprintf(want, sizeof want, "%-6d  Reserved                   0x%02x", byte, byte);
    EXPECT_EQ(LineOf(lines, byte), want);
  }
  EXPECT_EQ(lines.back(), LineOf(lines, 127));
  // Names end at their first zero, or after 17 bytes.
  block.fill('N');
  // With no zero anywhere in the block, only the 17-byte limit can end the name. The search
  // compares whole lines, so an eighteenth N would fail it.
  const std::vector<std::string> names = san::ControllerParamLines(block);
  EXPECT_NE(std::find(names.begin(), names.end(), "        Controller 0               " + std::string(17, 'N')),
            names.end());
}

// Whole lines are compared, so the blanks that end some texts count: "Bunk " has one,
// "topo=unknown" has none. Both BlockFactor rows fit 8 KB a unit: 8 gives 64KB and 2 gives 16KB.
// In the last row 0x85 splits into the top bit, shown as +, and loop id 5.
TEST(ParamReport, OldInterfaceBlock) {
  struct Case {
    int byte;
    uint8_t value;
    const char *line;
  } cases[] = {
      {6, 0x08, "6       BlockFactor                0x08 or 64KB"},
      {6, 0x02, "6       BlockFactor                0x02 or 16KB"},
      {42, 0x13, "42      SlipPMControl0             0x13        BITS7 STOP1 NOPAR NU"},
      {48, 0x24, "48      SlipPMControl1             0x24        BITS8 STOP1.5 ODDPAR NU"},
      {55, 0x3A, "55      MSConfigAAConfig           0x3a        -FSIM +CCACH -FLT_SIGS flts=B RESET_DELAY=3. "},
      {12, 0x86, "12      SCSIControlBits[0]         0x86        +SCTAG +SC8B Mega-xfers=5"},
      {36, 0x24, "36      HostConfigFlag0            0x24        +FAILOVER_NODE_NAME -DISABLEUPS topo=CLUSTERING "},
      {36, 0x70, "36      HostConfigFlag0            0x70        -FAILOVER_NODE_NAME -DISABLEUPS topo=unknown"},
      {41, 0x07, "41      SlipPMSpeed0               0x07        B38400"},
      {41, 0x09, "41      SlipPMSpeed0               0x09        Bunk "},
      {57, 0x3F, "57      FibreConfigFibreControl    0x3f        PCI_LAT:unknown FRAME_CTL:unknown HOST_ALG:unknown "},
      {57, 0x19, "57      FibreConfigFibreControl    0x19        PCI_LAT:medium FRAME_CTL:medium HOST_ALG:as_avail "},
      {59, 0x85, "59      FibreConfigHardLoopId[1]   0x85        +LoopID=0x05"},
  };
  for (const Case &k : cases) {
    std::array<uint8_t, 64> b{};
    b[size_t(k.byte)] = k.value;
    EXPECT_EQ(LineOf(san::OldControllerParamLines(b), k.byte), k.line);
  }
  std::array<uint8_t, 64> b{};
  b[62] = 0x34;
  b[63] = 0x12;
  // The checksum is little-endian, 0x34 low and 0x12 high. It is the last line, so byte 63 gets
  // none of its own after it.
  EXPECT_EQ(san::OldControllerParamLines(b).back(), "62      CheckSum                   0x1234");
}

TEST(ReportTables, NamesAndSpeeds) {
  EXPECT_STREQ(san::PortSpeedName(0), "AutoNegotiate");
  EXPECT_STREQ(san::PortSpeedName(4), "10GB/sec");
  EXPECT_STREQ(san::PortSpeedName(5), "Unknown");
  EXPECT_STREQ(san::ElementStatusName(0), "Absent");
  EXPECT_STREQ(san::ElementStatusName(2), "Failed");
  EXPECT_STREQ(san::ElementStatusName(3), "UNKNOWN");
  // A rate other than 0 is printed as it is, without a space. At rate 0 the second argument
  // decides: 107 gives "100 MHz", 100 gives "ASYNC".
  EXPECT_EQ(san::FormatTransferSpeed(40, 100), "40MHz");
  EXPECT_EQ(san::FormatTransferSpeed(0, 107), "100 MHz");
  EXPECT_EQ(san::FormatTransferSpeed(0, 100), "ASYNC");
  // The states of the three interfaces.
  EXPECT_STREQ(san::kDeviceStateNames[size_t(san::GetDeviceDisplayKind(33, true, 1635))], "HotSpare");
  EXPECT_STREQ(san::kDeviceStateNames[size_t(san::GetDeviceDisplayKind(13, true, 1634))], "Critical");
  EXPECT_STREQ(san::kDeviceStateNames[size_t(san::GetDeviceDisplayKind(16, false, 1280))], "HotSpare");
  // A state code has a meaning only together with the other two arguments: HotSpare is 33 in the
  // first call and 16 in the third.
  EXPECT_STREQ(san::kDeviceStateNames[size_t(san::GetDeviceDisplayKind(130, false, 1280))], "Rebuild Failed");
}

// Flag bit 0x01 goes with width 16, except in the 0x0F row, where flags 0x09 has the bit and the
// width stays 8. The rate needs both bytes too: 0x03 and 0x0B share their low two bits, yet give
// 20 with flags 0x05 and 10 with flags 0x04.
TEST(ReportTables, OldTransferRate) {
  struct Case {
    uint8_t control, flags;
    int rate, width;
  } cases[] = {
      {0x01, 0x00, 8, 8},  {0x02, 0x01, 5, 16}, {0x03, 0x05, 20, 16}, {0x0B, 0x04, 10, 8},
      {0x0A, 0x04, 5, 8},  {0x08, 0x08, 40, 8}, {0x0F, 0x09, 10, 8},   {0x00, 0x03, 0, 16},
  };
  for (const Case &k : cases) {
    std::array<uint8_t, 64> params{};
    // The control bytes start at 12, one a channel, so this is the byte of channel 2, the channel
    // passed to the decoder. The other channels stay zero.
    params[12 + 2] = k.control;
    const san::OldTransferRate r = san::DecodeOldTransferRate(params, k.flags, 2);
    EXPECT_EQ(r.rate, k.rate) << int(k.control) << " " << int(k.flags);
    EXPECT_EQ(r.width, k.width) << int(k.control) << " " << int(k.flags);
  }
}

TEST(LunMapForms, OlderMapAndImage) {
  san::LunMap32 map32{};
  // The older map has four bytes a drive, one for each port, and LUN n is bit 0x80 >> n: LUN 0 is
  // 0x80, LUN 7 is 0x01.
  map32[0] = 0x80;     // drive 0, C0P0, LUN 0
  map32[4 + 3] = 0x01; // drive 1, C1P1, LUN 7
  san::LunMapImage image;
  // The filler shows whether the conversion clears entries that have no mapping, rather than only
  // writing the mapped ones.
  image.fill(0xEE);
  san::LunMap32ToImage(map32, image);
  EXPECT_EQ(image[san::LunMapEntryOffset(0, 0)], 0x90);
  EXPECT_EQ(image[san::LunMapEntryOffset(1, 3)], 0x90);
  EXPECT_EQ(image[san::LunMapEntryOffset(1, 3) + 2], 7);
  // Three bytes are not zero: the two 0x90 and the 7. The LUN byte of drive 0 is itself 0.
  EXPECT_EQ(std::count(image.begin(), image.end(), 0), ptrdiff_t(image.size() - 3));
  // A LUN of 8 or more has no place in the older map.
  image[san::LunMapEntryOffset(2, 1)] = 0x90;
  image[san::LunMapEntryOffset(2, 1) + 2] = 9;
  // Drive 8 is left out as well, although its LUN is 0: at four bytes a drive it would start at
  // index 32.
  image[san::LunMapEntryOffset(8, 0)] = 0x90;
  san::LunMap32 back;
  back.fill(0xEE);
  san::ImageToLunMap32(back, image);
  san::LunMap32 want{};
  want[0] = 0x80;
  want[7] = 0x01;
  // Only the first two mappings come back, at 0 * 4 + 0 and 1 * 4 + 3, and no filler byte remains.
  EXPECT_EQ(back, want);
}

} // namespace
} // namespace filestest
