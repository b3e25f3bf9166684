// The ".kcf" writer: the spares, each configuration group's logical
// devices with their physical and intermediate devices, and the
// controller's parameters. An element whose request fails is left out
// whole, with whatever would name it, and counted.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "clients/host/files/kcf_file.h"
#include "clients/host/link/client_context.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/engine/wizard_capacity.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

std::string FormatTransferSpeed(int mhz) { return mhz ? std::to_string(mhz) + "MHz" : "ASYNC"; }

// A failed call wins over the reply; the status word in m_Buffer is looked at only when the call
// itself returned 0. Zero therefore means that both succeeded.
int OldBlockStatus(const CServerConnection &connection, int result) {
  constexpr size_t kReplyStatus = 20; // u16 of an old command's reply
  return result != 0 ? result : proto::get_u16le(&connection.m_Buffer[kReplyStatus]);
}

namespace {

using proto::get_u16le;
using proto::get_u32le;

constexpr const char *kLineEnd = "\r\n\r"; // "\n\r" through a text stream
constexpr uint32_t kStateDedicatedSpare = 97;
constexpr uint8_t kSpannedRaid = 12;
constexpr size_t kControllerNameMax = 64;

// Old-interface commands (the controller's command set).
constexpr uint8_t kOpCapabilities = 28;
constexpr uint8_t kOpBackgroundInit = 43;
constexpr uint8_t kBackgroundInitQuery = 35;
constexpr uint8_t kOpCluster = 104;
constexpr uint32_t kCapabilityBackgroundInit = 1u << 3;
constexpr uint32_t kCapabilityCluster = 1u << 0;

// The attribute lets the compiler check the arguments against the format string, which matters
// because varargs carry no types.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...) {
  // Longer results are cut to 511 characters, so text of unbounded length has to be limited by the
  // caller.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A member extent's start or size: "%uMB" when it is whole MB, else
// "%uMB/%uBlocks" with its exact blocks, which the reader takes in place of
// the MB (MB alone would cut the extent short).
std::string ExtentText(uint32_t blocks) {
  // Shifting back shows whether the division lost blocks; only an extent with a remainder needs
  // the longer form.
  const uint32_t mb = blocks >> kSizeShift;
  if ((mb << kSizeShift) == blocks) return Format("%uMB", mb);
  return Format("%uMB/%uBlocks", mb, blocks);
}

// The two interfaces number their states differently, so the same code can give different words: 0
// is "Unconfigured" on the new one and "Offline" on the old.
const char *StateWord(bool new_interface, uint32_t code) {
  // Must come first: 97 also matches the new interface's "HotSpare" test below.
  if (code == kStateDedicatedSpare) return "DedicatedHotSpare";
  if (new_interface) {
    // Bit 2 is ignored for most states, so 1 and 5 are both "Online" and 101 becomes 97,
    // "HotSpare". Codes 8 and 12 differ only in that bit and are compared whole.
    const uint32_t v = code & ~4u;
    if (code == 12) return "Critical";
    if (code == 8 || v == 24) return "Offline";
    if (v == 1) return "Online";
    if (v == 3) return "Rebuilding";
    if (v == 9) return "Unknown";
    if (v == 33 || v == 97) return "HotSpare";
    return "Unconfigured";
  }
  switch (code) {
  case 3: return "Online";
  case 0: return "Offline";
  case 2: return "Rebuilding";
  case 16: return "HotSpare";
  case 130: return "Rebuild Failed";
  default: return "Unconfigured";
  }
}

// Does one save. Text in out_ and entries in t_ grow together, and a device line may be named by
// later lines only through the number recorded in t_. Replies are read from the connection's
// m_Buffer, so values are taken out before the next request is sent. The counters are not reset by
// Run, so an object serves for a single run.
class Writer {
public:
  // The connection, view and app pointers are dereferenced here and must be set. new_ reads c_ and
  // shared_ reads view_, so the members have to stay declared in that order.
  Writer(const KcfSurroundings &s, KcfTables &t, std::string &out)
      : s_(s), t_(t), out_(out), c_(*s.editor.connection), view_(*s.editor.view),
        new_(c_.m_ConfigKind == kConfigNew), shared_(view_.shared_mode != 0),
        controller_(s.editor.app->m_CurrentController.load()) {}

  int Run() {
    // Clears the numbers of an earlier save, which FileNumberOf would otherwise find and take as
    // already written.
    t_ = KcfTables{};
    if (!new_) {
      // The old interface is handled as a single group; WriteGroup then ignores the group number
      // of its records.
      c_.m_ConfigGroupCount = 1;
      have_block_ = OldBlockStatus(c_, c_.ReadControllerParameterBlock(controller_)) == 0;
      // Copied out now because the next request puts its own reply in m_Buffer, while the block is
      // needed until the parameters are written.
      if (have_block_) std::copy_n(&c_.m_Buffer[proto::kQrcCmdData], block_.size(), block_.begin());
      info_byte_ = c_.GetControllerInfoNew(controller_) == 0 ? c_.m_Buffer[16] : 0;
    }
    if (shared_) Line(Format("%s=%s;", "KCFVERSION", "2.00"));
    Line("Begin");
    // Spares come first and take the lowest file numbers; the groups after them do not write a
    // device again that already has one.
    WriteGlobalSpares();
    for (int g = 0; g < c_.m_ConfigGroupCount; ++g) {
      WriteGroup(g);
      Marker("EndGroup");
    }
    WriteParameters();
    Line("End");
    return left_out_;
  }

private:
  void Line(const std::string &text) { out_ += text + kLineEnd; }
  void Marker(const char *word) { Line(Format(" %s", word)); }
  // Flat index of an address: with 16 targets per channel, channel 1 target 2 is slot 18.
  // WriteGlobalSpares does the reverse.
  int Slot(uint32_t channel, uint32_t target) const { return int(channel * c_.m_TargetsPerChannel + target); }

  // The file number of the device at the address, or -1 when not written.
  int FileNumberOf(uint32_t channel, uint32_t target) const {
    for (uint32_t i = 0; i < t_.physical_count; ++i)
      if (t_.physical[i].channel == channel && t_.physical[i].target == target) return int(t_.physical[i].number);
    return -1;
  }

  // Writes the physical-device entry of the address; false (counted) when
  // its transfer values cannot be read or the table is full.
  bool WritePhysical(uint32_t channel, uint32_t target, uint32_t state) {
    // Checks and requests come before any output, so a failure leaves neither a line nor a table
    // entry behind.
    if (t_.physical_count >= kKcfPhysicalEntries) return LeaveOut();
    uint32_t tag = 0, speed = 0, width = 0;
    if (new_) {
      if (c_.GetPhysDevParameter(controller_, uint8_t(channel), uint8_t(target), 0) != 0) return LeaveOut();
      const uint8_t *d = &c_.m_Buffer[proto::kNcmdData];
      tag = get_u16le(d);
      speed = get_u16le(d + 2);
      width = d[4];
    } else {
      OldTransfer(channel, speed, width, tag);
    }
    const int slot = Slot(channel, target);
    // An address outside the device table is still written, with size 0.
    const uint32_t size = slot >= 0 && slot < kMaxSlots ? view_.devices[size_t(slot)].size : 0;
    KcfPhysicalEntry &e = t_.physical[t_.physical_count];
    // The file number equals the entry's index, as the count goes up by one only after the line is
    // written.
    e = KcfPhysicalEntry{t_.physical_count, channel, target, size, state, speed, width, tag};
    // One entry takes two lines of the file; the break falls after State and the ";" comes only at
    // the end of the second.
    Line(Format("\t%s%u = %s=%u, %s=%u, %s=%uMB, %s=%s,%s\t\t%s=%s, %s=%d%s, %s=%d;", "PhysicalDevice", e.number,
                "Channel", channel, "Target", target, "Size", size >> kSizeShift, "State", StateWord(new_, state),
                kLineEnd, "TransferSpeed", FormatTransferSpeed(int(speed)).c_str(), "TransferWidth", int(width), "Bit",
                "MaxTag", int(tag)));
    ++t_.physical_count;
    return true;
  }

  // Works out the transfer values from the parameter block's byte for the channel and the
  // controller info byte, without a request of its own. Without a block the channel byte is 0,
  // which gives speed 0 and tag 0.
  void OldTransfer(uint32_t channel, uint32_t &speed, uint32_t &width, uint32_t &tag) const {
    const uint8_t b = info_byte_;
    // Bytes 12 to 17 belong to channels 0 to 5; a sixth would run into byte 18, which is used for
    // the tag count below.
    const uint8_t cbyte = have_block_ && channel < 6 ? block_[12 + channel] : 0;
    uint8_t x = cbyte & 0x0B;
    // Decides whether bit 3 of the speed code counts. With x = 0x0B, info bits of 0 reduce it to 3
    // and give 20, while info bits of 4 keep it and give 10. With x = 8, info bits of 4 reduce it
    // to 0, and 8 or more keep it and give 40.
    if ((b & 0x0C) < 4 || ((b & 0x0C) == 4 && x != 0x0B)) x &= 3;
    switch (x) {
    case 1: speed = 8; break;
    case 2: speed = 5; break;
    case 3: speed = 20; break;
    case 8: speed = 40; break;
    case 0x0B: speed = 10; break;
    default: speed = 0;
    }
    // Wide only when bit 2 of the channel byte is clear and the info byte has one of its two low
    // bits set.
    width = (cbyte & 4) || !(b & 3) ? 8 : 16;
    // Bit 7 turns tags on; the count is byte 18, or 32 when that byte is zero.
    tag = cbyte & 0x80 ? (block_[18] ? block_[18] : 32) : 0;
  }

  // Returns false so that a failing path can count and leave in one statement.
  bool LeaveOut() {
    ++left_out_;
    return false;
  }

  void WriteGlobalSpares() {
    const SpareList &spares = s_.editor.engine->spares;
    // Element 0 holds the count and the slots start at 1; the count is capped at kMaxSpares.
    for (uint32_t i = 1; i <= std::min<uint32_t>(spares[0], kMaxSpares); ++i) {
      const int slot = int(spares[i]);
      // Dedicated spares are left for WriteGroup, which writes them inside the group they serve
      // with their own state.
      if (shared_ && s_.displayed && s_.displayed->IsDedicatedSpare(slot)) continue;
      // Keeps the division below from failing when the connection reports zero targets per
      // channel.
      const uint32_t tpc = std::max<uint32_t>(c_.m_TargetsPerChannel, 1);
      Marker("BeginGroup");
      // Each interface has its own code here, and StateWord turns both into "HotSpare". A failure
      // is already counted by WritePhysical, so the result is not needed.
      WritePhysical(uint32_t(slot) / tpc, uint32_t(slot) % tpc, new_ ? 33 : 16);
      Marker("EndGroup");
    }
  }

  void WriteGroup(int g) {
    // Stays null outside shared mode or without a displayed configuration; the group is then built
    // from the logical drive records alone and has no dedicated spares.
    const CControllerConfig *config = shared_ && s_.displayed ? s_.displayed->GetConfigByGroupNumber(g) : nullptr;
    const bool spare_only = config && config->arrays.size() == 1 && config->arrays[0]->spare_group;
    bool opened = false;
    // Opens the group at its first drive, once only, and puts the dedicated spares ahead of the
    // drives. Spares serving several arrays are written a single time thanks to the FileNumberOf
    // test.
    auto open = [&] {
      if (opened) return;
      opened = true;
      Marker("BeginGroup");
      if (!config) return;
      for (const auto &array : config->arrays)
        for (const auto &spare : array->spares)
          if (FileNumberOf(uint32_t(spare->channel), uint32_t(spare->target)) < 0)
            WritePhysical(uint32_t(spare->channel), uint32_t(spare->target), kStateDedicatedSpare);
    };
    // A group that consists of one spare array has no logical drives to look for.
    if (spare_only) {
      open();
      return;
    }
    uint32_t seen = 0;
    // The table may have gaps, so the loop ends when all used records have been met, not at the
    // count: with two drives at indexes 0 and 5 it runs through index 5.
    for (size_t index = 0; index < kMaxLogicalDrives && seen < c_.m_LogicalDriveCount; ++index) {
      const LogicalDriveRecord &record = c_.m_LogicalDrives[index];
      if (record.span_count == 0) continue;
      // Counted before the group test, because m_LogicalDriveCount covers the drives of all
      // groups.
      ++seen;
      if (record.group != g && new_) continue;
      open();
      WriteLogicalDrive(index, record);
    }
  }

  // The physical entries of the record's members; false when one is missing.
  bool WriteMembersDevices(const LogicalDriveRecord &record) {
    bool complete = true;
    // Goes on after a failure, so the other members are still written and each failed one is
    // counted.
    for (size_t m = 0; m < std::min<size_t>(record.member_count, kMaxDriveMembers); ++m) {
      const DriveMemberRecord &member = record.members[m];
      // Drives that share a disk name the same entry, so it is written only for the first of them.
      if (FileNumberOf(member.channel, member.target) >= 0) continue;
      const ArrayMemberRecord *known = c_.FindArrayMember(member.channel, member.target);
      // A member without an array record gets state 0.
      if (!WritePhysical(member.channel, member.target, known ? known->device[3] : 0)) complete = false;
    }
    return complete;
  }

  std::string MemberLine(const DriveMemberRecord &member) const {
    // Not negative here: WriteLogicalDrive gives up beforehand if any member lacks an entry.
    const int number = FileNumberOf(member.channel, member.target);
    // Shared mode gives the block count even for whole MB, unlike ExtentText.
    if (shared_)
      return Format("\t\t(%s%u, %s=%uMB/%uBlocks, %s=%uMB/%uBlocks)", "PhysicalDevice", unsigned(number),
                    "StartAddress", member.start >> kSizeShift, member.start, "Size", member.size >> kSizeShift,
                    member.size);
    return Format("\t\t(%s%u, %s=%s, %s=%s)", "PhysicalDevice", unsigned(number), "StartAddress",
                  ExtentText(member.start).c_str(), "Size", ExtentText(member.size).c_str());
  }

  // A device line and its member lines, "," after each but the last.
  static std::string Block(const std::string &head, const std::vector<std::string> &members) {
    // Three members end in ",", "," and ";". The head gets its comma only when a member follows.
    std::string text = head + (members.empty() ? "" : ",") + kLineEnd;
    for (size_t i = 0; i < members.size(); ++i) text += members[i] + (i + 1 < members.size() ? "," : ";") + kLineEnd;
    return text;
  }

  // Writes one drive after its member devices. Every request that may fail is made before the
  // drive's own text is added, so a drive left out leaves at most physical entries behind.
  void WriteLogicalDrive(size_t index, const LogicalDriveRecord &record) {
    if (!WriteMembersDevices(record)) return LeaveOutVoid(); // members would name unwritten devices
    uint8_t geometry = 2;
    uint32_t number = uint32_t(index);
    uint32_t stripe_code = record.stripe_code;
    if (new_) {
      if (c_.GetLogDevParameter(controller_, uint16_t(index)) != 0) return LeaveOutVoid();
      // Taken before the next request reuses m_Buffer. Bits 5 and 6 are compared as a pair: only
      // bit 5 set with bit 6 clear gives 8, the other three combinations give 2.
      geometry = (c_.m_Buffer[proto::kNcmdData + 5] & 0x60) == 0x20 ? 8 : 2;
      if (c_.GetLogDevInfoValid(controller_, uint16_t(index)) != 0) return LeaveOutVoid();
      // On the new interface the controller's own number replaces the table index, and the stripe
      // code comes from the same reply.
      number = get_u16le(&c_.m_Buffer[proto::kNcmdData + 12]);
      stripe_code = c_.m_Buffer[proto::kNcmdData + 6];
    }
    const uint8_t r = record.raid & kRaidCodeMask;
    const uint32_t n = record.member_count;
    // The file states the opposite of the record's flags: either write-back flag makes the value
    // 0.
    const int write_through = (record.raid & kWriteBackBit) || (record.cache_flags & 0x10) ? 0 : 1;
    const int stripe_kb = int(CServerConnection::DecodeSizeCode(stripe_code));
    // Shared by logical and intermediate devices, which differ in number, level and size but take
    // stripe and cache mode from the same record.
    auto head = [&](const char *kind, int file_number, int raid, uint32_t size_mb) {
      std::string text = Format("\t%s%d = %s=%dKB, %s=%d, %s=%d, %s=%dMB", kind, file_number, "StripeSize", stripe_kb,
                                "Raid", raid, "WriteThrough", write_through, "Size", int(size_mb));
      // The first letter tells "LogicalDevice" from "IntermediateDevice", which carries no
      // geometry.
      if (new_ && kind[0] == 'L') text += Format(", %s=%d%s", "BIOSGeometry", int(geometry), "GB");
      return text;
    };
    const size_t members = std::min<size_t>(record.member_count, kMaxDriveMembers);
    if (record.span_count == 1) {
      if (members == 0) return;
      std::vector<std::string> lines;
      for (size_t m = 0; m < members; ++m) lines.push_back(MemberLine(record.members[m]));
      const uint32_t size = PhysToLogCapacity(record.size, r, n) >> kSizeShift;
      out_ += Block(head("LogicalDevice", int(number), r, size), lines);
      return;
    }
    // Spanned: one intermediate device per span, all written or none.
    std::string text;
    // The spans work on a copy of the tables and a separate text. A return from inside the loop
    // drops both, so no intermediate device remains that no drive names.
    KcfTables staged = t_;
    std::vector<std::string> span_lines;
    uint64_t total_mb = 0;
    const size_t spans = std::min<size_t>(record.span_count, kMaxDriveSpans);
    for (size_t s = 0; s < spans; ++s) {
      std::vector<std::string> lines;
      const DriveMemberRecord *first = nullptr;
      for (size_t m = 0; m < members; ++m)
        if (record.members[m].array_index == record.span_arrays[s]) {
          if (!first) first = &record.members[m];
          lines.push_back(MemberLine(record.members[m]));
        }
      // A span without members would leave an intermediate device undefined.
      if (!first || intermediate_next_ + s >= 0x7FFFFFFF) return LeaveOutVoid();
      // The span is a drive of the level over its own members: its size is
      // the level's capacity over their count, as the reader takes it back.
      const uint32_t size_mb = PhysToLogCapacity(record.span_sizes[s], r, uint32_t(lines.size())) >> kSizeShift;
      // Provisional until the drive is complete, since intermediate_next_ moves on only after the
      // loop.
      const int file_number = int(intermediate_next_ + s);
      text += Block(head("IntermediateDevice", file_number, r, size_mb), lines);
      total_mb += size_mb;
      // Looks for a table entry with the same array and start; if there is one, the drive's line
      // names its number and no second entry is added.
      int named = -1;
      for (uint32_t i = 0; i < staged.intermediate_count; ++i)
        if (staged.intermediate[i].array == record.span_arrays[s] && staged.intermediate[i].start == first->start)
          named = int(staged.intermediate[i].number);
      if (named < 0) {
        // A full table drops the whole drive, not just this span.
        if (staged.intermediate_count >= kKcfIntermediateEntries) return LeaveOutVoid();
        KcfIntermediateEntry &e = staged.intermediate[staged.intermediate_count++];
        e = KcfIntermediateEntry{};
        e.number = uint32_t(file_number);
        e.array = record.span_arrays[s];
        e.start = first->start;
        e.size = size_mb;
        named = file_number;
      }
      span_lines.push_back(Format("\t\t(%s%d, %s=%uMB, %s=%uMB)", "IntermediateDevice", named, "StartAddress", 0u,
                                  "Size", size_mb));
    }
    // From here nothing can fail, so the numbers, the tables and the text are taken over together.
    intermediate_next_ += uint32_t(spans);
    t_ = staged;
    out_ += text;
    // The drive itself is written with the spanned level, while its intermediate devices keep the
    // record's level. The sum is kept in 64 bits and capped because head prints the size as an
    // int.
    out_ += Block(head("LogicalDevice", int(number), kSpannedRaid, uint32_t(std::min<uint64_t>(total_mb, INT32_MAX))),
                  span_lines);
  }
  void LeaveOutVoid() { ++left_out_; }

  void Key(const char *key, int value, const char *unit = "") { Line(Format("\t%s = %d%s;", key, value, unit)); }

  void WriteParameters() {
    Marker("BeginControllerParameter");
    // Cut to length and cleared of CR, LF and ";", at which the tokenizer would end the name
    // early.
    std::string name = view_.controller_name.substr(0, kControllerNameMax);
    for (char &ch : name)
      if (ch == '\r' || ch == '\n' || ch == ';') ch = ' ';
    Line(Format("\t%s = %s;", "ControllerName", name.c_str()));
    Key("ControllerType", view_.controller_type);
    // The high byte is the major and the low byte the minor number: 572 is 0x023C and prints as
    // "2.60".
    Line(Format("\t%s = %d.%02d", "FirmwareVersion", int(c_.m_FirmwareNumber >> 8) & 0xFF,
                int(c_.m_FirmwareNumber & 0xFF)) + ";");
    if (new_)
      WriteNewParameters();
    else
      WriteOldParameters();
    Marker("EndControllerParameter");
  }

  void WriteNewParameters() {
    // Without the reply none of the keys below is written, and the whole set counts as one element
    // left out.
    if (c_.GetControllerParameter(controller_) != 0) {
      ++left_out_;
      return;
    }
    std::array<uint8_t, kKcfParameterBlock> p{};
    std::copy_n(&c_.m_Buffer[proto::kNcmdData], p.size(), p.begin());
    // The first four bytes form one little-endian flag word; byte 4 holds further flags and is
    // tested separately.
    const uint32_t f = get_u32le(p.data());
    auto bit = [](uint32_t v, int b) { return int((v >> b) & 1); };
    Key("CacheLineSize", int(CServerConnection::DecodeSizeCode(p[6])), "KB");
    // Shared mode has a rate for each kind of background work; otherwise byte 5 alone is written,
    // under another key.
    if (shared_) {
      Key("AutomaticRebuildRate", p[5]);
      Key("BackgroundInitializeRate", p[98]);
      Key("ConsistencyCheckRate", p[100]);
      Key("ZOVARate", p[99]);
    } else {
      Key("BackgroundTaskRate", p[5]);
    }
    Key("InitiatorID", p[64]);
    Key("DevicesPerSpin", p[9]);
    Key("SequentialDelay", p[10], "S");
    Key("EnableDriveSizing", bit(f, 10));
    Key("EnableClustering", bit(f, 7));
    Key("EnableBGInit", bit(f, 6));
    Key("EnableBiosLoadDelay", bit(f, 1));
    Key("EnableForcedUnitAccess", bit(f, 2));
    Key("DisableBios", bit(f, 8));
    Key("EnableCDROMBoot", bit(f, 9));
    Key("EnableStorageWorks", bit(p[4], 0));
    Key("EnableSAFTE", bit(p[4], 1));
    Key("EnableSES", bit(p[4], 2));
    Key("EnableARM", bit(p[4], 5));
    Key("EnableOFM", bit(p[4], 6));
    Key("OEMCode", p[7]);
    Key("StartupOption", p[65]);
    Key("EnableTempOffline", bit(f, 20));
    Key("EnablePatrolRead", bit(f, 21));
    Key("EnableSmartMode", bit(f, 22));
    // The byte counts in steps of four, so 10 is written as 40.
    Key("DlyBtwnIterations", p[73] * 4);
    Key("SmartScanInterval", p[62]);
  }

  void WriteOldParameters() {
    if (!have_block_) {
      ++left_out_;
      return;
    }
    // Refers to the copy made in Run, so the commands sent below cannot change it.
    const std::array<uint8_t, 64> &q = block_;
    // These values stand when the capabilities cannot be read or the matching bit is clear.
    int initiator = 7, clustering = 0, bg_init = 0;
    std::array<uint8_t, 128> capabilities{};
    if (c_.SendQrcCmd(kOpCapabilities, controller_, 0, 0, 0, 0, capabilities) == 0) {
      // The capability word is the last four bytes of the 128-byte reply.
      const uint32_t word = get_u32le(&capabilities[124]);
      // Here a nonzero result from the query is the case that writes 1.
      if (word & kCapabilityBackgroundInit)
        bg_init = c_.SendQrcCmd(kOpBackgroundInit, controller_, kBackgroundInitQuery, 0, 0, 0, {}) != 0 ? 1 : 0;
      std::array<uint8_t, 250> cluster{};
      // Asked only if the capability bit is set; one reply gives both the clustering flag and the
      // initiator number.
      if ((word & kCapabilityCluster) && c_.SendQrcCmd(kOpCluster, controller_, 0, 0, 0, 0, cluster) == 0) {
        clustering = get_u32le(&cluster[0]) ? 1 : 0;
        initiator = int(get_u32le(&cluster[4]));
      }
    }
    // The formula depends on the firmware: with q[6] = 8, numbers below 572 give 8 * 8 = 64, and
    // later ones with q[10] = 16 give 16 * 8 / 2 = 64.
    Key("CacheLineSize", c_.m_FirmwareNumber < 572 ? q[6] * 8 : q[10] * q[6] / 2, "KB");
    Key("BackgroundTaskRate", q[8]);
    Key("InitiatorID", initiator);
    Key("DevicesPerSpin", q[21]);
    Key("SequentialDelay", q[22], "S");
    Key("EnableDriveSizing", 0);
    Key("EnableClustering", clustering);
    Key("EnableBGInit", bg_init);
    Key("EnableReadAhead", q[7] & 1);
    Key("DisableBios", q[52] & 1);
    Key("EnableCDROMBoot", (q[52] >> 1) & 1);
    Key("EnableARM", (q[1] & 0x61) ? 1 : 0);
    Key("OEMCode", q[2]);
    // Bit 0 says whether bits 1 to 3 hold an option: 0x07 gives 3, and an even byte gives 5.
    Key("StartupOption", (q[9] & 1) ? (q[9] >> 1) & 7 : 5);
  }

  const KcfSurroundings &s_;
  KcfTables &t_;
  std::string &out_;
  CServerConnection &c_;
  const ControllerViewTables &view_;
  const bool new_;
  const bool shared_;
  const uint8_t controller_;
  bool have_block_ = false;
  std::array<uint8_t, 64> block_{};
  uint8_t info_byte_ = 0;
  // Next free intermediate number, counted across all groups of the save.
  uint32_t intermediate_next_ = 0;
  int left_out_ = 0;
};

} // namespace

// Appends to out without clearing it and returns the number of elements left out. The tables stay
// filled in the object afterwards.
int KcfFile::SaveConfigurationFile(std::string &out) { return Writer(s_, t_, out).Run(); }

} // namespace host
