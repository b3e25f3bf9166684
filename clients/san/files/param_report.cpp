/*
 * Turns a controller's raw parameter bytes into report lines, one function for the 128-byte layout
 * and one for the older 64-byte layout. Both go through the block in offset order and print the
 * offset, a label, the raw hexadecimal value and, where there is one, its meaning. The meanings
 * come from small tables next to each line, decoded by shared helpers for flag bits and numbered
 * codes. A code without a name still prints its raw value, so nothing in the block is hidden by a
 * gap in the tables.
 */
#include "clients/san/files/param_report.h"

#include <cstring>

#include "clients/common/engine/text_printf.h"
#include "protocol/bytes.h"

namespace san {

using common::Printf;

namespace {

bool Bit(uint8_t byte, int bit) { return (byte >> bit) & 1; }

// Appends each text whose bit is set, in order.
struct FlagText {
  // Counted from 0 at the least significant bit.
  int bit;
  // Plain text for SetFlags, but a Printf format for SignedFlags, where it must hold exactly one
  // "%c".
  const char *text;
};
// Output follows the order of the table, not of the bits. Separators are part of the texts, so the
// result may end in a comma, and a value with no listed bit gives an empty string.
template <size_t N> std::string SetFlags(uint32_t value, const FlagText (&flags)[N]) {
  std::string out;
  for (const FlagText &f : flags)
    if ((value >> f.bit) & 1) out += f.text;
  return out;
}
// Appends every item with "+" or "-" for its bit in place of "%c".
template <size_t N> std::string SignedFlags(uint8_t value, const FlagText (&flags)[N]) {
  std::string out;
  // Clear bits are printed too: 0x22 with the VendorFlag table gives "+V_CV +V_ARM -V_OFM ".
  for (const FlagText &f : flags) out += Printf(f.text, Bit(value, f.bit) ? '+' : '-');
  return out;
}

// The name of value in names, or fallback.
template <size_t N> const char *NameOf(unsigned value, const char *const (&names)[N], const char *fallback) {
  // A null entry marks a gap in the codes and is treated like a value past the end. With the cache
  // line table, 6 gives "16KB" while 3 and 9 both give the fallback.
  return value < N && names[value] ? names[value] : fallback;
}

// A name of at most 17 bytes, up to its first NUL.
std::string FixedText(const uint8_t *text, size_t size) {
  // A name that fills its field has no NUL, so the search stops at size; otherwise the text would
  // run on into the bytes of the next field.
  const void *nul = std::memchr(text, 0, size);
  return std::string(reinterpret_cast<const char *>(text), nul ? size_t(static_cast<const uint8_t *>(nul) - text) : size);
}

// Prints a title line and then one line per port for two controllers, consuming 2 * ports bytes
// from at. The format must take controller, port, raw value and speed name in that order.
void SpeedLines(std::vector<std::string> &lines, std::span<const uint8_t, 128> b, int at, const char *title,
                const char *port_format, int ports) {
  lines.push_back(Printf("%-6d  %-36s", at, title));
  for (int c = 0; c < 2; ++c)
    for (int p = 0; p < ports; ++p) {
      // The ports of controller 0 come first, then those of controller 1: at 90 with 4 ports,
      // controller 1 port 2 is byte 96.
      const uint8_t v = b[size_t(at + ports * c + p)];
      lines.push_back(Printf(port_format, c, p, v, PortSpeedName(v)));
    }
}

} // namespace

const char *PortSpeedName(uint8_t code) {
  static const char *const kNames[] = {"AutoNegotiate", "1GB/sec", "2GB/sec", "4GB/sec", "10GB/sec"};
  return NameOf(code, kNames, "Unknown");
}

// Offsets are written out by hand, so a changed field width means moving those after it; the fixed
// span size guarantees bytes 0 to 127 exist. Lines that continue a group start with eight blanks
// in place of the offset.
std::vector<std::string> ControllerParamLines(std::span<const uint8_t, 128> b) {
  std::vector<std::string> lines;
  // Offset, gap and label fill 35 columns, so the hexadecimal values line up. Lines with their own
  // format pad the label by hand to the same column.
  auto plain = [&](int at, const char *label) { lines.push_back(Printf("%-6d  %-27s0x%02x", at, label, b[size_t(at)])); };
  auto described = [&](int at, const char *label, const std::string &text) {
    lines.push_back(Printf("%-6d  %-27s0x%02x        %s", at, label, b[size_t(at)], text.c_str()));
  };

  static constexpr FlagText kFirmwareControl[] = {{0, "ReadAhead,"},       {3, "1BlkReassign,"}, {4, "TruVrfy,"},
                                                 {5, "DiskWrtThruVrfy,"}, {6, "BGInit,"},       {15, "SuperReadAhead,"},
                                                 {16, "Combing"}};
  // Bytes 0 to 3 are one little-endian word, read as such on any host; the flags at bits 15 and 16
  // need more than a single byte.
  const uint32_t control = proto::get_u32le(&b[0]);
  lines.push_back(Printf("%-6d  Firmware Control           0x%08x  %s", 0, control,
                         SetFlags(control, kFirmwareControl).c_str()));
  static constexpr FlagText kFault[] = {{5, "AutoRbld,"}, {6, "OFM"}};
  described(4, "Fault Management", SetFlags(b[4], kFault));
  plain(5, "Background Task Rate");
  // The leading nulls keep the position equal to the code, so the first named size is code 5,
  // "8KB".
  static const char *const kCacheLine[] = {nullptr, nullptr, nullptr, nullptr, nullptr, "8KB", "16KB", "32KB", "64KB"};
  described(6, "Cache Line Size", NameOf(b[6], kCacheLine, "Unknown"));
  plain(7, "OEM Code");
  static const char *const kStartup[] = {"Autospin", "PWRSpin", "WSSUSpin"};
  described(8, "Disk Startup Mode", NameOf(b[8], kStartup, "Unknown"));
  plain(9, "Devices to Spin");
  plain(10, "Start Delay 1");
  plain(11, "Start Delay 2");
  static constexpr FlagText kControl1[] = {
      {3, "VUTURSNS,"}, {4, "DCCFIL,"}, {5, "NOPAUSE,"}, {6, "DISQFULL,"}, {7, "DISBUSY"}};
  described(12, "UlmarControl1", SetFlags(b[12], kControl1));
  static constexpr FlagText kFtpo[] = {{2, "NodeNameRetention,"}, {7, "DisableUPS,"}};
  static const char *const kTopology[] = {"Inactive Port Topology", "MultiPort Topology", nullptr,
                                          "Multi TID Topology", "Master Slave Topology"};
  // Bits 4 to 6 hold the topology, between the two flag bits, and the mask keeps bit 7 out of it.
  // 0x14 prints "NodeNameRetention,MultiPort Topology"; topology 2 has no name and prints
  // "Unknown".
  described(13, "FTPOControl", SetFlags(b[13], kFtpo) + NameOf((b[13] >> 4) & 7, kTopology, "Unknown"));
  // Byte 14 is printed under byte 12's label.
  static constexpr FlagText kControl2[] = {{1, "ResetPropagate,"}, {2, "MultiPortReset"}};
  described(14, "UlmarControl1", SetFlags(b[14], kControl2));
  static const char *const kUsage[] = {nullptr, "Debug", nullptr, "Slp/VT100"};
  described(15, "Serial Port Usage", NameOf(b[15], kUsage, "Unknown"));
  static const char *const kBaud[] = {nullptr, nullptr, nullptr, "2400 Baud", "4800 Baud", "9600 Baud", "19200 Baud"};
  described(16, "Serial Port Baud Rate", NameOf(b[16], kBaud, "Unknown"));
  std::string serial = Bit(b[17], 0) ? "7Bits," : "8Bits,";
  // Bit 1 takes precedence over bit 2, so both 0x02 and 0x06 print "1 Stop Bit,".
  serial += Bit(b[17], 1) ? "1 Stop Bit," : Bit(b[17], 2) ? "1.5 Stop Bits," : "2 Stop Bits,";
  if (Bit(b[17], 4)) serial += "Parity Enabled,";
  if (Bit(b[17], 5)) serial += "Even Parity";
  described(17, "Serial Control", serial);
  plain(18, "Developer Flag");
  static const char *const kFrame[] = {"2KB frame,", "512 byte frame,", "1KB frame,", "Unknown,"};
  static const char *const kLatency[] = {"Short Latency", "Medium Latency", "Long Latency", "Unknown"};
  // Both fields are two bits wide and both tables have four entries, so no range check is needed.
  // 0x18 gives frame 2 and latency 1: "1KB frame,Medium Latency".
  described(19, "Fibre Control", std::string(kFrame[(b[19] >> 2) & 3]) + kLatency[(b[19] >> 4) & 3]);
  described(20, "Master Slave Control 1", Bit(b[20], 0) ? "Auto Restore" : "");
  static constexpr FlagText kMs2[] = {
      {0, "ForceSimplex,"}, {1, "ConservativeCache,"}, {2, "AAFaultSignals,"}, {3, "AAC4Signals,"}};
  // The low four bits are flags and the high four a number: 0x31 prints "ForceSimplex,3 Host Reset
  // Delay".
  lines.push_back(Printf("%-6d  Master Slave Control 2     0x%02x        %s%d Host Reset Delay", 21, b[21],
                         SetFlags(b[21], kMs2).c_str(), b[21] >> 4));
  described(22, "Master Slave Control 3", Bit(b[22], 7) ? "Simplex No RST Com" : "");
  plain(23, "Queue Limit");

  lines.push_back(Printf("%-6d  Hard Loop Ids:                 ", 24));
  // Two ports per controller, controller 0 first: byte 26 is k = 2, controller 1 port 0.
  for (int k = 0; k < 4; ++k) {
    const uint8_t v = b[size_t(24 + k)];
    lines.push_back(Printf("        Ctlr %d, Port %d             0x%02x        %s", k / 2, k % 2, v,
                           Bit(v, 7) ? "Hard Loop ID Enabled" : "Hard Loop ID Disabled"));
  }
  lines.push_back(Printf("%-6d  Controller Names:              ", 28));
  lines.push_back(Printf("        Controller 0               %s", FixedText(&b[28], 17).c_str()));
  // The first name occupies bytes 28 to 44, so the second starts at 45 and ends just before byte
  // 62.
  lines.push_back(Printf("        Controller 1               %s", FixedText(&b[45], 17).c_str()));
  plain(62, "Reserved");
  plain(63, "Reserved");
  // The note is fixed text and does not depend on the byte, whose value is still shown beside it.
  described(64, "Initiator ID", "Not Supported (s/b 0)");
  described(65, "Startup Option", "Not Supported (s/b 0)");
  plain(66, "Reboot On Failure");
  plain(67, "Debug Dump");
  for (int at = 68; at <= 73; ++at) plain(at, "Reserved");
  static constexpr char kHostPort[] = "        Ctlr %d, Host Port %d        0x%02x        %s";
  static constexpr char kDiskPort[] = "        Ctlr %d, Disk Port %d        0x%02x        %s";
  // The starts follow from the port counts: four groups of 4 bytes from 74 to 89, then one of 8
  // from 90 to 97, which is why the reserved bytes resume at 98.
  SpeedLines(lines, b, 74, "FibreHostChannelSpeeds:", kHostPort, 2);
  SpeedLines(lines, b, 78, "FibreRsvdHostChannelSpeed:", kHostPort, 2);
  SpeedLines(lines, b, 82, "FibreDiskChannelSpeed:", kDiskPort, 2);
  SpeedLines(lines, b, 86, "FibreDiskChannelSpeedExpansion:", kDiskPort, 2);
  SpeedLines(lines, b, 90, "FibreRsvdDiskChannelSpeed:", kDiskPort, 4);
  for (int at = 98; at <= 127; ++at) plain(at, "Reserved");
  return lines;
}

// Works like ControllerParamLines on the smaller block, but flags are mostly shown with a sign for
// both states instead of being listed only when set. The offsets mean different things in the two
// layouts, so labels and tables can't be shared by position.
std::vector<std::string> OldControllerParamLines(std::span<const uint8_t, 64> b) {
  std::vector<std::string> lines;
  auto plain = [&](int at, const char *label) { lines.push_back(Printf("%-6d  %-27s0x%02x", at, label, b[size_t(at)])); };
  // Prints the raw value with a fixed "NU" after it.
  auto unused = [&](int at, const char *label) {
    lines.push_back(Printf("%-6d  %-27s0x%02x        NU", at, label, b[size_t(at)]));
  };
  // Shows the same byte in both bases, such as "0x1e or 30".
  auto twice = [&](int at, const char *label) {
    lines.push_back(Printf("%-6d  %-27s0x%02x or %d", at, label, b[size_t(at)], b[size_t(at)]));
  };
  auto described = [&](int at, const char *label, const std::string &text) {
    lines.push_back(Printf("%-6d  %-27s0x%02x        %s", at, label, b[size_t(at)], text.c_str()));
  };
  // Reads at to at + 3, so at may be no higher than 60.
  auto four = [&](int at, const char *label) {
    lines.push_back(Printf("%-6d  %-27s0x%02x 0x%02x 0x%02x 0x%02x", at, label, b[size_t(at)], b[size_t(at + 1)],
                           b[size_t(at + 2)], b[size_t(at + 3)]));
  };

  plain(0, "HardwareControlBits");
  static constexpr FlagText kVendor[] = {{1, "%cV_CV "}, {5, "%cV_ARM "}, {6, "%cV_OFM "}};
  described(1, "VendorFlag", SignedFlags(b[1], kVendor));
  unused(2, "OEMCode");
  unused(3, "Reserved0");
  unused(4, "PhysDevBlockSize");
  unused(5, "SysDevBlockSize");
  // The block factor counts 8 KB units.
  lines.push_back(Printf("%-6d  BlockFactor                0x%02x or %dKB", 6, b[6], b[6] * 8));
  static constexpr FlagText kFirmware[] = {{0, "%cRDA "},     {2, "%cSRAMS "},   {3, "%cSRA "},   {4, "%cREASS1S "},
                                           {5, "%cTRUVRFY "}, {6, "%cDWTVRFY "}, {7, "%cR5ALLS "}};
  described(7, "FirmwareControlBits", SignedFlags(b[7], kFirmware));
  twice(8, "DefRebuildRate");
  plain(9, "CODControlBits");
  unused(10, "BlocksPerCacheLine");
  unused(11, "BlocksPerStripe");
  static constexpr FlagText kScsi[] = {{7, "%cSCTAG "}, {2, "%cSC8B "}};
  // Indexed by the low two bits, just below the SC8B flag at bit 2, so four entries cover it. 0x87
  // prints "+SCTAG +SC8B Mega-xfers=10".
  static const char *const kMegaXfers[] = {"ASYNC", "8", "5", "10"};
  for (int i = 0; i < 6; ++i) {
    const uint8_t v = b[size_t(12 + i)];
    lines.push_back(Printf("%-6d  SCSIControlBits[%d]         0x%02x        %sMega-xfers=%s", 12 + i, i, v,
                           SignedFlags(v, kScsi).c_str(), kMegaXfers[v & 3]));
  }
  twice(18, "SCSITagLimit");
  static constexpr FlagText kQueue[] = {{1, "%cELO_ENABLE "}, {0, "%cCOMB_ENABLE "}};
  described(19, "SCSIDeviceQueFlag", SignedFlags(b[19], kQueue));
  static const char *const kStartMode[] = {"AUTO", "POWER", "CMMD"};
  described(20, "StartMode", NameOf(b[20], kStartMode, "unk"));
  plain(21, "NoDevs");
  plain(22, "Delay1");
  plain(23, "Delay2");
  four(24, "Reserved3[4]");
  static constexpr FlagText kTarget0[] = {{3, "%cHWIDDIS "}};
  described(28, "SCSITargetFlag0", SignedFlags(b[28], kTarget0));
  static constexpr FlagText kTarget1[] = {{3, "%cVUTURSNS "}, {4, "%cDCCFIL "}, {5, "%cNOPAUSE "}, {6, "%cDISQFULL "}};
  described(29, "SCSITargetFlag1", SignedFlags(b[29], kTarget1));
  plain(30, "SCSITargetSCSIDCmdOpCode");
  plain(31, "SCSITargetSCSICDBOpCode");
  four(32, "Reserved4[4]");
  static constexpr FlagText kHost0[] = {{2, "%cFAILOVER_NODE_NAME "}, {7, "%cDISABLEUPS "}};
  static const char *const kTopology[] = {"INACTIVE_PORT ", "MULTIPORT ", "CLUSTERING ", "MULTI_TID ",
                                          "MASTER_SLAVE "};
  // Three bits can hold 0 to 7 but the table stops at 4, so 5 to 7 print "unknown".
  described(36, "HostConfigFlag0",
            SignedFlags(b[36], kHost0) + "topo=" + NameOf((b[36] >> 4) & 7, kTopology, "unknown"));
  static constexpr FlagText kHost1[] = {{1, "%cRST_PROPAGATE "}};
  described(37, "HostConfigCtrl1", SignedFlags(b[37], kHost1));
  twice(38, "HostConfigMAXIOPs");
  unused(39, "HostConfigCtrl2");
  static const char *const kSlipType[] = {nullptr, "DEBUG ", nullptr, "SLP/VT100 "};
  static const char *const kSlipSpeed[] = {"B300 ", "B600 ", "B1200 ", "B2400 ", "B4800 ", "B9600 ", "B19200", "B38400"};
  for (int port = 0; port < 2; ++port) {
    // Each port has a block of six bytes, 40 to 45 and 46 to 51, which is why the next field is at
    // 52.
    const int at = 40 + 6 * port;
    const std::string n = std::to_string(port);
    // The joined label is a temporary that lives until the call returns; described formats it
    // within the call, so the pointer doesn't outlive it.
    described(at, ("SlipPMType" + n).c_str(), NameOf(b[size_t(at)], kSlipType, "SLunknown "));
    described(at + 1, ("SlipPMSpeed" + n).c_str(), NameOf(b[size_t(at + 1)], kSlipSpeed, "Bunk "));
    const uint8_t control = b[size_t(at + 2)];
    std::string words = Bit(control, 0) ? "BITS7 " : "BITS8 ";
    words += Bit(control, 1) ? "STOP1 " : Bit(control, 2) ? "STOP1.5 " : "STOP2 ";
    words += Bit(control, 4) ? "NOPAR " : Bit(control, 5) ? "ODDPAR " : "EVENPAR ";
    described(at + 2, ("SlipPMControl" + n).c_str(), words + "NU");
    unused(at + 3, ("SlipPMProtocol" + n).c_str());
    unused(at + 4, ("SlipPMFlag" + n).c_str());
    unused(at + 5, ("SlipPMRsvd" + n).c_str());
  }
  plain(52, "BIOSCfg");
  unused(53, "MSConfigPingTime");
  static constexpr FlagText kProtocol[] = {{0, "%cAUTOREST "}};
  described(54, "MSConfigProtocolControl", SignedFlags(b[54], kProtocol));
  static constexpr FlagText kAa[] = {{0, "%cFSIM "}, {1, "%cCCACH "}, {2, "%cFLT_SIGS "}};
  // Bits 0 to 2 are signed flags, bit 3 picks the letter and the high four bits are the delay:
  // 0x5A prints "-FSIM +CCACH -FLT_SIGS flts=B RESET_DELAY=5. ".
  described(55, "MSConfigAAConfig",
            SignedFlags(b[55], kAa) + Printf("flts=%c RESET_DELAY=%d. ", Bit(b[55], 3) ? 'B' : 'A', b[55] >> 4));
  static constexpr FlagText kMisc[] = {{7, "%cRSTCOM "}};
  described(56, "MSConfigMiscFlags", SignedFlags(b[56], kMisc));
  // Codes without a name print "unknown".
  static const char *const kLatency[] = {"short", "medium", "long"};
  static const char *const kFrame[] = {"long", "small", "medium"};
  static const char *const kHostAlg[] = {"coalesce", "as_avail"};
  // Three two-bit fields, from bits 4, 2 and 0. The tables are shorter than four entries, so
  // NameOf has to catch the rest: 0x15 gives medium, small and as_avail, while a host algorithm of
  // 2 or 3 is unknown.
  described(57, "FibreConfigFibreControl",
            Printf("PCI_LAT:%s FRAME_CTL:%s HOST_ALG:%s ", NameOf((b[57] >> 4) & 3, kLatency, "unknown"),
                   NameOf((b[57] >> 2) & 3, kFrame, "unknown"), NameOf(b[57] & 3, kHostAlg, "unknown")));
  for (int i = 0; i < 4; ++i) {
    const uint8_t v = b[size_t(58 + i)];
    // Bit 7 gives the sign and is masked out of the ID: 0x85 prints "+LoopID=0x05".
    lines.push_back(Printf("%-6d  FibreConfigHardLoopId[%d]   0x%02x        %cLoopID=0x%02x", 58 + i, i, v,
                           Bit(v, 7) ? '+' : '-', v & 0x7F));
  }
  // Takes the last two bytes, low byte first: 0x34 0x12 prints 0x1234. The sum is only displayed,
  // not compared with the block.
  lines.push_back(Printf("%-6d  CheckSum                   0x%04x", 62, proto::get_u16le(&b[62])));
  return lines;
}

} // namespace san
