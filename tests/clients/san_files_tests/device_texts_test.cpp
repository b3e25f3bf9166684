// The display texts of the device and controller information dialogs.
#include <gtest/gtest.h>

#include "clients/san/files/device_info_texts.h"

namespace {

TEST(DeviceTexts, BusAndMemoryNames) {
  // The index is the bus code; codes 0 and 7 have no name.
  const char *bus[] = {"", "EISA", "MCA", "PCI", "VESA", "ISA", "SCSI", ""};
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(san::BusTypeName(uint8_t(i)), bus[i]) << i;
  EXPECT_STREQ(san::BusTypeName(0xFF), "");
  struct Case {
    uint8_t code;
    const char *text;
  };
  // The top bits give the prefix and the low bits the type: 0x84 is 0x80 (ECC) with 4 (SDRAM),
  // 0x41 is 0x40 (PAR) with 1 (DRAM). With both prefix bits set, as in 0xC2, ECC wins, and a lone
  // prefix or type is written without the slash.
  for (const Case &c : {Case{0x84, "ECC/SDRAM"}, Case{0x03, "EDO"}, Case{0x20, ""}, Case{0x41, "PAR/DRAM"},
                        Case{0xC2, "ECC/EDRAM"}, Case{0x80, "ECC"}, Case{0x05, ""}, Case{0x00, ""}})
    EXPECT_EQ(san::MemoryTypeName(c.code), c.text) << int(c.code);
}

TEST(DeviceTexts, DeviceTypes) {
  EXPECT_EQ(san::DeviceTypeName(0, 1), "Disk");
  EXPECT_EQ(san::DeviceTypeName(1, 1), "Tape");
  EXPECT_EQ(san::DeviceTypeName(3, 1), "Processor");
  EXPECT_EQ(san::DeviceTypeName(5, 1), "CDROM");
  EXPECT_EQ(san::DeviceTypeName(199, 1), "Host");
  // For type 204 the second argument decides: Host with 2, no text with 3.
  EXPECT_EQ(san::DeviceTypeName(204, 2), "Host");
  EXPECT_EQ(san::DeviceTypeName(204, 3), "");
  EXPECT_EQ(san::DeviceTypeName(13, 3), "Others");
  EXPECT_EQ(san::DeviceTypeName(2, 1), "Others");
}

TEST(DeviceTexts, RatesAndWidths) {
  // By bits 2-4; the width code in bits 0-1 multiplies the negotiated rate.
  const int mhz[8] = {5, 5, 8, 10, 20, 40, 80, 160};
  // For i = 5 the value is 0x14, 40 MHz; width code 1 makes it 80 and code 2 makes it 160.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(san::TransferRateMHz(uint16_t(i << 2)), mhz[i]) << i;
    EXPECT_EQ(san::NegotiatedTransferRate(uint16_t((i << 2) | 1)), mhz[i] * 2) << i;
    EXPECT_EQ(san::NegotiatedTransferRate(uint16_t((i << 2) | 2)), mhz[i] * 4) << i;
  }
  // Bits 5 and up are set here and must not change the rate: bits 2-4 still hold 5, so 40.
  EXPECT_EQ(san::TransferRateMHz(0xFFE0 | 0x14), 40);
  // 0x60 has both width bits set and the wider one wins; 0x9F has neither.
  EXPECT_EQ(san::InquiryBusWidth(0x60), 32);
  EXPECT_EQ(san::InquiryBusWidth(0x20), 16);
  EXPECT_EQ(san::InquiryBusWidth(0x9F), 8);
  EXPECT_EQ(san::FormatBusWidth(8), "8 Bits(Narrow)");
  EXPECT_EQ(san::FormatBusWidth(16), "16 Bits(Wide)");
  EXPECT_EQ(san::FormatBusWidth(32), "32 Bits");
  EXPECT_EQ(san::FormatBusWidth(1), "1 Bits");
  EXPECT_EQ(san::FormatTransferSpeed(40, 100), "40MHz");
  // With a rate of 0 the text comes from the second argument instead.
  EXPECT_EQ(san::FormatTransferSpeed(0, 109), "100 MHz");
  EXPECT_EQ(san::FormatTransferSpeed(0, 102), "ASYNC");
  EXPECT_TRUE(san::IsFibreControllerType(103));
  EXPECT_FALSE(san::IsFibreControllerType(104));
}

TEST(DeviceTexts, FailureCausesArePaddedTo14) {
  // The failure code is the index. Gaps between the groups hold UnknownCode, and numbered names
  // count in decimal, so 0x13 is WrtRecov19.
  const auto &names = san::FailureCauseNames();
  for (const std::string &n : names) EXPECT_EQ(n.size(), 14u) << n;
  EXPECT_EQ(names[0x00], "NoCause       ");
  EXPECT_EQ(names[0x01], "WrtRecov01    ");
  EXPECT_EQ(names[0x13], "WrtRecov19    ");
  EXPECT_EQ(names[0x14], "UnknownCode   ");
  EXPECT_EQ(names[0x23], "StartDev04    ");
  EXPECT_EQ(names[0x24], "UnknownCode   ");
  EXPECT_EQ(names[0x31], "BusReset02    ");
  EXPECT_EQ(names[0x40], "MaxConsecBusy ");
  EXPECT_EQ(names[0x47], "MaxCmdTmout   ");
  EXPECT_EQ(names[0x51], "DevStatus02   ");
  EXPECT_EQ(names[0x63], "NewCfigFail   ");
  EXPECT_EQ(names[0x70], "ScanSelTmo    ");
  EXPECT_EQ(names[0x7C], "ScanInqFail   ");
  EXPECT_EQ(names[0x7D], "UnknownCode   ");
  EXPECT_EQ(names[0x83], "RbldTerminated");
  EXPECT_EQ(names[0x84], "RbldOffline02 ");
  EXPECT_EQ(names[0xA0], "NoSpareTrack  ");
  EXPECT_EQ(names[0xFF], "UnknownCode   ");
  // Two lower-case hex digits and a dash come before the padded name, 17 characters in all.
  EXPECT_EQ(san::FormatFailureCause(0x82), "82-RbldFailed    ");
  EXPECT_EQ(san::FormatFailureCause(0x0A), "0a-WrtRecov10    ");
}

} // namespace
