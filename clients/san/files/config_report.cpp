// The configuration report's frame and its controller sections: General
// Info, Physical Devices, Arrays in Use and Logical Devices
// (config_report_san.cpp has the rest).
#include "clients/san/files/config_report.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/common/engine/text_printf.h"
#include "clients/san/files/device_info_texts.h"
#include "clients/san/engine/device_kinds.h"
#include "clients/san/engine/capacity.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

using common::Printf;

namespace {

constexpr size_t kRuleWidth = 94;
constexpr size_t kMaxArrayNumber = 63; // disk-array numbers the report lists
constexpr size_t kSerialLength = 20;

// FSI controller information bytes.
constexpr size_t kInfoFirmwareMajor = 64, kInfoFirmwareMinor = 65, kInfoFirmwareBuild = 67;
constexpr size_t kInfoCacheMb = 208, kInfoDataCacheMb = 210, kInfoMac = 542;
// Old controller report bytes, counted from the reply header.
constexpr size_t kReportFlags = 16, kReportMinor = 28, kReportMajor = 29, kReportBuild = 34;
// Write copies kReportLength bytes into info_, so any report offset used by General Info has to
// stay below it.
constexpr size_t kReportCache = 60, kReportDataCache = 64, kReportLength = 256;
// Old parameter block bytes.
constexpr size_t kParamScsiControl = 12, kParamTagLimit = 18;
constexpr size_t kParamRecord = 32; // the block's place in the reply
// Drive requests' data.
constexpr size_t kPhysTagLimit = 0, kPhysRate = 2, kPhysWidth = 4;
constexpr size_t kInquiry = 128, kSerial = 164;
constexpr size_t kLogDevState = 4;

// Text of at most size bytes, up to a NUL.
std::string BoundedText(const void *text, size_t size) {
  // A field that fills its whole width has no NUL; the search then ends at size and the full width
  // is taken. All size bytes must be readable.
  const char *t = static_cast<const char *>(text);
  return std::string(t, std::find(t, t + size, '\0'));
}

} // namespace

const char *ElementStatusName(uint8_t status) {
  switch (status) {
  case 0: return "Absent";
  case 1: return "OK";
  case 2: return "Failed";
  default: return "UNKNOWN";
  }
}

OldTransferRate DecodeOldTransferRate(std::span<const uint8_t, 64> params, uint8_t flags, uint8_t channel) {
  // Each channel has its own byte, starting at byte 12 of the block. Channel 52 would be the first
  // past the 64 bytes; from there on the byte counts as 0, which gives rate 0.
  const size_t at = kParamScsiControl + channel;
  const uint8_t s = at < params.size() ? params[at] : 0;
  uint8_t b = s & 0x0B;
  const uint8_t mode = flags & 0x0C;
  // Bit 3 of the code counts only in some modes. With s = 0x0B, mode 0 reduces the code to 3 (rate
  // 20), while mode 4 keeps 11 (rate 10). With s = 0x08, mode 4 reduces it to 0, while mode 8
  // keeps 8 (rate 40).
  if (mode == 0 || (mode == 4 && b != 0x0B)) b &= 3;
  OldTransferRate r;
  switch (b) {
  case 1: r.rate = 8; break;
  case 2: r.rate = 5; break;
  case 3: r.rate = 20; break;
  case 8: r.rate = 40; break;
  case 11: r.rate = 10; break;
  default: r.rate = 0; break;
  }
  // Bit 2 of the channel's byte forces 8 bits. Otherwise either of the two low controller flags is
  // enough for 16.
  r.width = !(s & 0x04) && (flags & 3) ? 16 : 8;
  return r;
}

// Only references are kept, so the connection, the engine and the text must outlive the writer.
ConfigReportWriter::ConfigReportWriter(CServerConnection &connection, ConfigEngine &engine, ConfigText &out)
    : c_(connection), engine_(engine), out_(out) {}

bool ConfigReportWriter::Fsi() const { return c_.m_NewInterface != 0; }

int ConfigReportWriter::Write(uint8_t controller) {
  controller_ = controller;
  // Results of an earlier run are dropped so that one writer can serve several calls. Drives left
  // in listed_ would be taken for already printed and vanish from Physical Devices.
  old_stripe_code_ = 0;
  listed_.clear();
  info_.fill(0);
  if (Fsi()) {
    if (c_.GetCurrentControllerInfo() != 0) return -1;
    // info_ gets its own copy, so General Info does not depend on what later requests leave in
    // m_Buffer.
    std::copy_n(&c_.m_Buffer[proto::kNcmdData], info_.size(), info_.begin());
    info_read_ = true;
  } else {
    // Physical Devices and Logical Devices loop over m_GroupCount groups; with 1 they take the
    // drives of group 0. Unlike the FSI branch, an unreadable report does not stop the writing
    // here: General Info prints bare labels instead.
    c_.m_GroupCount = 1;
    info_read_ = c_.GetControllerInfoNew(controller) == 0;
    if (info_read_) std::copy_n(c_.m_Buffer.begin(), kReportLength, info_.begin());
    // The stripe the controller's image keeps: the controller window's
    // reload leaves in the tables the stripe of the controller
    // information, which an older controller may not fill.
    std::vector<uint8_t> image;
    // When either read fails the code stays 0, and Logical Devices falls back to each drive's own
    // stripe code.
    if (info_read_ && c_.ReadOldImage(controller, image) == 0) old_stripe_code_ = c_.OldImageStripeCode(image);
  }
  out_.Line("Begin");
  out_.Line();
  out_.Line("ULMAR FSI Controller Information");
  GeneralInfo();
  // This is the one section whose failure ends the report, and "End" is then not written. The
  // sections after it return nothing and at worst leave their headings.
  if (PhysicalDevices() != 0) return -1;
  ArraysInUse();
  LogicalDevices();
  SanMap();
  HostWwns();
  EnclosureInfo();
  EnclosureStatus();
  ControllerParameters();
  out_.Line("End");
  return 0;
}

void ConfigReportWriter::Section(const char *title) {
  const std::string rule(kRuleWidth, '=');
  out_.Line();
  out_.Line(rule);
  out_.Line(title);
  out_.Line(rule);
}

void ConfigReportWriter::GeneralInfo() {
  const ClientContext &context = c_.Context();
  Section("General Info:");
  out_.Line("Controller Name    : " + context.controller_name);
  out_.Line(Printf("%s%d", "Controller Type    : ", context.controller_type));
  const char *firmware = "Firmware Version   : ", *mac = "MAC Address        : ";
  const char *cache = "Cache Size         : ", *data_cache = "Data Cache Size    : ";
  // info_ holds one of two layouts. The kInfo offsets are valid only in FSI mode and the kReport
  // offsets only outside it, so each use has to stay on its side of the Fsi() test.
  const uint8_t *i = info_.data();
  if (Fsi()) {
    out_.Line(Printf("%s%d.%d-%d", firmware, i[kInfoFirmwareMajor], i[kInfoFirmwareMinor], i[kInfoFirmwareBuild]));
  } else if (info_read_) {
    out_.Line(Printf("%s%d.%d-%d", firmware, i[kReportMajor], i[kReportMinor], proto::get_u16le(i + kReportBuild)));
  } else {
    out_.Line(firmware); // an unreadable report leaves the bare labels
  }
  out_.Line(Printf("%s%s %s", "Software Version   : ", context.brand_title.c_str(), context.product_version.c_str()));
  out_.Line("Server Name        : " + context.server_name);
  out_.Line("Login Name         : " + context.user_name);
  if (Fsi()) {
    const uint8_t *m = i + kInfoMac;
    out_.Line(Printf("%s%02x %02x %02x %02x %02x %02x", mac, m[0], m[1], m[2], m[3], m[4], m[5]));
    out_.Line(Printf("%s%dMB", cache, proto::get_u16le(i + kInfoCacheMb)));
    out_.Line(Printf("%s%dMB", data_cache, proto::get_u16le(i + kInfoDataCacheMb)));
  } else {
    out_.Line(mac);
    if (info_read_) {
      // The old report counts cache in bytes, so the shift turns 134,217,728 into 128 MB. The FSI
      // fields above are printed as MB without conversion.
      out_.Line(Printf("%s%dMB", cache, int(proto::get_u32le(i + kReportCache) >> 20)));
      out_.Line(Printf("%s%dMB", data_cache, int(proto::get_u32le(i + kReportDataCache) >> 20)));
    } else {
      out_.Line(cache);
      out_.Line(data_cache);
    }
  }
}

bool ConfigReportWriter::Listed(uint8_t channel, uint8_t target) const {
  return std::any_of(listed_.begin(), listed_.end(),
                     [&](const ListedDevice &d) { return d.channel == channel && d.target == target; });
}

int ConfigReportWriter::DeviceRow(uint8_t channel, uint8_t target, const std::string &state) {
  const int targets = std::max<int>(c_.m_TargetsPerChannel, 1);
  // The table is laid out channel by channel, the reverse of the split PhysicalDevices applies to
  // spares: with 16 targets per channel, channel 2 target 5 is entry 37. An index past the table
  // uses a default-made record instead of reading beyond the end.
  const size_t index = size_t(channel) * size_t(targets) + target;
  const DeviceRecordTable &records = engine_.ControllerDevices();
  const DeviceRecord none;
  const DeviceRecord &record = index < records.size() ? records[index] : none;
  std::string speed, vendor, model, revision, serial;
  int width = 0, tags = 0;
  if (Fsi()) {
    if (c_.GetPhysDevParameter(controller_, channel, target, 0) != 0) return -1;
    const uint8_t *p = &c_.m_Buffer[proto::kNcmdData];
    speed = FormatTransferSpeed(proto::get_u16le(p + kPhysRate), c_.Context().controller_type);
    width = p[kPhysWidth];
    tags = proto::get_u16le(p + kPhysTagLimit);
    // The second reply comes back in the same buffer, so speed, width and tags had to be taken out
    // before this request. Moving those reads below it would decode the wrong data.
    if (c_.GetPhysDevInfoValid(c_.Context().current_controller.load(), channel, target, 0) != 0) return -1;
    const uint8_t *d = &c_.m_Buffer[proto::kNcmdData];
    // Vendor, product and revision sit at bytes 8, 16 and 32 of standard SCSI INQUIRY data, with
    // 8, 16 and 4 characters.
    vendor = BoundedText(d + kInquiry + 8, 8);
    model = BoundedText(d + kInquiry + 16, 16);
    revision = BoundedText(d + kInquiry + 32, 4);
    serial = BoundedText(d + kSerial, kSerialLength);
  } else {
    if (old_params_read_) {
      const OldTransferRate rate = DecodeOldTransferRate(old_params_, controller_flags_, channel);
      speed = FormatTransferSpeed(rate.rate, c_.Context().controller_type);
      width = rate.width;
      // Bit 7 of byte 12 switches tags on; without it the column shows 0. Byte 18 then gives the
      // limit, and a 0 there means 32.
      if (old_params_[kParamScsiControl] & 0x80) tags = old_params_[kParamTagLimit] ? old_params_[kParamTagLimit] : 32;
    } else {
      speed = "Unknown"; // parameters unreadable: width and tags 0
    }
    vendor = BoundedText(record.vendor.data(), record.vendor.size());
    model = BoundedText(record.product.data(), record.product.size());
    revision = BoundedText(record.revision.data(), record.revision.size());
  }
  // Shifting by 11 divides by 2048, the number of 512-byte blocks in a MB: 8,388,608 blocks print
  // as 4096. The widths pad but do not cut, so a 16-character model pushes the columns after it to
  // the right.
  std::string row = Printf("%-4u%-4u%-9u%-13s%-10s%d%-9s%-7d%-8s%-15s%-7s%-15s", unsigned(channel), unsigned(target),
                           unsigned(record.size >> 11), state.c_str(), speed.c_str(), width, "Bit", tags,
                           vendor.c_str(), model.c_str(), revision.c_str(), serial.c_str());
  out_.Line(row);
  // A drive is recorded only once its row is out. The ordinal is the list's size before the
  // insertion, so it equals the entry's position.
  if (listed_.size() < size_t(kMaxDevices))
    listed_.push_back(ListedDevice{uint16_t(listed_.size()), channel, target});
  return 0;
}

// Hot spares come first, then the members of the logical drives in group order. A member that
// serves several logical drives gets one row, because DeviceRow records it and Listed finds it the
// next time.
int ConfigReportWriter::PhysicalDevices() {
  Section("Physical Devices:");
  out_.Line("Chn Tgt Size(MB) State        XferSpeed XferWidth MaxTag Vendor  Model          Version Serial Number");
  out_.Line("--- --- -------- ------------ --------- --------- ------ ------- -------------- ------- "
            "-----------------------");
  if (!Fsi()) {
    old_params_read_ = c_.ReadControllerParameterBlock(controller_) == 0;
    // The block is copied before the next request replaces the reply. If that next request fails,
    // flags of 0 make DecodeOldTransferRate ignore bit 3 of the rate code and report 8 bits.
    if (old_params_read_) std::copy_n(&c_.m_Buffer[kParamRecord], old_params_.size(), old_params_.begin());
    controller_flags_ = c_.GetControllerInfoNew(controller_) == 0 ? c_.m_Buffer[kReportFlags] : 0;
  }
  // The minimum of 1 keeps the division and remainder below defined when the connection reports no
  // targets.
  const int targets = std::max<int>(c_.m_TargetsPerChannel, 1);
  const SpareList &spares = engine_.Spares();
  for (size_t k = 0; k < spares.count && k < spares.devices.size(); ++k) {
    const uint16_t index = spares.devices[k];
    if (DeviceRow(uint8_t(index / targets), uint8_t(index % targets), "HotSpare") != 0) return -1;
  }
  for (uint32_t group = 0; group < c_.m_GroupCount; ++group)
    for (const LogicalDriveRecord &drive : c_.m_LogicalDrives) {
      // A span count of 0 marks an entry of the table that holds no drive.
      if (drive.span_count == 0 || drive.group != group) continue;
      for (size_t m = 0; m < drive.member_count && m < drive.members.size(); ++m) {
        const DriveMemberRecord &member = drive.members[m];
        if (Listed(member.channel, member.target)) continue;
        // A member no disk array holds has no state to show.
        const ArrayMemberRecord *record = c_.FindArrayMember(member.channel, member.target);
        const char *state = record ? kDeviceStateNames[size_t(GetDeviceDisplayKind(
                                         record->device[3], Fsi(), c_.m_FirmwareNumber))]
                                   : "Unknown";
        if (DeviceRow(member.channel, member.target, state) != 0) return -1;
      }
    }
  return 0;
}

void ConfigReportWriter::ArraysInUse() {
  Section("Arrays in Use: (Physical Devices depicted as Chn:Tgt)");
  // The first pass finds the highest array number in use, leaving out numbers above 63; the second
  // gathers the members for each number up to it. Starting at 1 means A0 is always looked at.
  size_t arrays = 1;
  for (const LogicalDriveRecord &drive : c_.m_LogicalDrives)
    for (size_t m = 0; m < drive.member_count && m < drive.members.size(); ++m)
      if (drive.members[m].array_index <= kMaxArrayNumber)
        arrays = std::max<size_t>(arrays, drive.members[m].array_index + 1u);
  for (size_t a = 0; a < arrays; ++a) {
    std::string line = Printf("A%d :   ", int(a));
    // The set is new for each array: a device shared by several logical drives appears once on a
    // line but can appear again under another array.
    std::set<std::pair<uint8_t, uint8_t>> shown;
    for (const LogicalDriveRecord &drive : c_.m_LogicalDrives)
      for (size_t m = 0; m < drive.member_count && m < drive.members.size(); ++m) {
        const DriveMemberRecord &member = drive.members[m];
        if (member.array_index != a || !shown.insert({member.channel, member.target}).second) continue;
        line += Printf("%u:%u, ", unsigned(member.channel), unsigned(member.target));
      }
    // Numbers without members print nothing, so the listed numbers can have gaps.
    if (!shown.empty()) out_.Line(line);
  }
}

void ConfigReportWriter::LogicalDevices() {
  Section("Logical Devices:");
  out_.Line("LD#   Stripe Size  RAID Level  WriteThrough  Logical Size(MB)  Physical Size(MB)  Status   Used Arrays");
  out_.Line("---   -----------  ----------  ------------  ----------------  -----------------  -------  -----------");
  // A row carries the drive's own number (its place in the controller's
  // table), which need not follow the rows: 0, 1, 2, 5.
  for (uint32_t group = 0; group < c_.m_GroupCount; ++group)
    for (size_t index = 0; index < c_.m_LogicalDrives.size(); ++index) {
      const LogicalDriveRecord &drive = c_.m_LogicalDrives[index];
      if (drive.span_count == 0 || drive.group != group) continue;
      // A stripe code found in an older controller's image applies to all its drives and takes
      // precedence over the code in the drive table.
      const uint8_t stripe_code = old_stripe_code_ ? old_stripe_code_ : drive.stripe_code;
      const std::string stripe = Printf("%dKB", int(CServerConnection::DecodeSizeCode(stripe_code)));
      const uint8_t raid = drive.raid & 0x7F;
      // Either cache flag 0x10 or the top bit of the raid byte turns write-through off. A raid
      // byte of 0x85 therefore prints level 5 and 0, while 0x05 with no cache flags prints 5 and
      // 1.
      const int write_through = (drive.cache_flags & 0x10) || (drive.raid & 0x80) ? 0 : 1;
      // The status column stays blank outside FSI mode and when the drive information cannot be
      // read; "Unknown" means a reply arrived with a state other than 1, 8 or 9.
      std::string status;
      if (Fsi()) {
        c_.GetLogDevParameter(controller_, uint8_t(index));
        if (c_.GetLogDevInfoValid(controller_, uint8_t(index)) == 0) {
          switch (c_.m_Buffer[proto::kNcmdData + kLogDevState]) {
          case 1: status = "Online"; break;
          case 8: status = "Offline"; break;
          case 9: status = "Critical"; break;
          default: status = "Unknown"; break;
          }
        }
      }
      const size_t members = std::min<size_t>(drive.member_count, drive.members.size());
      if (drive.span_count < 2) {
        const uint32_t logical = PhysToLogCapacity(drive.size, raid, uint32_t(members));
        // The physical size is worked back from the logical one instead of being taken from
        // drive.size. Dividing by 2048 and shifting by 11 are the same conversion to MB.
        const uint32_t physical = LogToPhysCapacity(logical, raid, uint32_t(members));
        out_.Line(Printf("%-6d%-13s%-12d%-14d%-18u%-19u%-9sA%d", int(index), stripe.c_str(), raid, write_through,
                         logical / 2048, physical >> 11, status.c_str(), members ? drive.members[0].array_index : 0));
      } else {
        // Each span's members summed in 64 bits.
        uint64_t physical = 0, logical = 0;
        std::string used;
        // Each span names one array. Its members are summed and counted, and the logical size is
        // worked out per span, since the conversion needs that span's member count. Two spans of
        // three members with 2,097,152 blocks each add up to 12,582,912 blocks, printed as 6144 MB
        // physical.
        for (size_t j = 0; j < drive.span_count && j < drive.span_arrays.size(); ++j) {
          const uint32_t array = drive.span_arrays[j];
          uint64_t sum = 0;
          uint32_t n = 0;
          for (size_t m = 0; m < members; ++m)
            if (drive.members[m].array_index == array) sum += drive.members[m].size, ++n;
          physical += sum;
          logical += common::PhysToLogCapacityWide(sum, raid, n);
          used += Printf("A%u, ", unsigned(array));
        }
        out_.Line(Printf("%-6d%-13s%-12s%-14d%-18llu%-19llu%-9s%s", int(index), stripe.c_str(), "Spanned", write_through,
                         static_cast<unsigned long long>(logical >> 11),
                         static_cast<unsigned long long>(physical >> 11), status.c_str(), used.c_str()));
      }
    }
}

} // namespace san
