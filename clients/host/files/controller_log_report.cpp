/*
 * Builds the report as one string by running five sections in a fixed order, each appending to the
 * same text. Four of them send requests over one shared CServerConnection and read the reply
 * straight from its m_Buffer, so a section must format what it needs before the next request
 * replaces it. The image section instead parses a flash descriptor got from a callback. A failed
 * read leaves an error line, zeroed data or a shorter list, and the later sections still run.
 */
#include "clients/host/files/controller_log_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clients/host/files/nvram_log_texts.h"
#include "clients/host/link/nvram_log.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

namespace {

using proto::get_u16le;
using proto::get_u32le;
constexpr size_t kData = proto::kNcmdData;

// Cuts the text at 511 characters. snprintf returns the length the full text would have had, so
// the result is capped before it serves as a size; a negative result gives an empty string.
std::string Format(const char *form, auto... values) {
  char text[512];
  const int n = std::snprintf(text, sizeof text, form, values...);
  return std::string(text, n < 0 ? 0 : std::min(size_t(n), sizeof text - 1));
}

// A text field of at most width bytes that ends at an earlier NUL.
std::string Field(const uint8_t *at, size_t width) {
  // Without a NUL, end is at + width, so a field filled to its last byte needs no terminator.
  const auto *end = std::find(at, at + width, uint8_t(0));
  return std::string(reinterpret_cast<const char *>(at), size_t(end - at));
}

// The error of a failed exchange: the reply's status word, else its error byte.
unsigned long ReplyError(const CServerConnection &c) {
  // A nonzero status word wins; with status 0 and a byte 7 of 5 the error is 5.
  const uint16_t status = get_u16le(&c.m_Buffer[12]);
  return status ? status : c.m_Buffer[7];
}
unsigned FirmwareStatus(const CServerConnection &c) { return get_u16le(&c.m_Buffer[proto::kNcmdCmdStatus]); }
// The drive searches test this besides the call's return value, so a reply that arrived but
// carries an error ends them too.
bool ReplyRefused(const CServerConnection &c) { return get_u16le(&c.m_Buffer[12]) != 0 || c.m_Buffer[7] != 0; }

const char *DeviceType(uint8_t type) {
  // The low five bits select the type and the upper three are ignored: 0x85 counts as 5, "CDROM".
  switch (type & 0x1F) {
  case 0: return "Disk";
  case 1: return "Tape";
  case 2: return "Printer";
  case 3: return "Processor";
  case 4: return "Worm Disk";
  case 5: return "CDROM";
  case 6: return "Scanner";
  case 7: return "Optical Memory";
  case 8: return "Medium Changer";
  case 9: return "Communication Device";
  case 12: return "Array Controller (RAID)";
  case 13: return "Enclosure";
  default: return "Unknown";
  }
}

const char *DeviceState(uint8_t state) {
  switch (state) {
  case 0: return "UNCONFIGURED";
  case 1: return "ONLINE";
  case 3: return "WRITE_ONLY";
  case 4: return "INSTABORTBIT";
  case 8: return "DEAD";
  case 0x21: return "HOTSPARE";
  case 0x82: return "REBUILD_CANCELED";
  case 0xFE: return "NOT APPLICABLE";
  case 0xFF: return "STOP_OPERATION";
  default: return "UNKNOWN";
  }
}

const char *StripeSize(uint8_t code) {
  static const char *const names[] = {"8KB", "16KB", "32KB", "64KB", "128KB", "256KB", "512KB", "1MB"};
  // Codes 5 to 12 index the table from 0, each step doubling the size: code 9 gives names[4],
  // "128KB". The range test keeps the index inside the eight names.
  return code >= 5 && code <= 12 ? names[code - 5] : "Unknown";
}

const char *LogicalState(uint8_t state) {
  return state == 1 ? "ONLINE" : state == 8 ? "OFFLINE" : state == 9 ? "CRITICAL" : "UNKNOWN";
}

// Read and write control share one byte: the read mode is in bits 0-2, the write mode in bits 3-5.
// For 0x12 this gives 2, "Read Ahead is enabled", and WriteControl gets 16, "Write-back is
// enabled".
const char *ReadControl(uint8_t b) {
  static const char *const names[] = {"Read Cache is disabled", "Read Cache is enabled", "Read Ahead is enabled",
                                      "Intelligent Read Ahead is enabled"};
  return (b & 7) < 4 ? names[b & 7] : "Unknown Read Method";
}

const char *WriteControl(uint8_t b) {
  switch (b & 0x38) {
  case 0: return "Write-through is enabled";
  case 8: return "Device is read-only";
  case 16: return "Write-back is enabled";
  default: return "Unknown Write Method";
  }
}

void ControllerSection(const ControllerLogSources &s, std::string &out) {
  CServerConnection &c = *s.link;
  if (c.GetControllerInfo() != 0) {
    out += Format("VQRCIOCTL_GETCONTROLLERINFO Command for Controller:%d failed with error %lx and with Status:%x\n",
                  int(s.controller), ReplyError(c), FirmwareStatus(c));
    // The section is still written after a failure. Clearing the data area keeps leftovers of an
    // earlier reply out of it, so the names come out blank and the numbers as 0. The error line is
    // formatted first, while the reply is untouched.
    std::fill_n(&c.m_Buffer[kData], 1024, uint8_t(0));
  }
  const uint8_t *d = &c.m_Buffer[kData];
  out += "=========================\n";
  out += Format("CONTROLLER %d INFORMATION:\n", int(s.controller));
  out += "=========================\n\n";
  out += Format("Product Name                : %s\n\n", Field(d + 32, 32).c_str());
  out += Format("Memory                      : %dMB\n", int(get_u16le(d + 208)));
  out += Format("BBU                         : %s\n\n", (d[148] & 1) ? "Present" : "Not Present");
  out += Format("Firmware version            : %d.%02d-%d Build %d\n", int(d[64]), int(d[65]), int(d[66]),
                int(d[67]));
}

void ImageSection(const ControllerLogSources &s, std::string &out) {
  // The 352 bytes are a 32-byte head and five 64-byte entries, so entry numbers 0 to 4 stay
  // inside; entry 4 starts at 288. Without a descriptor the array stays zero, and the dates below
  // print as 01/00/0000.
  std::array<uint8_t, kReportDescriptorSize> desc{};
  // An unset callback counts as a failed read.
  if (auto read = s.read_descriptor ? s.read_descriptor() : std::nullopt) desc = *read;
  else out += Format("VQRCIOCTL_READIMAGE Command for Controller:%d failed.\n", int(s.controller));
  // Entry e's dates: month (stored 0-11) + 1, day, year.
  auto entry = [&](int e) { return &desc[32 + 64 * size_t(e)]; };
  auto date = [](const uint8_t *at) {
    return Format("%02d/%02d/%04d\n", int(at[0]) + 1, int(at[1]), int(get_u16le(at + 2)));
  };
  auto built = [&](int e) { return date(entry(e) + 16); };
  auto flashed = [&](int e) { return date(entry(e) + 20); };
  auto version = [&](int e) {
    const uint8_t *x = entry(e);
    return Format("%d.%02d-%d\n", int(x[12]), int(x[13]), int(x[14]));
  };
  out += "Firmware released on        : " + built(1);
  out += "Firmware flashed on         : " + flashed(1) + "\n";
  // Entry 1, the firmware, is written above. The order here is the order in the report, not that
  // of the descriptor.
  const struct {
    int entry;
    const char *name;
  } images[] = {{2, "BIOS"}, {0, "Bootblock"}, {3, "Config Utility"}, {4, "Mfg. Diag."}};
  for (const auto &image : images) {
    const std::string name = image.name;
    auto label = [&](const char *what) {
      std::string l = name + " " + what;
      // Pads to the 28 columns of the firmware labels above. resize would also cut a longer label;
      // the longest now, "Config Utility released on", has 26 characters.
      l.resize(28, ' ');
      return l + ": ";
    };
    out += label("version") + version(image.entry);
    out += label("released on") + built(image.entry);
    out += label("flashed on") + flashed(image.entry) + "\n";
  }
}

void PhysicalSection(const ControllerLogSources &s, std::string &out) {
  CServerConnection &c = *s.link;
  out += "===========================\nPHYSICAL DRIVE INFORMATION:\n===========================\n\n";
  uint8_t channel = 0, target = 0;
  // Every device the controller lists, to the search's end: a count of the
  // client's disks would end it early, since enclosure processors
  // (SAF-TE) are listed between them.
  const uint32_t places = s.channel_count * s.targets_per_channel;
  // Each request names a place and the reply names the device found there or further on, so empty
  // places are skipped. The loop count is only an upper bound; the search normally ends at a
  // break.
  for (uint32_t i = 0; i < places; ++i) {
    c.m_Quiet = 1; // the end of the list is no error to show
    if (c.GetPhysDevInfoValid(s.controller, channel, target, 0, false) != 0 || ReplyRefused(c)) break;
    const uint8_t *d = &c.m_Buffer[kData];
    const uint8_t found_channel = d[1], found_target = d[2];
    // Found behind the place asked: the search goes on from there, never back.
    if (found_channel < channel || (found_channel == channel && found_target < target)) break;
    // Taking over the place found lets the step at the loop's end start from the device just
    // written, which is therefore not listed twice.
    channel = found_channel;
    target = found_target;
    out += Format("Channel Number     : %d\n", int(channel));
    out += Format("Target ID          : %d\n", int(target));
    out += Format("Device Type        : %s\n", DeviceType(d[128]));
    out += Format("Device Vendor      : %s\n", Field(d + 136, 8).c_str());
    out += Format("Device Model No.   : %s\n", Field(d + 144, 16).c_str());
    out += Format("Device Version No. : %s\n", Field(d + 160, 4).c_str());
    out += Format("Device Serial No.  : %s\n", Field(d + 164, 12).c_str());
    // Byte 6 is shown as a state for disks only (type 0); other types pass 0xFE and read "NOT
    // APPLICABLE".
    out += Format("Device State       : %s\n", DeviceState((d[128] & 0x1F) == 0 ? d[6] : 0xFE));
    out += "-----------------------------------------------------\n";
    // With 16 targets per channel, a device at channel 0, target 15 is followed by a request for
    // channel 1, target 0. The sum is done in 32 bits, so target 255 gives 256 rather than
    // wrapping to 0.
    if (uint32_t(target) + 1 >= s.targets_per_channel) {
      // Channel is one byte; a further step would wrap to 0 and start the search again.
      if (channel == 0xFF) break;
      ++channel;
      target = 0;
    } else {
      ++target;
    }
  }
}

void LogicalSection(const ControllerLogSources &s, std::string &out) {
  CServerConnection &c = *s.link;
  out += "\n==========================\nLOGICAL DRIVE INFORMATION:\n==========================\n\n";
  // The number moves on from the drive found, not from the one asked, so gaps in the numbering are
  // passed over: if 2 is asked and 4 comes back, 5 is next.
  for (uint32_t number = 0; number < s.logical_count;) {
    c.m_Quiet = 1;
    // A failure ends the list without a line in the report, since the end of the list shows up the
    // same way.
    if (c.GetLogDevInfoValid(s.controller, uint16_t(number)) != 0 || ReplyRefused(c)) break;
    const uint8_t *d = &c.m_Buffer[kData];
    const uint32_t found = get_u16le(d + 12);
    if (found < number) break; // a reply below the number asked would walk back
    number = found;
    out += Format("Logical Device Number   : %d\n", int(number));
    out += Format("RAID Level              : %d\n", int(d[5]));
    out += Format("Stripe Size             : %s\n", StripeSize(d[6]));
    out += Format("Device State            : %s\n", LogicalState(d[4]));
    out += Format("Device Read Control     : %s\n", ReadControl(d[8]));
    out += Format("Device Write Control    : %s\n", WriteControl(d[8]));
    // 64-bit: drives of 4 GB and more.
    const uint64_t kb = uint64_t(get_u32le(d + 40)) * get_u16le(d + 34) / 1024;
    // Exactly 1024 KB still prints as KB. Above that the division drops the remainder, so 1536 KB
    // prints as 1MB. 8388608 blocks of 512 bytes make 4194304 KB and print as 4096MB.
    if (kb <= 1024) out += Format("Device size (configured): %lluKB\n", (unsigned long long)kb);
    else out += Format("Device size (configured): %lluMB\n", (unsigned long long)(kb / 1024));
    out += "Arm Info:\n";
    const auto spans = s.arms ? s.arms(int(number)) : std::vector<std::vector<std::pair<int, int>>>{};
    // A single span is listed without a "Span" heading; no spans, or no arms callback, leaves "Arm
    // Info:" with nothing below it.
    if (spans.size() <= 1) {
      for (const auto &span : spans)
        for (const auto &[ch, tg] : span) out += Format("    Channel: %-2d Target: %-3d\n", ch, tg);
    } else {
      for (size_t sp = 0; sp < spans.size(); ++sp) {
        out += Format("    Span: %d\n", int(sp));
        for (const auto &[ch, tg] : spans[sp]) out += Format("       Channel: %-2d Target: %-3d\n", ch, tg);
      }
    }
    out += "-----------------------------------------------------\n";
    ++number;
  }
}

void LogSection(const ControllerLogSources &s, std::string &out) {
  CServerConnection &c = *s.link;
  const std::optional<NvramLogInfo> info = ReadNvramLogInfo(c);
  if (!info) {
    out += Format("COMMAND 0xD4:1 Command for Controller:%d failed with error %lx and with Status:%x\n",
                  int(s.controller), ReplyError(c), FirmwareStatus(c));
    // Without the log's info there is no range to walk, so the heading is left out as well.
    return;
  }
  out += "\n==================\nNVRAM Log Details:\n==================\n\n";
  out += Format("Maximum Entries Supported          : %ld\n", long(info->max_entries));
  out += Format("Total Entries in use               : %ld\n", long(info->in_use));
  out += Format("Sequence number of the First Entry : %ld\n", long(info->first));
  out += Format("Sequence number of the Last Entry  : %ld\n\n", long(info->last));
  if (info->in_use == 0) return;
  out += "NVRAM Logged:\n-------------\n\n";
  NvramLogWalker walker;
  // The walk runs from the first to the last sequence number of the info just read; each entry is
  // appended to the report as it is delivered.
  walker.next = info->first;
  walker.last = info->last;
  walker.max_entries = info->max_entries;
  walker.ReadNew(c, [&](const NvramLogEntry &e) { out += NvramReportEntry(e, s.controller); });
  // A next that has not passed last means the walk stopped early, and the entries read so far stay
  // in the report. UINT32_MAX is left out because no 32-bit number follows it, so next could not
  // pass a last of that value.
  if (walker.next <= walker.last && walker.next != UINT32_MAX)
    out += Format("COMMAND 0xD4:2 Command for Controller:%d failed with error %lx and with Status:%x\n",
                  int(s.controller), ReplyError(c), FirmwareStatus(c));
}

} // namespace

std::string ControllerLogReport(const ControllerLogSources &s) {
  std::string out = "Log Report generated on " + s.generated_on + "\n";
  ControllerSection(s, out);
  ImageSection(s, out);
  PhysicalSection(s, out);
  LogicalSection(s, out);
  LogSection(s, out);
  out += "\n\n************************************************************\n";
  // This text goes through Format too, so title and version share its 511-character limit.
  out += Format("Report generated by: \n    NVRAM Error Logging Utility (%s) Ver %s\n", s.product_title.c_str(),
                s.version.c_str());
  out += "************************************************************\n\n\n";
  return out;
}

} // namespace host
